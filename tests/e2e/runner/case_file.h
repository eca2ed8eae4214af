// End-to-end case files: reading one into a Case (sections, escapes, options), and writing
// bytes back in the same notation (for --show). The format is described in tests/e2e/README.md.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// How the lines of a section become bytes.
struct ContentOptions {
  bool raw = false;    // no escapes at all
  bool noeol = false;  // the last line's LF is not part of the content
  bool dos = false;    // every LF of the content stands for CR LF
};

// A section that may be absent (absent means: not compared).
struct Bytes {
  bool given = false;
  std::string bytes;
};

// A file of the run's folder with its bytes.
struct NamedBytes {
  std::string name;
  std::string bytes;
};

// Everything one case gives: what the run gets and what it must produce.
struct Case {
  std::vector<std::string> args;                         // without the program name
  std::vector<std::pair<std::string, std::string>> env;  // name, value
  std::vector<NamedBytes> files;                         // written before the run
  Bytes stdin_bytes;                                     // empty standard input when absent
  Bytes stdout_bytes;                                    // exact standard output
  Bytes stderr_bytes;                                    // exact error stream, banner aside
  int status = 0;                                        // exit status, 0 when absent
  std::vector<NamedBytes> expect_files;                  // exact bytes of files written
  std::vector<std::string> no_files;                     // names that must not exist
};

// Reads a whole case file. On an error returns false with "line N: what" in error.
bool parse_case(const std::string& text, Case& out, std::string& error);

// The bytes of a section's lines (each with its LF, the last possibly without) under the options.
// Fails (false, error set) on a malformed \x escape.
bool decode_content(const std::vector<std::string>& lines, const ContentOptions& opt,
                    std::string& out, std::string& error);

// Unescapes one word of a section line (@args, names, @env); same escapes as content, no LF rule.
bool decode_word(const std::string& word, std::string& out, std::string& error);

// Splits a section line at blanks; a word in double quotes keeps its blanks, "" is an empty word.
bool split_words(const std::string& line, std::vector<std::string>& words, std::string& error);

// The bytes as section lines in the escape notation: the option words to put after the section
// name ("dos" when every LF comes as CR LF) and the lines, each ended by LF.
struct Encoded {
  std::string options;
  std::string lines;
};
Encoded encode_content(const std::string& bytes);

// A word for a section line that reads back as the given bytes (quoted when it holds blanks).
std::string encode_word(const std::string& bytes);

// The error stream without the program's 12-line banner, whose first line begins with "MORVA ".
// The banner begins the stream, or follows the lines that begin with "can't open " (a printer
// or serial port that cannot be opened is reported before it). Unchanged when the banner is not
// there or has fewer than 12 whole lines.
std::string without_banner(const std::string& err);

}  // namespace e2e
