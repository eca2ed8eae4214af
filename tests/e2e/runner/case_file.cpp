// Reading end-to-end case files: lines into sections, section lines into words, escapes into
// bytes; and the way back, bytes into escaped section lines, for showing what a run produced.
#include "case_file.h"

#include <cstdio>

namespace e2e {

namespace {

constexpr int kMaxStatus = 255;        // exit statuses are 0 to 255
constexpr long kMaxRepeat = 10000000;  // the most copies \{N} makes of a byte
constexpr std::size_t kRunShown = 8;   // --show writes a run of this many same bytes as \{N}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Takes digits in both cases and gives -1 for other characters; unescape counts on that to refuse
// a bad \x, since 0 is a valid digit value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string at_line(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// The byte of the escape letter after a backslash, or -1 when the letter is no escape.
int escape_byte(char letter) {
  // Callers must test for a negative result, because \0 yields the valid byte 0. \0 is one NUL and
  // no octal form: \012 gives NUL, then the characters 1 and 2.
  switch (letter) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'f':
      return '\f';
    case 'a':
      return '\a';
    case 'z':
      return 26;
    case 'e':
      return 27;
    case '0':
      return 0;
    case '\\':
      return '\\';
    default:
      return -1;
  }
}

// The repetition \{N} at text[i] (the backslash): the byte last put on out, which must come
// from this same text (out held `start` bytes before it), then stands N times. *i moves to the
// closing brace. False with the error when the count or the byte before is missing.
bool repeat_byte(const std::string& text, std::size_t* i, std::size_t start, std::string& out,
                 std::string& error) {
  std::size_t k = *i + 2;
  long n = 0;
  // The bound on n ends the loop soon after the limit is passed, so a long string of digits cannot
  // overflow: n reaches at most 100000009. The check below then refuses the count.
  while (k < text.size() && text[k] >= '0' && text[k] <= '9' && n <= kMaxRepeat)
    n = n * 10 + (text[k++] - '0');
  // An unmoved k means there were no digits, as in \{}. A count of 0 is refused because the byte
  // already stands on out and is not taken back.
  if (k == *i + 2 || k >= text.size() || text[k] != '}' || n < 1 || n > kMaxRepeat) {
    error = "\\{N} needs a count from 1 to " + std::to_string(kMaxRepeat) + " and a closing }";
    return false;
  }
  // When decode_lines calls, out already holds the earlier lines, so testing for an empty out
  // would not do: the count would then repeat the last byte of the line before.
  if (out.size() == start) {
    error = "\\{N} needs a byte before it on its line";
    return false;
  }
  // One copy is already there, so n - 1 are added: a\{3} gives aaa. A second count directly after
  // it, as in a\{3}\{2}, repeats just the last byte and gives four.
  out.append(static_cast<std::size_t>(n - 1), out.back());
  *i = k;
  return true;
}

// Unescapes text (a line without its LF, or a word) onto out. Returns false on a bad \x or
// \{N}. *ends_in_backslash tells whether the text ended with a lone backslash (which is
// dropped).
bool unescape(const std::string& text, std::string& out, bool* ends_in_backslash,
              std::string& error) {
  if (ends_in_backslash) *ends_in_backslash = false;
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // Tested before text[i + 1] is read below. A caller that passes no pointer, as decode_word
    // does, gets the backslash itself in the output.
    if (i + 1 == text.size()) {
      if (ends_in_backslash)
        *ends_in_backslash = true;
      else
        out += '\\';
      continue;
    }
    char letter = text[i + 1];
    if (letter == 'x') {
      int hi = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      int lo = i + 3 < text.size() ? hex_value(text[i + 3]) : -1;
      if (hi < 0 || lo < 0) {
        error = "\\x needs two hexadecimal digits";
        return false;
      }
      out += static_cast<char>(hi * 16 + lo);
      // Together with the loop's own step this passes the four characters of an escape such as
      // \x41.
      i += 3;
      continue;
    }
    if (letter == '{') {
      if (!repeat_byte(text, &i, start, out, error)) return false;
      continue;
    }
    int byte = escape_byte(letter);
    if (byte < 0) {
      // i stays on the backslash, so the loop takes the letter next as an ordinary character: \q
      // comes out as the same two characters.
      out += '\\';  // stands for itself; the next character is read as usual
      continue;
    }
    out += static_cast<char>(byte);
    ++i;
  }
  return true;
}

// Works in two stages: the lines are unescaped and joined into plain, then the dos option is
// applied to the whole. On failure out is left as it was, and the error carries first_line plus
// the index of the bad line.
bool decode_lines(const std::vector<std::string>& lines, const ContentOptions& opt, int first_line,
                  std::string& out, std::string& error) {
  std::string plain;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text = lines[i];
    // The LF is set aside so that a backslash before it counts as the end of the text. A last line
    // that ends without LF gets none added.
    bool has_lf = !text.empty() && text.back() == '\n';
    if (has_lf) text.pop_back();
    if (opt.noeol && i + 1 == lines.size()) has_lf = false;
    if (opt.raw) {
      plain += text;
    } else {
      bool joined = false;
      std::string what;
      if (!unescape(text, plain, &joined, what)) {
        error = at_line(first_line + static_cast<int>(i), what);
        return false;
      }
      if (joined) has_lf = false;
    }
    if (has_lf) plain += '\n';
  }
  if (!opt.dos) {
    out = plain;
    return true;
  }
  out.clear();
  for (char c : plain) {
    // This also holds for an LF that came from the escape \n. A CR already before the LF is kept,
    // so \r at the end of a line gives CR CR LF under dos.
    if (c == '\n') out += '\r';
    out += c;
  }
  return true;
}

// A relative name inside the run's folder: no leading slash, no "." or ".." or empty part.
bool valid_name(const std::string& name) {
  // The escape \0 can put a NUL into a name, and a system call would take the name as ending
  // there.
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? slash : slash - start);
    // The empty part covers a leading slash, a trailing one and a doubled one: a/ gives the parts
    // a and "", and is refused.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool valid_env_name(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok =
        c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

enum class Kind {
  kNone,
  kArgs,
  kEnv,
  kFile,
  kStdin,
  kStdout,
  kStderr,
  kStatus,
  kExpectFile,
  kNoFile
};

struct KindName {
  const char* name;
  Kind kind;
  bool has_lines;  // whether the section takes the lines after it
};

// kNone has no row, so a header cannot produce it; it marks the time before the first section.
constexpr KindName kKinds[] = {
    {"args", Kind::kArgs, false},      {"env", Kind::kEnv, false},
    {"file", Kind::kFile, true},       {"stdin", Kind::kStdin, true},
    {"stdout", Kind::kStdout, true},   {"stderr", Kind::kStderr, true},
    {"status", Kind::kStatus, false},  {"expect-file", Kind::kExpectFile, true},
    {"no-file", Kind::kNoFile, false},
};

// The section being read: its header and the lines collected for it.
struct Open {
  Kind kind = Kind::kNone;
  // Points at a name in kKinds or at a literal, both of which last for the whole program, so
  // copying or resetting an Open needs no care for it.
  const char* name = "";
  bool has_lines = false;
  int header_line = 0;
  std::string file;  // name of @file / @expect-file
  ContentOptions opt;
  std::vector<std::string> lines;
};

// Fills the Case it refers to, one section at a time. parse_case must call finish on the open
// section before header reads the next one: header resets the Open, and unique_file knows a file
// only once finish has recorded it. The Case must outlive the parser.
class Parser {
 public:
  explicit Parser(Case& c) : c_(c) {}

  bool header(const std::string& line, int no, Open& s) {
    std::size_t end = 1;
    while (end < line.size() && !is_blank(line[end])) ++end;
    std::string name = line.substr(1, end - 1);
    std::string rest = line.substr(end);
    const KindName* k = nullptr;
    for (const KindName& kn : kKinds)
      if (name == kn.name) k = &kn;
    if (!k) return fail(no, "unknown section @" + name);
    // Drops the lines collected for the section before, which finish must have taken by now.
    s = Open{};
    s.kind = k->kind;
    s.name = k->name;
    s.has_lines = k->has_lines;
    s.header_line = no;
    std::vector<std::string> words;
    std::string what;
    if (!split_words(rest, words, what)) return fail(no, what);
    std::vector<std::string> decoded;
    // Escapes are decoded after the split, so a space written as \x20 does not divide a word and
    // \x22 does not open a quotation.
    for (const std::string& w : words) {
      std::string d;
      if (!decode_word(w, d, what)) return fail(no, what);
      decoded.push_back(d);
    }
    switch (s.kind) {
      case Kind::kArgs:
        // A flag is needed because @args without words leaves the list empty, which looks the same
        // as not given.
        if (seen_args_) return fail(no, "@args given twice");
        seen_args_ = true;
        c_.args = decoded;
        return true;
      case Kind::kEnv:
        return env(decoded, no);
      case Kind::kStatus:
        // Gets the words undecoded, so a status written with escapes is refused.
        return status(words, no);
      case Kind::kNoFile:
        if (decoded.size() != 1) return fail(no, "@no-file takes one name");
        if (!valid_name(decoded[0])) return fail(no, "bad file name (relative, no . or ..)");
        c_.no_files.push_back(decoded[0]);
        return true;
      case Kind::kFile:
      case Kind::kExpectFile:
        if (decoded.empty()) return fail(no, std::string("@") + s.name + " needs a file name");
        if (!valid_name(decoded[0])) return fail(no, "bad file name (relative, no . or ..)");
        s.file = decoded[0];
        // Names are compared within the same kind, so one file may have both a @file and an
        // @expect-file section.
        if (!unique_file(s.kind, s.file))
          return fail(no, "@" + std::string(s.name) + " " + s.file + " given twice");
        decoded.erase(decoded.begin());
        return options(decoded, no, s);
      default: {
        // Only the three stream kinds arrive here. A section with no lines still counts as given,
        // with empty bytes.
        Bytes& b = stream(s.kind);
        if (b.given) return fail(no, "@" + std::string(s.name) + " given twice");
        b.given = true;
        return options(decoded, no, s);
      }
    }
  }

  bool finish(const Open& s) {
    // parse_case calls this before the first section too, when nothing is open. Sections without
    // lines were stored by header already.
    if (s.kind == Kind::kNone || !s.has_lines) return true;
    std::string bytes, what;
    // The text follows its header directly, so its first line is header_line + 1. The message
    // comes back with its line number, so it is stored without going through fail.
    if (!decode_lines(s.lines, s.opt, s.header_line + 1, bytes, what)) {
      error_ = what;
      return false;
    }
    if (s.kind == Kind::kFile)
      c_.files.push_back({s.file, bytes});
    else if (s.kind == Kind::kExpectFile)
      c_.expect_files.push_back({s.file, bytes});
    else
      stream(s.kind).bytes = bytes;
    return true;
  }

  bool fail(int no, const std::string& what) {
    error_ = at_line(no, what);
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  Bytes& stream(Kind k) {
    // Each kind other than kStdin and kStdout falls to standard error, so callers must pass a
    // stream kind.
    return k == Kind::kStdin    ? c_.stdin_bytes
           : k == Kind::kStdout ? c_.stdout_bytes
                                : c_.stderr_bytes;
  }

  bool unique_file(Kind k, const std::string& name) {
    for (const NamedBytes& f : k == Kind::kFile ? c_.files : c_.expect_files)
      if (f.name == name) return false;
    return true;
  }

  bool options(const std::vector<std::string>& words, int no, Open& s) {
    for (const std::string& w : words) {
      if (w == "raw")
        s.opt.raw = true;
      else if (w == "noeol")
        s.opt.noeol = true;
      else if (w == "dos")
        s.opt.dos = true;
      else
        return fail(no, "unknown option '" + w + "' (raw, noeol, dos)");
    }
    return true;
  }

  bool env(const std::vector<std::string>& words, int no) {
    if (words.size() != 1) return fail(no, "@env takes one NAME=VALUE");
    // The first equals sign divides, so A=b=c sets A to b=c, and A= sets it to the empty string.
    std::size_t eq = words[0].find('=');
    std::string name = words[0].substr(0, eq);
    if (eq == std::string::npos || !valid_env_name(name))
      return fail(no, "@env takes one NAME=VALUE");
    for (const auto& e : c_.env)
      if (e.first == name) return fail(no, "@env " + name + " given twice");
    c_.env.emplace_back(name, words[0].substr(eq + 1));
    return true;
  }

  bool status(const std::vector<std::string>& words, int no) {
    if (seen_status_) return fail(no, "@status given twice");
    seen_status_ = true;
    // Three characters at most keep v at 999 or below, so the sum cannot overflow before the range
    // check. Leading zeros pass: 007 is 7.
    if (words.size() != 1 || words[0].empty() || words[0].size() > 3)
      return fail(no, "@status takes one number 0 to 255");
    int v = 0;
    for (char ch : words[0]) {
      if (ch < '0' || ch > '9') return fail(no, "@status takes one number 0 to 255");
      v = v * 10 + (ch - '0');
    }
    if (v > kMaxStatus) return fail(no, "@status takes one number 0 to 255");
    c_.status = v;
    return true;
  }

  Case& c_;
  std::string error_;
  bool seen_args_ = false;
  bool seen_status_ = false;
};

}  // namespace

bool split_words(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    std::string word;
    bool quoted = false;
    // Quotes switch blanks on and off as part of the word and may stand in its middle: a" b"c is
    // the one word a bc, and "" is an empty word. A backslash does not protect a quote here,
    // because escapes are decoded later.
    while (i < n && (quoted || !is_blank(line[i]))) {
      if (line[i] == '"')
        quoted = !quoted;
      else
        word += line[i];
      ++i;
    }
    if (quoted) {
      error = "a double quote is not closed";
      return false;
    }
    words.push_back(word);
  }
  return true;
}

bool decode_word(const std::string& word, std::string& out, std::string& error) {
  out.clear();
  return unescape(word, out, nullptr, error);
}

bool decode_content(const std::vector<std::string>& lines, const ContentOptions& opt,
                    std::string& out, std::string& error) {
  return decode_lines(lines, opt, 1, out, error);
}

bool parse_case(const std::string& text, Case& out, std::string& error) {
  // out is filled as the sections are read, so after a failure it may hold the sections before the
  // error.
  out = Case{};
  Parser p(out);
  Open open;
  int no = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    // The LF stays with its line, so a line is never empty and line[0] can be read below.
    std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    ++no;
    // Read as unsigned, bytes from 128 up pass and are not taken for negative control values. CR
    // is refused, so a case file with CR LF line ends fails at its first line.
    for (unsigned char ch : line) {
      if ((ch < 32 && ch != '\n' && ch != '\t') || ch == 127) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", ch);
        error = at_line(no, std::string("control byte ") + hex + " (write it as an escape)");
        return false;
      }
    }
    // This holds inside a section's text as well: a content line that begins with @ must be
    // written with \x40, which a raw section cannot do.
    if (line[0] == '@') {
      if (!p.finish(open)) break;
      std::string header = line;
      if (header.back() == '\n') header.pop_back();
      if (!p.header(header, no, open)) break;
      continue;
    }
    if (open.kind == Kind::kNone) {
      // Comments and blank lines are skipped here only. Later they are content of a section that
      // takes lines, and an error after one that takes none.
      if (line[0] == '#' || line == "\n") continue;
      p.fail(no, "text before the first section (comments begin with #)");
      break;
    }
    if (!open.has_lines) {
      p.fail(no, std::string("@") + open.name + " takes no lines after it");
      break;
    }
    open.lines.push_back(line);
  }
  // No header follows the last section, so it is finished here. After an earlier break the error
  // is set and finish is not called again.
  if (p.error().empty() && p.finish(open)) return true;
  error = p.error();
  return false;
}

namespace {

// Writes what unescape reads back as the same byte. The LF case serves encode_word, since
// encode_content turns LF into line ends itself. A double quote passes unchanged and is left to
// encode_word.
void encode_byte(unsigned char c, std::string& out) {
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\a':
      out += "\\a";
      return;
    case 26:
      out += "\\z";
      return;
    case 27:
      out += "\\e";
      return;
    case 0:
      out += "\\0";
      return;
    case '\n':
      out += "\\n";
      return;
    default:
      break;
  }
  if (c < 32 || c >= 127) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
    return;
  }
  out += static_cast<char>(c);
}

}  // namespace

Encoded encode_content(const std::string& bytes) {
  Encoded e;
  bool dos = bytes.find('\n') != std::string::npos;
  // One LF without a CR before it rules dos out, since decoding would add a CR there. The CRs are
  // then shown as \r.
  for (std::size_t i = 0; dos && i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) dos = false;
  std::string s;
  if (dos) {
    e.options = "dos";
    // Drops just the CR that decoding puts back: CR CR LF keeps its first CR, and a CR elsewhere
    // stays.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) s += bytes[i];
  } else {
    s = bytes;
  }
  bool line_start = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '\n') {
      e.lines += '\n';
      line_start = true;
      continue;
    }
    if (line_start && ch == '@')
      e.lines += "\\x40";  // a line beginning with @ would start a section
    else
      encode_byte(static_cast<unsigned char>(ch), e.lines);
    line_start = false;
    // A long run of the byte: the byte once, then how many times it stands.
    std::size_t run = 1;
    // The cap is the largest count repeat_byte accepts; the rest of a longer run starts again as a
    // new byte with its own count. A run stays within its line, as LF never gets here.
    while (i + run < s.size() && s[i + run] == ch && run < static_cast<std::size_t>(kMaxRepeat))
      ++run;
    // The count includes the byte just written, as repeat_byte reads it: ten letters a become
    // a\{10}, while seven are written out.
    if (run >= kRunShown) {
      e.lines += "\\{" + std::to_string(run) + "}";
      i += run - 1;
    }
  }
  // The closing backslash tells decode_lines to add no LF, so abc without a line end comes back
  // without one. Empty bytes give no lines.
  if (!s.empty() && s.back() != '\n') e.lines += "\\\n";
  return e;
}

std::string encode_word(const std::string& bytes) {
  std::string out;
  // An empty word needs its quotes, or split_words would find no word at all. Of the blanks only
  // the space needs them, as a tab is written \t.
  bool quote = bytes.empty();
  for (char ch : bytes) {
    if (ch == ' ') quote = true;
    if (ch == '"')
      out += "\\x22";
    else
      encode_byte(static_cast<unsigned char>(ch), out);
  }
  return quote ? "\"" + out + "\"" : out;
}

std::string without_banner(const std::string& err) {
  static constexpr char kStart[] = "MORVA ";
  static constexpr char kBefore[] = "can't open ";  // the lines that may come before it
  static constexpr int kBannerLines = 12;           // the banner's lines, one of them blank
  std::size_t start = 0;
  // start never passes the end of err, so compare cannot throw; at the end it compares an empty
  // string, which ends the loop.
  while (err.compare(start, sizeof kBefore - 1, kBefore) == 0) {
    std::size_t lf = err.find('\n', start);
    if (lf == std::string::npos) return err;
    start = lf + 1;
  }
  if (err.compare(start, sizeof kStart - 1, kStart) != 0) return err;
  std::size_t end = start;
  for (int i = 0; i < kBannerLines; ++i) {
    std::size_t lf = err.find('\n', end);
    // With fewer lines than a whole banner the text is returned uncut, so a comparison shows the
    // incomplete one.
    if (lf == std::string::npos) return err;
    end = lf + 1;
  }
  return err.substr(0, start) + err.substr(end);
}

}  // namespace e2e
