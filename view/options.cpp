// The viewer's command line: long options with their value after `=` or in the next argument,
// -T and -o with theirs attached or next, code bytes in hexadecimal, one input file, and
// --run with the document and the arguments for morva after it.
#include "options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace morva::view {

// Formats the message into msg and returns 2, so a caller can report an error and leave with one
// return statement. vsnprintf cuts a message that is too long, for example one quoting a long
// argument, at cap - 1 characters and still ends it with a null. The attribute lets the compiler
// check each call's arguments against its format.
[[gnu::format(printf, 3, 4)]] static int usage(char* msg, std::size_t cap, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, cap, fmt, ap);
  va_end(ap);
  return 2;
}

// Reads the decimal number in [p, end) into *out. False unless it is all digits, with a value
// from lo to hi.
static bool read_number(const char* p, const char* end, int lo, int hi, int* out) {
  // An empty range has no digits to fail the loop, so it is refused here instead of reading as 0.
  if (p == end) return false;
  long v = 0;
  for (; p < end; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Tested after each digit, so v is at most hi before the next multiplication, however many
    // digits follow. With hi at 136, "1370" is refused as soon as v reaches 137.
    if (v > hi) return false;
  }
  // The lower limit has to wait for the last digit, since the first digits of a valid number may
  // still be below it.
  if (v < lo) return false;
  *out = static_cast<int>(v);
  return true;
}

static bool read_number(const char* s, int lo, int hi, int* out) {
  return read_number(s, s + std::strlen(s), lo, hi, out);
}

// N, N-M, N- or -M.
static bool read_pages(const char* s, int* first, int* last) {
  // Splits at the first dash; a second one lands in the right-hand number and fails there as a
  // non-digit. Without a dash, the one number is both ends of the range.
  const char* dash = std::strchr(s, '-');
  if (dash == nullptr) {
    if (!read_number(s, 1, kMaxPageNumber, first)) return false;
    *last = *first;
    return true;
  }
  // Both ends start at their widest and only a side that is present replaces its own: "3-" gives 3
  // to kMaxPageNumber, "-7" gives 1 to 7. A lone "-" names no page and is refused, as is a
  // reversed range such as "5-3".
  const char* end = s + std::strlen(s);
  *first = 1;
  *last = kMaxPageNumber;
  if (dash == s && dash + 1 == end) return false;
  if (dash > s && !read_number(s, dash, 1, kMaxPageNumber, first)) return false;
  if (dash + 1 < end && !read_number(dash + 1, end, 1, kMaxPageNumber, last)) return false;
  return *first <= *last;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of a word list such as "1b 33 12" or "1b,33,12" (each byte one or two
// hexadecimal digits) to `code`. Returns 0, 1 when a word is no byte, 2 when there are too many.
static int read_hex_list(const char* s, CodeSeq& code) {
  const char* p = s;
  while (*p != '\0') {
    if (*p == ' ' || *p == ',') {
      p++;
      continue;
    }
    int hi = hex_digit(p[0]);
    if (hi < 0) return 1;
    int value = hi;
    int digits = 1;
    // Reading p[1] stays within the string because p[0] was a digit; at the end it is the
    // terminating null, which is no hexadecimal digit. "1b" gives 1 * 16 + 11 = 27.
    if (hex_digit(p[1]) >= 0) {
      value = hi * 16 + hex_digit(p[1]);
      digits = 2;
    }
    // A byte must end at a separator or the end of the string, so "1b33" is refused rather than
    // split into two bytes.
    char after = p[digits];
    if (after != '\0' && after != ' ' && after != ',') return 1;
    if (code.len >= kMaxCodeBytes) return 2;
    code.bytes[code.len++] = static_cast<unsigned char>(value);
    p += digits;
  }
  return 0;
}

// Tells whether an argument belongs to a code given as separate words. A list with too many bytes
// still counts, so that the caller goes on to read it and reports the excess.
static bool is_hex_list(const char* s) {
  CodeSeq scratch;
  return s[0] != '\0' && read_hex_list(s, scratch) != 1;
}

// Walks the arguments once from left to right, so a repeated option overrides its earlier value,
// and stops at the first error with `o` partly filled. Text values are kept as pointers into argv,
// which must outlive `o`.
int parse_options(int argc, char** argv, Options& o, char* msg, std::size_t cap) {
  o = Options{};
  msg[0] = '\0';
  bool operands_only = false;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    // Takes everything after it unread, so the viewer's own options must come before. For "viewer
    // --run doc -x", i is 1 and argc 4, which makes run start at "doc" with a run_count of 2.
    if (!operands_only && std::strcmp(arg, "--run") == 0) {
      if (i + 1 >= argc) return usage(msg, cap, "option '--run' needs a document");
      if (o.input != nullptr) return usage(msg, cap, "--run and an input file ('%s')", o.input);
      o.run = argv + i + 1;
      o.run_count = argc - i - 1;
      break;
    }
    // A lone "-" is an operand, not an option; after "--" every argument is one, even "--run".
    if (operands_only || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      if (o.input != nullptr) return usage(msg, cap, "more than one input file ('%s')", arg);
      o.input = arg;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      operands_only = true;
      continue;
    }

    // The option's name, and its value if it is attached to the name.
    char name[32];
    const char* value = nullptr;
    if (arg[1] == '-') {
      const char* eq = std::strchr(arg, '=');
      size_t n = eq != nullptr ? static_cast<size_t>(eq - arg) : std::strlen(arg);
      // Leaves room for the terminating null. A name this long matches no option, so it can be
      // refused before the copy.
      if (n >= sizeof name) return usage(msg, cap, "unknown option '%s'", arg);
      std::memcpy(name, arg, n);
      name[n] = '\0';
      if (eq != nullptr) value = eq + 1;
    } else {
      name[0] = '-';
      name[1] = arg[1];
      name[2] = '\0';
      if (arg[2] != '\0') value = arg + 2;
    }
    auto is = [&](const char* s) { return std::strcmp(name, s) == 0; };
    // The value of an option that needs one: attached, or the next argument.
    auto take_value = [&]() -> const char* {
      // Advancing i keeps the loop from reading the value again as an argument of its own. The
      // next argument is taken even if it starts with a dash.
      if (value == nullptr && i + 1 < argc) value = argv[++i];
      return value;
    };

    if (is("--help") || is("-h") || is("--version")) {
      if (value != nullptr) return usage(msg, cap, "option '%s' takes no value", name);
      if (is("--version")) {
        o.version = true;
      } else {
        o.help = true;
      }
    } else if (is("--color") || is("--colour")) {
      // The value is optional, so it counts only when attached with "="; a separate word after the
      // option is left to be read as an argument.
      if (value == nullptr || std::strcmp(value, "always") == 0) {
        o.color = ColorMode::kAlways;
      } else if (std::strcmp(value, "never") == 0) {
        o.color = ColorMode::kNever;
      } else if (std::strcmp(value, "auto") == 0) {
        o.color = ColorMode::kAuto;
      } else {
        return usage(msg, cap, "option '%s' takes always, never or auto, not '%s'", name, value);
      }
    } else if (is("--fr") || is("--wh")) {
      CodeSeq& code = is("--fr") ? o.motion.fr : o.motion.wh;
      // Starts the code afresh, so a repeated option replaces the earlier bytes instead of adding
      // to them.
      code = CodeSeq{};
      int r = 0;
      if (value != nullptr) {
        r = read_hex_list(value, code);
        if (r == 1)
          return usage(msg, cap, "option '%s' takes bytes in hexadecimal, not '%s'", name, value);
      } else {
        // Collects bytes from the following arguments until one does not read as hexadecimal, such
        // as "memo.txt" or another option. That test also rules out a result of 1 here.
        while (r == 0 && i + 1 < argc && is_hex_list(argv[i + 1]))
          r = read_hex_list(argv[++i], code);
      }
      if (r == 2) return usage(msg, cap, "option '%s' takes at most %d bytes", name, kMaxCodeBytes);
      // Catches a missing value as well as one holding only separators, such as ",".
      if (code.len == 0)
        return usage(msg, cap,
                     "option '%s' needs the code's bytes in hexadecimal, as in %s 1b 33 12", name,
                     name);
    } else if (is("--no-pager") || is("--verbose")) {
      if (value != nullptr) return usage(msg, cap, "option '%s' takes no value", name);
      if (is("--no-pager")) {
        o.pager = false;
      } else {
        o.verbose = true;
      }
    } else if (is("--steps") || is("--pages") || is("--paper") || is("--length") || is("-T") ||
               is("-o") || is("--codepage") || is("--from") || is("--dpi") || is("--printer")) {
      // take_value fills `value` through its captured reference, so it must run before value[0] is
      // read.
      if (take_value() == nullptr || value[0] == '\0')
        return usage(msg, cap, "option '%s' needs a value", name);
      if (is("--steps")) {
        if (!read_number(value, 1, kMaxSteps, &o.motion.steps))
          return usage(msg, cap, "option '%s' takes 1 to %d, not '%s'", name, kMaxSteps, value);
      } else if (is("--length")) {
        if (!read_number(value, 1, kMaxPageLines, &o.motion.page_lines))
          return usage(msg, cap, "option '%s' takes 1 to %d lines, not '%s'", name, kMaxPageLines,
                       value);
      } else if (is("--pages")) {
        if (!read_pages(value, &o.first_page, &o.last_page))
          return usage(msg, cap, "option '%s' takes N, N-M, N- or -M, not '%s'", name, value);
      } else if (is("--paper")) {
        if (std::strcmp(value, "a4") == 0 || std::strcmp(value, "A4") == 0) {
          o.paper = Paper::kA4;
        } else if (std::strcmp(value, "letter") == 0) {
          o.paper = Paper::kLetter;
        } else if (std::strcmp(value, "fanfold") == 0) {
          o.paper = Paper::kFanfold;
        } else {
          return usage(msg, cap, "option '%s' takes a4, letter or fanfold, not '%s'", name, value);
        }
      } else if (is("--dpi")) {
        if (!read_number(value, kMinDpi, kMaxDpi, &o.dpi))
          return usage(msg, cap, "option '%s' takes %d to %d, not '%s'", name, kMinDpi, kMaxDpi,
                       value);
      } else if (is("--codepage")) {
        o.codepage = value;
      } else if (is("--printer")) {
        if (std::strcmp(value, "escp") == 0) {
          o.model = Model::kEscp;
        } else if (std::strcmp(value, "none") == 0) {
          o.model = Model::kNone;
        } else {
          return usage(msg, cap, "option '%s' takes escp or none, not '%s'", name, value);
        }
      } else if (is("--from")) {
        if (std::strcmp(value, "file") == 0) {
          o.from = From::kFile;
        } else if (std::strcmp(value, "printer") == 0) {
          o.from = From::kPrinter;
        } else if (std::strcmp(value, "auto") == 0) {
          o.from = From::kAuto;
        } else {
          return usage(msg, cap, "option '%s' takes file, printer or auto, not '%s'", name, value);
        }
      } else if (is("-T")) {
        constexpr struct {
          const char* name;
          Target target;
        } kTargets[] = {{"tty", Target::kTty},
                        {"pdf", Target::kPdf},
                        {"png", Target::kPng},
                        {"svg", Target::kSvg}};
        bool found = false;
        for (const auto& t : kTargets) {
          if (std::strcmp(value, t.name) == 0) {
            o.target = t.target;
            found = true;
          }
        }
        if (!found)
          return usage(msg, cap, "option '%s' takes tty, pdf, png or svg, not '%s'", name, value);
      } else {
        // Reached only by -o, by elimination. An option added to the list above needs its own
        // branch before this one, or its value would become the output name.
        o.output = value;
      }
    } else {
      return usage(msg, cap, "unknown option '%s'", arg);
    }
  }
  return 0;
}

}  // namespace morva::view
