// The fast paths of filling against what they replaced: spread against the byte-by-byte
// rebuild on random lines and capacities, justified lines laid out into the image against
// spreading in place, put word's skipped stripping, text line's word loop against the word
// reader with put word, full lines against a run held to the general paths, and put line's
// bulk writes into the line image against put character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/textfile.h"

namespace morva {
namespace {

// Spreading as it was done before: the end found by a scan, the line rebuilt byte by byte.
void reference_spread(unsigned char* buf, int cap, int16_t extra, int16_t words,
                      int16_t* rotation) {
  const int start = *rotation;
  *rotation = static_cast<int16_t>((start + 8) % 13);
  if (extra <= 0 || words <= 1 || cap < 2) return;
  const int e = extra;
  const int gaps = words - 1;
  int acc = start % e;
  int n = 0;
  while (n < cap && buf[n] != 0) ++n;
  if (n == cap) return;
  while (n > 0 && (buf[n - 1] == ' ' || buf[n - 1] == '\t' || buf[n - 1] == '\n')) buf[--n] = 0;
  int i = n - 1;
  int j = std::min(cap - 2, i + e);
  buf[j + 1] = 0;
  while (i >= 0 && i < j) {
    const unsigned char c = buf[i];
    buf[j] = c;
    if (c == ' ') {
      acc += e;
      int share = acc / gaps;
      acc %= gaps;
      for (; share > 0 && i < j; --share) buf[--j] = ' ';
      --i;
      --j;
      if (i < 0) break;
      buf[j] = buf[i];
    }
    --i;
    --j;
  }
  if (i < 0)
    for (int k = 0; k <= j; ++k) buf[k] = ' ';
}

// A line of words as filling makes them (one blank after a word, two after a sentence end),
// with now and then what filling never makes: a leading blank, an empty word (two blanks in
// a row), trailing tabs and LFs, no trailing blank.
std::string random_line(std::mt19937& rng, int* words) {
  std::uniform_int_distribution<int> count(0, 16), wlen(1, 9), coin(0, 9);
  std::string s;
  if (coin(rng) == 0) s += ' ';
  *words = count(rng);
  for (int w = 0; w < *words; ++w) {
    const int n = coin(rng) == 0 ? 0 : wlen(rng);
    for (int k = 0; k < n; ++k) s += static_cast<char>('a' + (rng() % 26));
    if (coin(rng) < 2) s += '.';
    s += ' ';
    if (coin(rng) < 2) s += ' ';
  }
  const int tail = coin(rng);
  if (tail == 0 && !s.empty()) s.pop_back();
  if (tail == 1) s += '\t';
  if (tail == 2) s += "\n";
  return s;
}

constexpr int kGuard = 8;  // bytes past the capacity that must stay as they were

TEST(FillFast, SpreadAgreesWithByteByByteRebuild) {
  std::mt19937 rng(1222);
  std::uniform_int_distribution<int> extra_dist(-2, 40), rot_dist(0, 12), slack(0, 45),
      miscount(-2, 2);
  int spread_lines = 0;
  for (int i = 0; i < 20000; ++i) {
    int real_words = 0;
    const std::string line = random_line(rng, &real_words);
    const int len = static_cast<int>(line.size());
    // Mostly the true word count, sometimes a wrong one; capacities from just above the
    // line (few blanks fit) to plenty.
    const int words = std::max(0, real_words + (i % 4 == 0 ? miscount(rng) : 0));
    const int cap = len + 1 + slack(rng);
    const auto extra = static_cast<int16_t>(extra_dist(rng));
    const auto rot = static_cast<int16_t>(rot_dist(rng));

    std::vector<unsigned char> want(cap + kGuard, 0xA5);
    std::memcpy(want.data(), line.c_str(), line.size() + 1);
    std::vector<unsigned char> plain = want;
    int16_t rot_want = rot, rot_plain = rot;
    reference_spread(want.data(), cap, extra, static_cast<int16_t>(words), &rot_want);
    spread(plain.data(), cap, extra, static_cast<int16_t>(words), &rot_plain);
    ASSERT_EQ(plain, want) << "spread, line \"" << line << "\" extra " << extra << " words "
                           << words << " rotation " << rot << " cap " << cap;
    ASSERT_EQ(rot_plain, rot_want);
    if (want != plain || extra > 0) ++spread_lines;
  }
  EXPECT_GT(spread_lines, 10000);
}

TEST(FillFast, SpreadWithoutNulInTheBufferLeavesItAlone) {
  // The public spread finds no NUL within the capacity and changes nothing but the rotation.
  unsigned char buf[12];
  std::memcpy(buf, "ab cd ef gh ", 12);
  unsigned char want[12];
  std::memcpy(want, buf, sizeof buf);
  int16_t rot = 4;
  spread(buf, sizeof buf, 3, 4, &rot);
  EXPECT_EQ(std::memcmp(buf, want, sizeof buf), 0);
  EXPECT_EQ(rot, 12);
}

TEST(FillFast, LaidOutLinesAreTheLinesSpreadInPlace) {
  // Solid lines as filling makes them, from two words to the byte limit, justified by a
  // deferred justification laid out into a separate buffer, and by spreading in place.
  std::mt19937 rng(2212);
  std::uniform_int_distribution<int> words_dist(2, 60), wlen(1, 12), coin(0, 3), rot_dist(0, 12),
      extra_dist(1, 300);
  int capped = 0;
  for (int i = 0; i < 20000; ++i) {
    FillState fast{};
    fill_reset(fast);
    std::string line;
    const int words = i % 50 == 0 ? 500 : words_dist(rng);  // some lines near the capacity
    for (int w = 0; w < words; ++w) {
      const int n = wlen(rng);
      if (static_cast<int>(line.size()) + n + 2 > kFillLimit) break;
      fast.starts[fast.words++] = static_cast<int16_t>(line.size());
      for (int k = 0; k < n; ++k) line += static_cast<char>('a' + rng() % 26);
      fast.last_eos = coin(rng) == 0 ? 1 : 0;
      line += fast.last_eos != 0 ? "  " : " ";
    }
    std::memcpy(fast.line, line.c_str(), line.size() + 1);
    fast.len = static_cast<int16_t>(line.size());
    fast.rotation = static_cast<int16_t>(rot_dist(rng));
    FillState slow = fast;
    const auto extra = static_cast<int16_t>(i % 3 == 0 ? extra_dist(rng) : extra_dist(rng) % 12);

    justify_fill_line(slow, extra, false);
    justify_fill_line(fast, extra, true);
    ASSERT_EQ(fast.rotation, slow.rotation);
    std::vector<unsigned char> out(kFillCap + kPieceBytes, 0xA5);
    const int bytes = laid_out_length(fast);
    lay_out_fill_line(fast, out.data());
    const std::string want(reinterpret_cast<const char*>(slow.line));
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.data()), bytes), want)
        << "line \"" << line << "\" extra " << extra << " words " << fast.words;
    // The pieces write at most kPieceBytes - 1 bytes past the line.
    for (std::size_t k = static_cast<std::size_t>(bytes) + kPieceBytes - 1; k < out.size(); ++k)
      ASSERT_EQ(out[k], 0xA5) << "byte " << k << " of a line of " << bytes;
    // And into a destination with two pieces of room after the line, which it may fill.
    std::vector<unsigned char> roomy(kFillCap + 2 * kPieceBytes, 0xA5);
    lay_out_fill_line_roomy(fast, roomy.data());
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(roomy.data()), bytes), want)
        << "line \"" << line << "\" extra " << extra << " words " << fast.words;
    for (std::size_t k = static_cast<std::size_t>(bytes) + 2 * kPieceBytes; k < roomy.size(); ++k)
      ASSERT_EQ(roomy[k], 0xA5) << "byte " << k << " of a line of " << bytes;
    if (fast.len + extra > kFillLimit) ++capped;
  }
  EXPECT_GT(capped, 50);  // lines where spreading's cap limits the blanks
}

// A run at the start values with no page pause, output to the console.
struct FillRun {
  FillRun() {
    r().par.pause = 0;
    r().out.steps = 1;
  }
  morva::Run& r() { return t.r(); }
  // The fill state and everything shown since the last call.
  std::string state() {
    writer_flush(t.plat, r().out.console);
    const FillState& f = r().fill;
    std::string s = std::string(reinterpret_cast<const char*>(f.line)) + "|" +
                    std::to_string(f.len) + "|" + std::to_string(f.words) + "|" +
                    std::to_string(f.width) + "|" + std::to_string(f.pending_up) + "|" +
                    std::to_string(f.rotation) + "|" + std::to_string(f.last_eos) + "|" +
                    t.plat.out + "|" + t.plat.err;
    t.plat.out.clear();
    t.plat.err.clear();
    return s;
  }
  // How the fill line is made, which the word loop keeps besides its bytes and counts: the
  // starts of its words, whether it is solid and plain, and the extents of the last word
  // measured.
  std::string layout() {
    const FillState& f = r().fill;
    std::string s = std::to_string(f.solid) + std::to_string(f.plain) + "|" +
                    std::to_string(r().out.word_upper) + "," + std::to_string(r().out.word_lower) +
                    "|" + std::to_string(r().cmd.end_of_sentence) + "|";
    for (int i = 0; i < std::min<int>(f.words, kFillBytes); ++i)
      s += std::to_string(f.starts[i]) + " ";
    return s;
  }
  test::TestRun t;
};

TEST(FillFast, PutWordStripsOnlyWhatNeedsIt) {
  // put_word on words with white space at either end fills the same as add_word on the
  // words without it.
  struct Case {
    const char* word;
    const char* stripped;
  } cases[] = {
      {"plain", "plain"},
      {" lead", "lead"},
      {"trail\n", "trail"},
      {"\t\n both \t", "both"},
      {"in side", "in side"},
      {" ", ""},
      {"", ""},
      {"\n\n", ""},
      {"a^+b^-", "a^+b^-"},
      {" \tx^Hy", "x^Hy"},
      {"end.  ", "end."},
  };
  for (const int16_t justify : {int16_t{0}, int16_t{1}}) {
    FillRun a, b;
    a.r().par.justify = b.r().par.justify = justify;
    for (int round = 0; round < 6; ++round)
      for (const Case& c : cases) {
        unsigned char buf[kWordBytes];
        std::strcpy(reinterpret_cast<char*>(buf), c.word);
        const auto eos = static_cast<int16_t>(round % 2);
        put_word(a.r(), buf, eos);
        EXPECT_STREQ(reinterpret_cast<char*>(buf), c.stripped) << "\"" << c.word << "\"";
        const auto* w = reinterpret_cast<const unsigned char*>(c.stripped);
        add_word(b.r(), w, std::strlen(c.stripped), eos);
        ASSERT_EQ(a.state(), b.state()) << "after \"" << c.word << "\"";
      }
  }
}

// Random text lines for fill mode: words with escapes and sentence ends, separated by
// blanks, tabs and doubled blanks, ending in a LF or not.
std::string random_text_line(std::mt19937& rng) {
  // Short and long words (the word scanner takes eight bytes at a time), with bytes that need
  // measuring early, late and at an eight-byte boundary.
  static const char* kWords[] = {"the",
                                 "word",
                                 "end.",
                                 "Why?",
                                 "list:",
                                 "a^+b^-",
                                 "x^Hy",
                                 "e.g.",
                                 "~^",
                                 "#",
                                 "long-word",
                                 "semi;",
                                 "x.y.",
                                 "abcdefgh",
                                 "abcdefg.",
                                 "seventeen-letters",
                                 "internationalization",
                                 "0123456#89abcdef",
                                 "01234567~",
                                 "abcdefghijklmno^-p",
                                 "\xe9t\xe9"};
  static const char* kGaps[] = {" ", "  ", "\t", " \t", "\t\t", "   "};
  std::uniform_int_distribution<int> count(0, 14), pick_word(0, 20), pick_gap(0, 5), coin(0, 5);
  std::string s;
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += kGaps[pick_gap(rng)];
    s += kWords[pick_word(rng)];
  }
  if (coin(rng) == 0) s += kGaps[pick_gap(rng)];
  if (coin(rng) != 0) s += '\n';
  if (s.empty() || s[0] == ' ' || s[0] == '\t' || s[0] == '\n') s = "w" + s;
  return s;
}

// A text line's words filled as the word reader takes them, one put_word each.
void fill_with_word_reader(morva::Run& r, const std::string& text) {
  std::vector<unsigned char> rest(text.begin(), text.end());
  rest.push_back(0);
  unsigned char word[kWordBytes];
  int16_t eos = 0;
  while (read_word(rest.data(), word, &eos) != 0) {
    r.cmd.end_of_sentence = eos;
    put_word(r, word, eos);
  }
  r.cmd.end_of_sentence = eos;
}

TEST(FillFast, TextLineFillsAsTheWordReaderAndPutWordDo) {
  // Many lines through text_line on one run, through read_word and put_word on the other,
  // which also takes only the general paths: its full lines are justified in place and go
  // into the image byte by byte, and the image is scanned as it is printed.
  for (const int16_t justify : {int16_t{0}, int16_t{1}}) {
    std::mt19937 rng(7 + justify);
    FillRun a, b;
    a.r().par.justify = b.r().par.justify = justify;
    b.r().out.general_only = true;
    for (int i = 0; i < 3000; ++i) {
      const std::string text = random_text_line(rng);
      std::strcpy(reinterpret_cast<char*>(a.r().in.line), text.c_str());
      text_line(a.r(), a.r().in.line);

      fill_with_word_reader(b.r(), text);
      ASSERT_EQ(a.state(), b.state()) << "line \"" << text << "\"";
      ASSERT_EQ(a.r().cmd.end_of_sentence, b.r().cmd.end_of_sentence);
    }
  }
}

TEST(FillFast, TextLineTakesWordsAsTheWordReaderDoesOnTrickyLines) {
  // Lines where finding the words could go wrong: sentence ends before tabs, blanks and the
  // line's end; words whose first byte that needs measuring stands at each place of a piece
  // of sixteen bytes and across the line's 64-byte boundaries; lines as long as the line
  // buffer holds.
  std::vector<std::string> lines = {
      "end.\t\tNext\n",
      "end.\tNext\n",
      "end. \t",
      "end.\t\n",
      "x.",
      "x.\n",
      "a  b   c.  d.   e\n",
      "why? no! yes: so; end.\n",
      "w\x01w w\x7fw w\x80w\n",
      std::string(256, 'w'),
      std::string(255, 'w') + "\n",
      std::string(200, 'a') + " " + std::string(55, 'b'),
  };
  // Longer than the line reader makes (outside the line buffer only): a word longer than
  // the longest is cut, and the words after byte 256 are found all the same.
  const std::vector<std::string> long_lines = {
      std::string(300, 'w') + "\n",
      std::string(380, 'v') + " x\n",
      std::string(250, 'a') + " " + std::string(20, 'b') + ". c  d\n",
  };
  for (int at = 0; at < 20; ++at) {
    for (const char special : {'^', '~', '#', '\x01', '\xe9'}) {
      std::string word(20, 'q');
      word[static_cast<std::size_t>(at)] = special;
      lines.push_back(word + " tail\n");
      lines.push_back("lead " + word + "\n");
    }
  }
  for (int lead = 50; lead < 80; ++lead)  // a word across bytes 64 and 128
    lines.push_back(std::string(static_cast<std::size_t>(lead), 'x') + " " + std::string(70, 'y') +
                    ". z\n");
  // The line in the line buffer (with junk after its NUL) or in a text of its own size.
  for (const bool in_line_buffer : {true, false}) {
    FillRun a, b;
    a.r().par.justify = b.r().par.justify = in_line_buffer ? 1 : 0;
    b.r().out.general_only = true;
    std::vector<std::string> texts = lines;
    if (!in_line_buffer) texts.insert(texts.end(), long_lines.begin(), long_lines.end());
    for (const std::string& text : texts) {
      if (in_line_buffer) {
        std::memset(a.r().in.line, 'J', sizeof a.r().in.line);
        std::strcpy(reinterpret_cast<char*>(a.r().in.line), text.c_str());
        text_line(a.r(), a.r().in.line);
      } else {
        std::vector<unsigned char> own(text.begin(), text.end());
        own.push_back(0);
        text_line(a.r(), own.data());
      }

      fill_with_word_reader(b.r(), text);
      ASSERT_EQ(a.state(), b.state()) << "line \"" << text << "\"";
      ASSERT_EQ(a.r().cmd.end_of_sentence, b.r().cmd.end_of_sentence);
    }
  }
}

TEST(FillFast, LinesFromTheLineReaderFillAsTheSameTextsDo) {
  // Text lines read from a file by the line reader, whose length filling takes from it, on
  // one run; the same texts copied into the line buffer on a run held to the general paths.
  // Among them lines that begin with white space (taken off before the words), lines past
  // the step limit, a NUL inside a line and a last line without its LF.
  std::mt19937 rng(1912);
  std::uniform_int_distribution<int> coin(0, 5);
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    std::string line = random_text_line(rng);
    if (line.back() != '\n') line += '\n';
    if (coin(rng) == 0)
      line =
          std::string(static_cast<std::size_t>(coin(rng) + 1), coin(rng) < 3 ? ' ' : '\t') + line;
    if (i % 97 == 0) line = std::string(300, 'x') + " y\n";
    if (i % 89 == 0) line.insert(line.size() / 2, 1, '\0');
    file += line;
  }
  file += "last words";
  FillRun a, b;
  b.r().out.general_only = true;
  a.t.plat.files["in.mor"] = file;
  ASSERT_TRUE(open_main(a.r(), "in.mor"));
  int lines = 0;
  while (read_line(a.r())) {
    const std::string text(reinterpret_cast<const char*>(a.r().in.line));
    text_line(a.r(), a.r().in.line);
    std::memset(b.r().in.line, 'J', sizeof b.r().in.line);
    std::strcpy(reinterpret_cast<char*>(b.r().in.line), text.c_str());
    text_line(b.r(), b.r().in.line);
    ASSERT_EQ(a.layout(), b.layout()) << "line " << lines << " \"" << text << "\"";
    ASSERT_EQ(a.state(), b.state()) << "line " << lines << " \"" << text << "\"";
    ++lines;
  }
  EXPECT_GT(lines, 3000);
}

TEST(FillFast, FullLinesGoOutAsTheGeneralPathsPutThem) {
  // The same lines through text_line on two runs, one of them on the general paths only,
  // under settings that the fast ones must notice: the required-space character (the blank,
  // one the words hold, the NUL), translate and control characters that change while a line
  // fills, indents from none to nearly the whole image, narrow and wide margins, paragraph
  // mode and steps that split lines into levels.
  struct Setting {
    const char* name;
    void (*apply)(morva::Run& r, int line);
  } settings[] = {
      {"defaults", [](morva::Run&, int) {}},
      {"required space ~", [](morva::Run& r, int) { r.par.req_space.v[0] = '~'; }},
      {"required space e", [](morva::Run& r, int) { r.par.req_space.v[0] = 'e'; }},
      {"required space NUL", [](morva::Run& r, int) { r.par.req_space.v[0] = 0; }},
      {"translate and control change",
       [](morva::Run& r, int line) {
         r.par.translate.v[0] = line % 7 == 0 ? 'e' : '~';
         r.par.control.v[0] = line % 5 == 0 ? 'o' : '^';
       }},
      {"blank translate character",
       [](morva::Run& r, int line) { r.par.translate.v[0] = line % 3 == 0 ? ' ' : '~'; }},
      {"indents",
       [](morva::Run& r, int line) { r.par.cur_indent = static_cast<int16_t>(line % 9 * 7); }},
      {"huge indent", [](morva::Run& r, int) { r.par.cur_indent = kImageBytes - 40; }},
      {"margins",
       [](morva::Run& r, int line) {
         r.par.right_margin.v[0] = static_cast<int16_t>(20 + line % 11 * 23);
       }},
      {"paragraph mode", [](morva::Run& r, int) { r.par.para_mode = 1; }},
      {"marks", [](morva::Run& r, int line) { r.out.mark_flag = static_cast<int16_t>(line % 2); }},
  };
  for (const Setting& set : settings) {
    SCOPED_TRACE(set.name);
    std::mt19937 rng(99);
    FillRun a, b;
    a.r().par.justify = b.r().par.justify = 1;
    b.r().out.general_only = true;
    for (int i = 0; i < 1500; ++i) {
      const std::string text = random_text_line(rng);
      for (FillRun* f : {&a, &b}) {
        set.apply(f->r(), i);
        std::strcpy(reinterpret_cast<char*>(f->r().in.line), text.c_str());
        text_line(f->r(), f->r().in.line);
      }
      ASSERT_EQ(a.layout(), b.layout()) << "line " << i << " \"" << text << "\"";
      ASSERT_EQ(a.state(), b.state()) << "line " << i << " \"" << text << "\"";
    }
  }
}

// A text line as documents have them, and with what makes filling by runs of words go wrong:
// sentence ends before one blank, two or more, a tab and the line's end; periods inside
// words; tabs and runs of blanks; words of one byte, of exactly kPieceBytes bytes and one
// more, and up to the whole line; bytes that are not plain at the start, inside and at the
// end of a word; sometimes no LF.
// With `escapes`, many words hold escapes, which take bytes but no columns, so that wide
// rooms reach the fill line's byte limit before its width.
std::string random_prose_line(std::mt19937& rng, bool escapes) {
  static const char* kWords[] = {"a",     "of",   "the",   "line",  "words",     "end.",  "e.g.",
                                 "Why?",  "yes!", "list:", "semi;", "x.y",       "(see)", "1,2",
                                 "don't", "a^-b", "~^",    "#",     "\xe9t\xe9", "q\x01", "^+up"};
  static const char* kGaps[] = {" ", " ", " ", " ", " ", " ", "  ", "  ", "\t", "   ", " \t"};
  std::uniform_int_distribution<int> count(1, 20), pick_word(0, 20), pick_gap(0, 10), coin(0, 19),
      long_len(15, 40);
  std::string s;
  const int n = count(rng);
  for (int i = 0; i < n && s.size() < 250; ++i) {
    if (i > 0) s += kGaps[pick_gap(rng)];
    const int kind = coin(rng);
    if (kind == 0) {
      s += std::string(static_cast<std::size_t>(long_len(rng)), static_cast<char>('a' + i % 26));
    } else if (kind == 1) {
      s += std::string(kPieceBytes, 'p') + (coin(rng) < 10 ? "." : "");
    } else if (escapes && kind < 8) {
      s += "^+^-^+^-x";
    } else if (kind < 12) {
      s += kWords[pick_word(rng) % 6];  // the plain words most lines are made of
    } else {
      s += kWords[pick_word(rng)];
    }
  }
  if (coin(rng) == 0) s = std::string(static_cast<std::size_t>(200 + coin(rng) * 2), 'L') + " " + s;
  if (s.size() > 255) s.resize(255);
  if (coin(rng) < 2) s += kGaps[pick_gap(rng)];
  if (coin(rng) != 0) s += '\n';
  if (s[0] == ' ' || s[0] == '\t' || s[0] == '\n') s = "w" + s;
  return s;
}

TEST(FillFast, QuickWordLoopFillsAsTheWordByWordLoop) {
  // Text lines through text_line on two runs, the other held to the general paths, which fill
  // every word one by one: rooms from a single column to the widest line, moved now and then
  // while lines are filled, so that lines end the fill line none, one or several times, and
  // words arrive at every distance from the room's end, and its byte limit; with and without
  // justification.
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> margin(1, 100), coin(0, 9);
  int full_lines = 0;
  for (const int16_t justify : {int16_t{0}, int16_t{1}}) {
    for (int room = 1; room <= 260; room += room < 20 ? 1 : 7) {
      FillRun a, b;
      b.r().out.general_only = true;
      for (FillRun* f : {&a, &b}) {
        f->r().par.justify = justify;
        f->r().par.right_margin.v[0] = static_cast<int16_t>(room);
        f->r().par.cur_indent = 0;
      }
      for (int i = 0; i < 60; ++i) {
        const std::string text = random_prose_line(rng, room > 200 && i % 2 == 0);
        const bool move = coin(rng) == 0;
        const auto at = static_cast<int16_t>(margin(rng));
        for (FillRun* f : {&a, &b}) {
          if (move) f->r().par.right_margin.v[0] = at;
          std::memset(f->r().in.line, 'J', sizeof f->r().in.line);
          std::strcpy(reinterpret_cast<char*>(f->r().in.line), text.c_str());
          text_line(f->r(), f->r().in.line);
        }
        ASSERT_EQ(a.layout(), b.layout()) << "room " << room << " line \"" << text << "\"";
        const std::string shown = a.state();
        ASSERT_EQ(shown, b.state()) << "room " << room << " line \"" << text << "\"";
        full_lines += static_cast<int>(std::count(shown.begin(), shown.end(), '\n'));
      }
    }
  }
  EXPECT_GT(full_lines, 20000);
}

// A word with escapes for the control character cc and the translate character tc: plain
// letters, '#', underlines and sentence ends, with escapes that save and restore the width,
// raise and lower, back up and mark, escapes with and without a control code, translations,
// and now and then what makes a word ill formed or ends it in the middle of an escape.
std::string random_escaped_word(std::mt19937& rng, unsigned char tc, unsigned char cc) {
  static const char* const kPlain[] = {"ab", "x", "___", "#", "word", "end.", "why?", "q;"};
  static const char kEscapes[] = "()[]{}+-HhXx78BqQ~^ \xe9";
  std::uniform_int_distribution<int> count(1, 10), kind(0, 9), plain(0, 7),
      escape(0, static_cast<int>(sizeof kEscapes) - 2), longer(12, 56);
  std::string s;
  const std::string c(1, static_cast<char>(cc)), t(1, static_cast<char>(tc));
  if (kind(rng) < 5) {
    // Well formed, as documents write them: overstruck, struck through, underlined, raised
    // and lowered, backed up, translated.
    const std::string w = kPlain[plain(rng)];
    const std::string forms[] = {
        c + "(" + w + c + ")" + w, c + "X" + w + c + "x",
        c + "[" + w + c + "]" + std::string(w.size(), '_'), w + c + "+" + w + c + "-" + w,
        c + "-" + w + c + "+", w + c + "H_" + c + "{" + w + c + "}",
        t + "a" + w + c + "B" + c + "7" + w + c + "8", "#" + w + c + "q" + t + "#" + w,
        // Longer than a piece of sixteen bytes, up to past the
        // stop bits the quick way looks at.
        c + "(" + w + w + w + c + ")" + std::string(3 * w.size(), '_'),
        c + "X" + std::string(static_cast<std::size_t>(longer(rng)), 'a') + c + "x"};
    return forms[kind(rng)];
  }
  for (int k = count(rng); k > 0; --k) {
    const int what = kind(rng);
    if (what < 4) {
      s += kPlain[plain(rng)];
    } else if (what < 8) {
      s += static_cast<char>(cc);
      s += kEscapes[escape(rng)];
    } else if (what == 8) {
      s += static_cast<char>(tc);
      s += kPlain[plain(rng)];
    } else {
      s += static_cast<char>(cc);  // an escape cut off, or followed by its second byte
    }
  }
  return s;
}

TEST(FillFast, WordsWithEscapesFillAsTheGeneralPathsFillThem) {
  // Lines of plain words and words with escapes through text_line on two runs, the other held
  // to the general paths, which find each word byte by byte and measure it with strln3: the
  // same fill lines, extents, messages and output, whatever the control and translate
  // characters (the usual ones, letters, '#', the same byte for both, a blank, bytes from
  // 128 up), with escapes across the line's 64-byte boundaries, words longer than the stop
  // bits the quick way looks at, and rooms that make words arrive at the room's end; and lines
  // dense with short escaped words among plain ones, in rooms so wide that the fill line's
  // byte limit ends it, with escaped words first and last on their lines.
  const unsigned char specials[][2] = {
      {'~', '^'}, {'e', 'o'}, {'#', '^'}, {'~', '#'},   {'^', '^'},  {'~', ' '},
      {' ', '^'}, {'(', '^'}, {'x', 'B'}, {0xE9, 0xFF}, {0x01, '^'}, {'.', '_'},
  };
  std::mt19937 rng(1221);
  std::uniform_int_distribution<int> count(1, 14), coin(0, 9), margin(8, 120), lead(0, 80);
  int escaped = 0;
  for (const auto& sp : specials) {
    SCOPED_TRACE(testing::Message() << "translate " << int{sp[0]} << " control " << int{sp[1]});
    FillRun a, b;
    b.r().out.general_only = true;
    for (FillRun* f : {&a, &b}) {
      morva::Run& r = f->r();
      r.par.justify = 1;
      r.par.translate.v[0] = sp[0];
      r.par.control.v[0] = sp[1];
      // Escapes with a code sequence: two letters, a blank (which ends a word first) and a
      // byte from 128 up.
      for (const int e : {int{'B'}, int{'q'}, int{' '}, 0xE9}) {
        const int16_t at = r.defs.next_free;
        const std::string code = std::string("<") + static_cast<char>(e) + ">";
        r.defs.pool[at] = static_cast<unsigned char>(code.size());
        std::memcpy(r.defs.pool + at + 1, code.data(), code.size());
        r.defs.next_free = static_cast<int16_t>(at + 1 + code.size());
        set_control_code(r, e, at);
      }
    }
    const std::string c(1, static_cast<char>(sp[1]));
    const std::string dense_words[] = {c + "Xa" + c + "x",
                                       c + "(ab" + c + ")ab",
                                       "a" + c + "+b" + c + "-",
                                       c + "X" + c + "7a" + c + "8" + c + "x",
                                       "ab",
                                       "ok;"};
    for (int i = 0; i < 1000; ++i) {
      std::string text;
      const bool dense = i / 20 % 5 == 4;  // in runs of twenty lines
      if (coin(rng) == 0) text = std::string(static_cast<std::size_t>(lead(rng)), 'L') + " ";
      for (int w = count(rng); w > 0 && text.size() < 200; --w) {
        const int kind = coin(rng);
        if (dense)
          text += dense_words[kind % 6];
        else if (kind < 4)
          text += random_escaped_word(rng, sp[0], sp[1]);
        else if (kind == 4)  // longer than the quick way's look ahead
          text += std::string(50, 'y') + random_escaped_word(rng, sp[0], sp[1]);
        else
          text += kind < 8 ? "plain" : "end.";
        text += coin(rng) == 0 ? "  " : " ";
      }
      text.resize(std::min<std::size_t>(text.size(), kLineBytes - 1));
      if (coin(rng) < 8) text += '\n';
      if (text[0] == ' ' || text[0] == '\t' || text[0] == '\n') text = "w" + text;
      escaped += text.find(static_cast<char>(sp[1])) != std::string::npos ? 1 : 0;
      const auto room = static_cast<int16_t>(dense ? 250 - 4 * coin(rng) : margin(rng));
      for (FillRun* f : {&a, &b}) {
        f->r().par.right_margin.v[0] = room;
        std::memset(f->r().in.line, 'J', sizeof f->r().in.line);
        std::memcpy(f->r().in.line, text.c_str(), text.size() + 1);
        text_line(f->r(), f->r().in.line);
      }
      ASSERT_EQ(a.layout(), b.layout()) << "line \"" << text << "\"";
      ASSERT_EQ(a.state(), b.state()) << "line \"" << text << "\"";
    }
  }
  EXPECT_GT(escaped, 8000);
}

TEST(FillFast, PutLineFillsTheImageAsPutCharacterDoes) {
  // put_line writes the indent and the text with two bulk calls; the other run builds the
  // same image one put_character at a time and puts it out through put_line with nothing to
  // add but the NUL. A first line begins the page in both, so that the header's image is out
  // of the way.
  struct Case {
    const char* text;
    int16_t indent;
    unsigned char req_space;
    int16_t para_mode;
  } cases[] = {
      {"plain words  and blanks  ", 10, ' ', 0},
      {"required_space_here", 4, '_', 0},
      {"ab\ncd after the LF", 3, '_', 0},
      {"no indent in paragraph mode", 12, ' ', 1},
      {"a negative indent", -3, ' ', 0},
      {"x^+y^-z ~a", 0, '~', 0},
      {"the NUL itself is the required space", 2, 0, 0},
      {"a LF as required space\nstays one", 2, '\n', 0},
      {"beyond the image", kImageBytes - 8, ' ', 0},
      {"an image full of indent", kImageBytes + 20, ' ', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FillRun a, b;
    for (FillRun* f : {&a, &b}) {
      put_line(f->r(), reinterpret_cast<const unsigned char*>("first line"));
      f->r().par.req_space.v[0] = c.req_space;
      f->r().par.para_mode = c.para_mode;
      f->r().par.cur_indent = c.indent;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(c.text);
    put_line(a.r(), text);

    if (c.para_mode == 0)
      for (int i = 0; i < c.indent; ++i) put_character(b.r(), ' ');
    for (const unsigned char* p = text; *p != 0; ++p) put_character(b.r(), *p);
    b.r().par.cur_indent = 0;
    put_line(b.r(), reinterpret_cast<const unsigned char*>(""));

    EXPECT_EQ(a.state(), b.state());
    EXPECT_EQ(a.r().page.vl, b.r().page.vl);
    EXPECT_EQ(a.r().par.cur_indent, b.r().par.cur_indent);
  }
}

}  // namespace
}  // namespace morva
