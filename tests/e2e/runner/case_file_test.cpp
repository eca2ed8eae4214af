// Unit tests of the case file reader: escapes and section options, the sections and their
// errors, words of section lines, the way back from bytes to sections, and banner removal.
#include "case_file.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using e2e::Case;
using e2e::ContentOptions;

// The lines go in as given, each bringing its own LF, so a line passed without one stands for a
// section that ends without a line end. A refusal is recorded but does not stop the test: the
// caller then compares whatever out holds.
std::string decode(const std::vector<std::string>& lines, ContentOptions opt = {}) {
  std::string out, error;
  EXPECT_TRUE(e2e::decode_content(lines, opt, out, error)) << error;
  return out;
}

// Failure here is not fatal, so a test goes on with the Case as the parser left it. Tests that
// index into its vectors therefore assert the size first.
Case parse_ok(const std::string& text) {
  Case c;
  std::string error;
  EXPECT_TRUE(e2e::parse_case(text, c, error)) << error;
  return c;
}

// If the text is wrongly accepted, the returned message is just what the parser left in error, so
// the caller's comparison normally fails as well.
std::string parse_error(const std::string& text) {
  Case c;
  std::string error;
  EXPECT_FALSE(e2e::parse_case(text, c, error)) << "accepted:\n" << text;
  return error;
}

TEST(CaseEscapes, EveryEscapeGivesItsByte) {
  // The expected bytes are a std::string because one row holds a NUL: built with the length 4 (x,
  // NUL, y, LF) it stays whole, where a plain literal would stop at the x. The row \x414 shows
  // that \x takes exactly two digits: 41 gives A and the 4 is text.
  struct Row {
    const char* line;
    std::string bytes;
  } rows[] = {
      {"a\\nb\n", "a\nb\n"},
      {"\\r\n", "\r\n"},
      {"\\t\n", "\t\n"},
      {"\\f\n", "\f\n"},
      {"\\a\n", "\a\n"},
      {"\\z\n", std::string(1, 26) + "\n"},
      {"\\e\n", "\x1b\n"},
      {"x\\0y\n", std::string("x\0y\n", 4)},
      {"\\x41\\x7e\n", "A~\n"},
      {"\\xff\\xA0\n", "\xff\xa0\n"},
      {"\\x414\n", "A4\n"},
      {"\\\\n\n", "\\n\n"},
      {"\\q\\ \\\"\n", "\\q\\ \\\"\n"},  // any other character: the backslash stands for itself
      {"end\\\n", "end"},                // at the end of a line: no LF
      {"two\\\\\n", "two\\\n"},          // an escaped backslash at the end keeps the LF
      {"\\", ""},                        // a lone backslash on a last line without LF
  };
  for (const Row& r : rows) EXPECT_EQ(decode({r.line}), r.bytes) << r.line;
}

TEST(CaseEscapes, BadHexEscapeIsAnErrorWithItsLine) {
  // The four ways to fall short: one digit and then the LF, a first character that is no digit,
  // the LF right after the x, and the end of the data right after it.
  for (const char* bad : {"\\x4\n", "\\xg0\n", "ab\\x\n", "\\x"}) {
    std::string out, error;
    // The good first line shows that the number in the message counts the lines passed in, from 1.
    EXPECT_FALSE(e2e::decode_content({"fine\n", bad}, {}, out, error)) << bad;
    EXPECT_EQ(error, "line 2: \\x needs two hexadecimal digits") << bad;
  }
}

// The count is the total, not the number of extra copies: a\{3} gives aaa, and \{1} changes
// nothing. In the last row the backslash after the closing brace still joins lines, so twelve
// hyphens come out with no LF.
TEST(CaseEscapes, RepetitionMakesTheByteBeforeStandNTimes) {
  struct Row {
    const char* line;
    std::string bytes;
  } rows[] = {
      {"a\\{3}b\n", "aaab\n"},
      {"\\r\\{4}\\n\n", "\r\r\r\r\n\n"},  // after an escape: the byte it stands for
      {"\\x41\\{2}\n", "AA\n"},
      {"\\\\\\{3}\n", "\\\\\\\n"},  // an escaped backslash, three times
      {"x\\{1}\n", "x\n"},
      {"-\\{12}\\\n", std::string(12, '-')},
  };
  for (const Row& r : rows) EXPECT_EQ(decode({r.line}), r.bytes) << r.line;
  EXPECT_EQ(decode({" \\{34000}x\n"}), std::string(34000, ' ') + "x\n");
  std::string word, error;
  ASSERT_TRUE(e2e::decode_word("a\\{260}", word, error)) << error;
  EXPECT_EQ(word, std::string(260, 'a'));
}

// 10000001 is one past the limit, and the twenty-digit count does not fit in 64 bits, so the range
// check has to hold for numbers that would overflow while being read.
TEST(CaseEscapes, BadRepetitionIsAnErrorWithItsLine) {
  const std::string count = "line 2: \\{N} needs a count from 1 to 10000000 and a closing }";
  const std::string before = "line 2: \\{N} needs a byte before it on its line";
  struct Row {
    const char* line;
    const std::string& error;
  } rows[] = {
      {"a\\{0}\n", count},
      {"a\\{}\n", count},
      {"a\\{3\n", count},
      {"a\\{x}\n", count},
      {"a\\{-1}\n", count},
      {"a\\{10000001}\n", count},
      {"a\\{99999999999999999999}\n", count},
      {"\\{3}\n", before},
  };
  for (const Row& r : rows) {
    std::string out, error;
    // The first line ends in a backslash, so its e is directly before the second line in the
    // output. The row that begins with \{3} must fail all the same: a repetition does not reach
    // back over a line join.
    EXPECT_FALSE(e2e::decode_content({"fine\\\n", r.line}, {}, out, error)) << r.line;
    EXPECT_EQ(error, r.error) << r.line;
  }
}

TEST(CaseEscapes, LinesJoinOnlyWhereABackslashEndsThem) {
  EXPECT_EQ(decode({"one\\\n", "two\n", "three\n"}), "onetwo\nthree\n");
  EXPECT_EQ(decode({"\n", "\n"}), "\n\n");
  EXPECT_EQ(decode({}), "");
}

TEST(CaseOptions, RawNoeolAndDos) {
  ContentOptions raw;
  raw.raw = true;
  // Under raw a backslash at the end of a line is content too, so both lines keep their LF and are
  // not joined.
  EXPECT_EQ(decode({"\\n\\x41 \\\n", "$\\\\$\n"}, raw), "\\n\\x41 \\\n$\\\\$\n");
  ContentOptions noeol;
  noeol.noeol = true;
  EXPECT_EQ(decode({"a\n", "b\n"}, noeol), "a\nb");
  // One LF goes, not all that end the content: of a LF LF, a LF is left.
  EXPECT_EQ(decode({"a\n", "\n"}, noeol), "a\n");
  ContentOptions dos;
  dos.dos = true;
  // Every LF becomes CR LF, the one of \n too; a \r before the line end gives CR CR LF.
  EXPECT_EQ(decode({"a\\nb\n", "c\\r\n", "d\\\n"}, dos), "a\r\nb\r\nc\r\r\nd");
  ContentOptions all;
  // With all three set, \r stays two characters, the first LF becomes CR LF, and the last LF is
  // dropped without leaving the CR that dos would have put before it.
  all.raw = all.noeol = all.dos = true;
  EXPECT_EQ(decode({"\\r\n", "x\\\n"}, all), "\\r\r\nx\\");
}

// Quotes may open in the middle of a word and do not end it, so x"y z"w is one word. Runs of
// blanks give no empty words; an empty word has to be written as "".
TEST(CaseWords, SplitAtBlanksWithQuotes) {
  struct Row {
    const char* line;
    std::vector<std::string> words;
  } rows[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"a b\" \"\" c", {"a b", "", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(e2e::split_words(r.line, words, error)) << r.line;
    EXPECT_EQ(words, r.words) << r.line;
  }
  std::vector<std::string> words;
  std::string error;
  EXPECT_FALSE(e2e::split_words("a \"b c", words, error));
}

TEST(CaseFile, EverySectionIsRead) {
  Case c = parse_ok(
      "# a comment\n"
      "\n"
      "# another\n"
      "@args in.txt \"two words\" \"\" -x\\t &OUT\n"
      "@env MORVA_PRINTER=prn.out\n"
      "@env EMPTY=\n"
      "@file in.txt\n"
      ".SP 2\n"
      "text\\f\n"
      "@file sub/raw.txt raw noeol\n"
      "\\n\n"
      "@stdin\n"
      "typed\n"
      "@stdout dos\n"
      "line\\r\n"
      "@stderr\n"
      "@status 3\n"
      "@expect-file OUT dos noeol\n"
      "x\n"
      "@no-file GONE.TXT\n"
      "@no-file sub/also\n");
  // The argument -x\t comes out as one word with a tab in it: the line is split before its escapes
  // are decoded, otherwise that tab would count as a blank and end the word.
  EXPECT_EQ(c.args, (std::vector<std::string>{"in.txt", "two words", "", "-x\t", "&OUT"}));
  // Fatal on purpose: with fewer entries the lookups below would read past the end of the vector.
  ASSERT_EQ(c.env.size(), 2u);
  EXPECT_EQ(c.env[0], (std::pair<std::string, std::string>{"MORVA_PRINTER", "prn.out"}));
  EXPECT_EQ(c.env[1], (std::pair<std::string, std::string>{"EMPTY", ""}));
  ASSERT_EQ(c.files.size(), 2u);
  EXPECT_EQ(c.files[0].name, "in.txt");
  EXPECT_EQ(c.files[0].bytes, ".SP 2\ntext\f\n");
  EXPECT_EQ(c.files[1].name, "sub/raw.txt");
  EXPECT_EQ(c.files[1].bytes, "\\n");
  EXPECT_TRUE(c.stdin_bytes.given);
  EXPECT_EQ(c.stdin_bytes.bytes, "typed\n");
  EXPECT_EQ(c.stdout_bytes.bytes, "line\r\r\n");
  // A section with no lines is still given, with empty bytes, so the error stream is compared and
  // must be empty. That differs from leaving the section out.
  EXPECT_TRUE(c.stderr_bytes.given);
  EXPECT_EQ(c.stderr_bytes.bytes, "");
  EXPECT_EQ(c.status, 3);
  ASSERT_EQ(c.expect_files.size(), 1u);
  EXPECT_EQ(c.expect_files[0].name, "OUT");
  EXPECT_EQ(c.expect_files[0].bytes, "x");
  EXPECT_EQ(c.no_files, (std::vector<std::string>{"GONE.TXT", "sub/also"}));
}

TEST(CaseFile, AbsentSectionsAreNotGivenAndStatusIsZero) {
  Case c = parse_ok("@args a\n");
  EXPECT_FALSE(c.stdin_bytes.given);
  EXPECT_FALSE(c.stdout_bytes.given);
  EXPECT_FALSE(c.stderr_bytes.given);
  EXPECT_EQ(c.status, 0);
  Case empty = parse_ok("");
  EXPECT_TRUE(empty.args.empty());
  // A section's lines run to the next line beginning with @; # and blank lines are content.
  Case lines = parse_ok("@stdout\n# not a comment\n\n\\x40args\n@status 0\n");
  // Section starts are looked for before escapes are decoded, which is why \x40 can put an @ at
  // the start of a content line.
  EXPECT_EQ(lines.stdout_bytes.bytes, "# not a comment\n\n@args\n");
}

TEST(CaseFile, MistakesAreErrorsNamingTheirLine) {
  struct Row {
    const char* text;
    const char* error;
  } rows[] = {
      {"@stdout\nx\n@sdterr\n", "line 3: unknown section @sdterr"},
      {"@\n", "line 1: unknown section @"},
      {"# fine\ntext\n@args\n", "line 2: text before the first section (comments begin with #)"},
      {"@stdout\n@stdout\n", "line 2: @stdout given twice"},
      {"@args a\n@args b\n", "line 2: @args given twice"},
      {"@args a\nb\n", "line 2: @args takes no lines after it"},
      {"@status 1\n\n", "line 2: @status takes no lines after it"},
      {"@status 256\n", "line 1: @status takes one number 0 to 255"},
      {"@status -1\n", "line 1: @status takes one number 0 to 255"},
      {"@status\n", "line 1: @status takes one number 0 to 255"},
      {"@status 1 2\n", "line 1: @status takes one number 0 to 255"},
      {"@status 0\n@status 0\n", "line 2: @status given twice"},
      {"@env NAME\n", "line 1: @env takes one NAME=VALUE"},
      {"@env =x\n", "line 1: @env takes one NAME=VALUE"},
      {"@env A=1 B=2\n", "line 1: @env takes one NAME=VALUE"},
      {"@env A=1\n@env A=2\n", "line 2: @env A given twice"},
      {"@file\n", "line 1: @file needs a file name"},
      {"@file ../up\n", "line 1: bad file name (relative, no . or ..)"},
      {"@expect-file /etc/passwd\n", "line 1: bad file name (relative, no . or ..)"},
      {"@no-file a//b\n", "line 1: bad file name (relative, no . or ..)"},
      {"@no-file\n", "line 1: @no-file takes one name"},
      {"@file a\nx\n@file a\n", "line 3: @file a given twice"},
      {"@expect-file A\n@expect-file A\n", "line 2: @expect-file A given twice"},
      {"@stdout dso\n", "line 1: unknown option 'dso' (raw, noeol, dos)"},
      {"@stdout\nok\nbad\\xZZ\n", "line 3: \\x needs two hexadecimal digits"},
      {"@args \"open\n", "line 1: a double quote is not closed"},
      {"@stdout\na\rb\n", "line 2: control byte 0x0D (write it as an escape)"},
      {"@file x raw\n\x1b\n", "line 2: control byte 0x1B (write it as an escape)"},
  };
  // Messages are compared whole, so a change of wording in the parser needs the same change in
  // these rows.
  for (const Row& r : rows) EXPECT_EQ(parse_error(r.text), r.error) << r.text;
}

TEST(CaseEncode, ReadsBackAsTheSameBytes) {
  // Samples aim at bytes the notation itself uses: an @ at a line start would open a section, a
  // backslash before the LF would join lines, and a literal \{2} would read as a repetition. The
  // control byte sample gives its length, 11, because it begins with a NUL.
  const std::string samples[] = {
      "",
      "plain\n",
      "no line end",
      "\\ back\\slash\\\n",
      "@at the start\n@\nmid@dle\n",
      std::string("\0\a\b\t\f\x1a\x1b\x7f\x80\xff\n", 11),
      "dos\r\nlines\r\n\r\n",
      "paper move\r\r\n",
      "mixed\r\nends\n",
      "\r\n",
      "ends in CR\r",
      "\n\n",
      std::string(300, 'a') + "\n",
      "@" + std::string(20, '@') + "\n",
      "x" + std::string(9, '\r') + "\n" + std::string(40000, ' ') + "-\r\f",
      std::string(8, '\\') + std::string(7, '\0'),
      "{" + std::string(10, '}') + "\\{2}\n",
  };
  for (const std::string& s : samples) {
    e2e::Encoded e = e2e::encode_content(s);
    // When options is empty the section line ends in a blank, which does no harm as blanks only
    // separate words.
    Case c = parse_ok("@stdout " + e.options + "\n" + e.lines);
    EXPECT_EQ(c.stdout_bytes.bytes, s) << e.lines;
  }
  // A fixed seed gives the same 500 strings on each run, so a failure can be repeated.
  std::mt19937 gen(12345);
  for (int round = 0; round < 500; ++round) {
    std::string s;
    int len = static_cast<int>(gen() % 40);
    for (int i = 0; i < len; ++i) {
      // LF, CR and backslash each get one pick in eight on top of their share of the random bytes.
      // Evenly drawn bytes would seldom put a CR before a LF or a backslash at a line end.
      unsigned pick = gen() % 8;
      s += pick == 0 ? '\n' : pick == 1 ? '\r' : pick == 2 ? '\\' : static_cast<char>(gen() % 256);
    }
    e2e::Encoded e = e2e::encode_content(s);
    Case c = parse_ok("@stdout " + e.options + "\n" + e.lines);
    ASSERT_EQ(c.stdout_bytes.bytes, s) << e.lines;
  }
}

TEST(CaseEncode, ChoosesDosOnlyWhenEveryLineEndIsCrLf) {
  EXPECT_EQ(e2e::encode_content("a\r\nb\r\n").options, "dos");
  EXPECT_EQ(e2e::encode_content("a\r\nb\r\n").lines, "a\nb\n");
  // One CR belongs to the line end that dos restores; the other is content and has to be written
  // as an escape.
  EXPECT_EQ(e2e::encode_content("a\r\r\n").lines, "a\\r\n");
  EXPECT_EQ(e2e::encode_content("a\r\nb\n").options, "");
  // A single bare LF rules dos out for the whole content, since the option would add a CR there
  // too. The CR of the other line is then written out.
  EXPECT_EQ(e2e::encode_content("a\r\nb\n").lines, "a\\r\nb\n");
  EXPECT_EQ(e2e::encode_content("no LF\r").options, "");
  // The literal is in two pieces because a C++ \x escape takes all hexadecimal digits that follow,
  // and E is one. The backslash that ends the expected line says that the bytes have no LF at the
  // end.
  EXPECT_EQ(e2e::encode_content("\x1b"
                                "E\t")
                .lines,
            "\\eE\\t\\\n");
}

TEST(CaseEncode, LongRunsAreWrittenAsRepetitions) {
  EXPECT_EQ(e2e::encode_content(std::string(34000, ' ') + "x\r").lines, " \\{34000}x\\r\\\n");
  // Seven are written as they stand; the CR of the line's CR LF is the dos option's.
  const e2e::Encoded e =
      e2e::encode_content("a" + std::string(7, 'b') + std::string(9, '\r') + "\n");
  EXPECT_EQ(e.options, "dos");
  // Nine CRs less the one that dos supplies leave eight, and eight are written as a repetition.
  // The run has to be counted after that CR is taken off, or reading back would give one too many.
  EXPECT_EQ(e.lines, "abbbbbbb\\r\\{8}\n");
}

TEST(CaseEncode, WordsReadBack) {
  for (const std::string w : {"plain", "two words", "", "quote\"inside", "tab\tand\\"}) {
    // The neighbours x and y show that the word stays one argument: an unquoted empty word would
    // vanish, and a backslash at its end must not affect what follows.
    Case c = parse_ok("@args x " + e2e::encode_word(w) + " y\n");
    EXPECT_EQ(c.args, (std::vector<std::string>{"x", w, "y"})) << e2e::encode_word(w);
  }
}

TEST(CaseBanner, TwelveLinesFromTheStartOrAfterOpenFailures) {
  std::string banner = "MORVA 1.0  date\n";
  // With the first line above this makes twelve. The third is empty, so empty lines have to count
  // towards the twelve.
  for (int i = 2; i <= 12; ++i) banner += i == 3 ? "\n" : "line " + std::to_string(i) + "\n";
  EXPECT_EQ(e2e::without_banner(banner + "Now processing <a>\n"), "Now processing <a>\n");
  EXPECT_EQ(e2e::without_banner(banner), "");
  std::string before = "can't open printer <x>\ncan't open serial port <y>\n";
  // The lines about failed opens stay in the result; just the twelve after them are cut out.
  EXPECT_EQ(e2e::without_banner(before + banner + "rest\n"), before + "rest\n");
  // Not a banner: missing, elsewhere, or cut short.
  for (const std::string& s :
       {std::string("USAGE:  MORVA file1\n"), "other\n" + banner,
        banner.substr(0, banner.size() - 1), std::string("MORVA 1\nonly two\n"), std::string(""),
        std::string("can't open <a>")}) {
    // The cut banner lacks its last LF, so it has eleven whole lines and part of a twelfth and
    // must stay. The last sample has no LF at all, so the search past the open failures has to
    // stop at the end of the data.
    EXPECT_EQ(e2e::without_banner(s), s) << s;
  }
}

}  // namespace
