// Tests of the rendering through cairo, run through the program itself and read back with
// poppler's tools where they are installed: page sizes, embedded fonts, the text layer of a
// page with accents and box drawing, a page scaled to fit, PNG pixels against a reference,
// SVG page files, and an output file that is the input refused.
#include "render.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace morva::view {
namespace {

// A file that cannot be opened gives an empty string, so a page that was not written shows up in
// the checks on its content. Binary mode keeps CR and FF bytes as they are.
std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs a shell command; returns its standard output and sets *status.
std::string run(const std::string& command, int* status = nullptr) {
  std::FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The loop above has read to the end of the output by now, so the command cannot be stuck on a
  // full pipe while pclose waits for it. A command ended by a signal has no exit status and gives
  // -1.
  int st = pclose(p);
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// The shell's own `command -v` succeeds when it finds the tool; tests use this to skip themselves
// where poppler is absent.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives each test a folder of its own, named after the process and the test, so that tests run
// side by side in several processes do not share files. Test bodies name files through path(), and
// the folder goes away with all its content in TearDown.
class RenderTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "morva_view_render_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run with the same process number may have left. If this fails,
    // googletest does not run the test body.
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // The output file of morva for the fixture of examples/.
  std::string fixture_stream() {
    std::string out = path("printed.out");
    // The program runs inside the folder so that the bare name printed.out lands there. The quotes
    // keep the shell from taking & as "run in the background".
    run("cd '" + dir_ +
        "' && " MORVA_PROGRAM " " EXAMPLES "/printed.mor '&printed.out' 2>/dev/null");
    return out;
  }
  // The error stream is joined to the output so that a test can search the messages. The arguments
  // reach a shell as they stand, so file names in them must hold no blanks or quotes.
  std::string view(const std::string& args, int* status = nullptr) {
    return run(std::string(MORVA_VIEW_PROGRAM) + " " + args + " 2>&1", status);
  }
  std::string dir_;
};

TEST(PageFileNameTest, NumberInThePattern) {
  char out[64];
  ASSERT_TRUE(page_file_name("page-%d.png", 3, out, sizeof out));
  EXPECT_STREQ(out, "page-3.png");
  ASSERT_TRUE(page_file_name("out.png", 12, out, sizeof out));
  EXPECT_STREQ(out, "out-12.png") << "without %d the number goes before the extension";
  // A dot in a folder name does not start an extension: the number goes to the end of the whole
  // name.
  ASSERT_TRUE(page_file_name("dir.d/out", 1, out, sizeof out));
  EXPECT_STREQ(out, "dir.d/out-1");
  ASSERT_TRUE(page_file_name("100%-%d-%s.svg", 2, out, sizeof out));
  EXPECT_STREQ(out, "100%-2-%s.svg") << "only the first %d is replaced; no other % means anything";
  // The name would be abcdefgh1234567, 15 characters and a NUL, which does not fit in 12 bytes:
  // the call reports failure instead of a shortened name.
  EXPECT_FALSE(page_file_name("abcdefgh%d", 1234567, out, 12));
}

TEST_F(RenderTest, FixtureAsPdfReadsBackWithItsAccentsAndBoxes) {
  if (!have("pdftotext") || !have("pdfinfo") || !have("pdffonts")) GTEST_SKIP() << "no poppler";
  std::string stream = fixture_stream();
  int status = -1;
  view("-T pdf -o " + path("a4.pdf") + " " + stream, &status);
  ASSERT_EQ(status, 0);
  // A4 is 210 x 297 mm; at 72 points to 25.4 mm that is 595.276 x 841.89.
  EXPECT_NE(run("pdfinfo " + path("a4.pdf")).find("Page size:       595.276 x 841.89 pts (A4)"),
            std::string::npos);
  std::string fonts = run("pdffonts " + path("a4.pdf"));
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  std::istringstream rows(fonts);
  int font_rows = 0;
  for (std::string row; std::getline(rows, row);) {
    // Passes over the heading lines of pdffonts; the count of rows below makes sure the loop did
    // not pass over everything.
    if (row.find("DejaVu") == std::string::npos) continue;
    font_rows++;
    EXPECT_NE(row.find(" yes yes yes "), std::string::npos) << "embedded, subset, mapped: " << row;
  }
  EXPECT_GT(font_rows, 0);
  std::string text = run("pdftotext -layout " + path("a4.pdf") + " -");
  const char* in_order[] = {"A printed page",
                            "Page 1",
                            "Accents and boxes",
                            "café à la crème, déjà servi, naïve:",
                            "Garçon, hôtel, Müller and",
                            "Søren read as one letter each.",
                            "underlined or bold",
                            "┌───────────┬───────────┐",
                            "│ Code page │ Box       │",
                            "├───────────┼───────────┤",
                            "│ 437       │ drawing   │",
                            "└───────────┴───────────┘"};
  // Each search starts where the last text was found, so the order on the page is checked too. A
  // text that is missing leaves the place unchanged, and the ones after it are still looked for.
  size_t at = 0;
  for (const char* want : in_order) {
    size_t found = text.find(want, at);
    EXPECT_NE(found, std::string::npos) << "'" << want << "' after byte " << at << " of\n" << text;
    if (found != std::string::npos) at = found;
  }

  view("-T pdf --paper letter -o " + path("letter.pdf") + " " + stream, &status);
  EXPECT_NE(run("pdfinfo " + path("letter.pdf")).find("612 x 792 pts (letter)"), std::string::npos);
  // Fanfold is 14.875 by 11 inches: 14.875 * 72 = 1071 points, 11 * 72 = 792.
  view("-T pdf --paper fanfold -o " + path("fanfold.pdf") + " " + stream, &status);
  EXPECT_NE(run("pdfinfo " + path("fanfold.pdf")).find("1071 x 792 pts"), std::string::npos);
}

TEST_F(RenderTest, APageWiderOrLongerThanThePaperIsScaledToFit) {
  if (!have("pdftotext")) GTEST_SKIP() << "no poppler";
  // 136 columns ending in a Z, and 120 lines ending in a Y: wider and longer than A4.
  std::string bytes = std::string(135, 'x') + "Z\r\n";
  for (int i = 0; i < 118; i++) bytes += "\r\n";
  bytes += "Y\r\n\f";
  std::ofstream(path("wide.prn"), std::ios::binary) << bytes;
  int status = -1;
  view("-T pdf -o " + path("wide.pdf") + " " + path("wide.prn"), &status);
  ASSERT_EQ(status, 0);
  std::string box = run("pdftotext -bbox " + path("wide.pdf") + " -");
  EXPECT_NE(run("pdfinfo " + path("wide.pdf")).find("595.276 x 841.89"), std::string::npos);
  double x_max = 0, y_max = 0;
  // The 6 skips the characters xMax=" and atof stops at the closing quote. The greatest value is
  // the right edge of the text furthest to the right.
  for (size_t p = box.find("xMax=\""); p != std::string::npos; p = box.find("xMax=\"", p + 1))
    x_max = std::max(x_max, std::atof(box.c_str() + p + 6));
  for (size_t p = box.find("yMax=\""); p != std::string::npos; p = box.find("yMax=\"", p + 1))
    y_max = std::max(y_max, std::atof(box.c_str() + p + 6));
  EXPECT_LT(x_max, 595.28);
  // The bound is 535.75 points: a page shrunk much more than the paper demands would end short of
  // it.
  EXPECT_GT(x_max, 595.28 * 0.9) << "scaled no more than needed";
  EXPECT_LT(y_max, 841.9);
}

// The share of pixels of two images whose grey differs by more than a quarter.
double differing(cairo_surface_t* a, cairo_surface_t* b) {
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  // Images of different sizes count as wholly different, which also keeps the loops below inside
  // both of them.
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return 1;
  // Cairo asks for a flush before the pixels are read directly, so that pending drawing is in
  // them.
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  // A pixel is a 32-bit number in the machine's byte order, so it is copied whole and taken apart
  // by shifts, which works on either order. The top byte is left out of the mean.
  auto grey = [](cairo_surface_t* s, int x, int y) {
    // Rows are a stride apart, counted in bytes, which may be more than four times the width.
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t px;
    std::memcpy(&px, row + 4 * x, 4);
    return ((px >> 16 & 255) + (px >> 8 & 255) + (px & 255)) / 3;
  };
  // The greys come back unsigned; they are made int before the subtraction, as a negative
  // difference would otherwise wrap to a huge number.
  long off = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (std::abs(static_cast<int>(grey(a, x, y)) - static_cast<int>(grey(b, x, y))) > 64) off++;
  // The condition holds just when some pixel differs. An image without pixels takes the 0 branch,
  // so no 0/0 is returned.
  return off / double(w) * h > 0 ? off / (double(w) * h) : 0;
}

TEST_F(RenderTest, PngPageMatchesTheReferenceImage) {
  std::string stream = fixture_stream();
  int status = -1;
  std::string out =
      view("-T png --dpi 40 --pages 1 -o " + path("page.png") + " " + stream, &status);
  ASSERT_EQ(status, 0) << out;
  cairo_surface_t* got = cairo_image_surface_create_from_png(path("page.png").c_str());
  cairo_surface_t* want = cairo_image_surface_create_from_png(VIEW_TEST_DATA "/printed-1.png");
  ASSERT_EQ(cairo_surface_status(got), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS);
  // 595.276 / 72 * 40 = 330.7 and 841.89 / 72 * 40 = 467.7, both rounded up.
  EXPECT_EQ(cairo_image_surface_get_width(got), 331);  // A4 at 40 dots to the inch
  EXPECT_EQ(cairo_image_surface_get_height(got), 468);
  // Of 331 * 468 = 154908 pixels at most 774 may differ, which leaves room for small differences
  // in the drawing of glyph edges.
  EXPECT_LT(differing(got, want), 0.005);
  // A blank page is far from it: the comparison sees the text.
  std::ofstream(path("blank.prn"), std::ios::binary) << "\f";
  view("-T png --dpi 40 --pages 1 -o " + path("blank.png") + " " + path("blank.prn"), &status);
  cairo_surface_t* blank = cairo_image_surface_create_from_png(path("blank.png").c_str());
  EXPECT_GT(differing(blank, want), 0.01);
  cairo_surface_destroy(blank);
  cairo_surface_destroy(got);
  cairo_surface_destroy(want);
}

TEST_F(RenderTest, PngAndSvgWriteOneFilePerPage) {
  std::ofstream(path("two.prn"), std::ios::binary) << "one\r\n\ftwo\r\n\f";
  int status = -1;
  view("-T svg -o " + path("p-%d.svg") + " " + path("two.prn"), &status);
  EXPECT_EQ(status, 0);
  // rfind from position 0 can match only at the very start, so this tests how the file begins.
  EXPECT_EQ(slurp(path("p-1.svg")).rfind("<?xml", 0), 0u);
  EXPECT_EQ(slurp(path("p-2.svg")).rfind("<?xml", 0), 0u);
  EXPECT_NE(slurp(path("p-2.svg")).find(">two</text>"), std::string::npos)
      << "the SVG has its text as text";
  std::string stream = fixture_stream();
  // With a single page chosen, the name is used as given; the two pages written to p.png below get
  // -1 and -2 instead.
  view("-T svg --pages 1 -o " + path("printed.svg") + " " + stream, &status);
  EXPECT_NE(slurp(path("printed.svg")).find("Un  café à la crème, déjà  servi, naïve:"),
            std::string::npos);
  view("-T png -o " + path("p.png") + " " + path("two.prn"), &status);
  EXPECT_EQ(status, 0);
  // A PNG file begins with a byte that is no letter, then these three. On an empty string
  // substr(1, 3) throws, which googletest reports as a failure.
  EXPECT_EQ(slurp(path("p-1.png")).substr(1, 3), "PNG");
  EXPECT_EQ(slurp(path("p-2.png")).substr(1, 3), "PNG");
  std::string out = view("-T png " + path("two.prn"), &status);
  EXPECT_EQ(status, 2) << "PNG pages need a file name";
}

TEST_F(RenderTest, AnOutputFileThatIsTheInputIsRefused) {
  std::ofstream(path("in.prn"), std::ios::binary) << "text\r\n\f";
  int status = -1;
  std::string out = view("-T pdf -o " + path("in.prn") + " " + path("in.prn"), &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("is the input file"), std::string::npos) << out;
  // The refusal has to come before the output is opened for writing, since that would already have
  // emptied the input.
  EXPECT_EQ(slurp(path("in.prn")), "text\r\n\f");
  out = view("-o " + path("in.prn") + " " + path("in.prn"), &status);
  EXPECT_EQ(status, 2);
  // One page only, so that the output name stays in.prn; a page number put into it would make it
  // another file.
  out = view("-T png --pages 1 -o " + path("in.prn") + " " + path("in.prn"), &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(slurp(path("in.prn")), "text\r\n\f");
}

TEST_F(RenderTest, PdfOfTextPagesStaysWithinThreeTimesTheStream) {
  // Eighty pages of 60 lines of 70 characters.
  std::string bytes;
  for (int p = 0; p < 80; p++) {
    for (int l = 0; l < 60; l++) {
      std::string line;
      // The numbers in the words move on by one from line to line, so the lines are not copies of
      // each other.
      for (int w = 0; line.size() < 70; w++)
        line += "word" + std::to_string((p * 60 + l + w) % 997) + " ";
      // Each line is 70 characters and CR LF; with the form feed a page is 60 * 72 + 1 = 4321
      // bytes, the stream 345680, and the PDF must stay below 1037040.
      bytes += line.substr(0, 70) + "\r\n";
    }
    bytes += "\f";
  }
  std::ofstream(path("book.prn"), std::ios::binary) << bytes;
  int status = -1;
  view("-T pdf -o " + path("book.pdf") + " " + path("book.prn"), &status);
  ASSERT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(stat(path("book.pdf").c_str(), &st), 0);
  EXPECT_LT(st.st_size, 3 * static_cast<off_t>(bytes.size()));
}

TEST_F(RenderTest, BoldAndItalicCodesSetRealFaces) {
  if (!have("pdftotext") || !have("pdffonts")) GTEST_SKIP() << "no poppler";
  // The literals are broken after \x1b because a hex escape takes in every hex digit that follows,
  // and E, F, 4 and 5 are such digits.
  std::ofstream(path("faces.prn"), std::ios::binary) << "plain \x1b"
                                                        "Ebold\x1b"
                                                        "F \x1b"
                                                        "4italic\x1b"
                                                        "5 \x1b"
                                                        "E\x1b"
                                                        "4both\r\n\f";
  int status = -1;
  view("-T pdf -o " + path("faces.pdf") + " " + path("faces.prn"), &status);
  ASSERT_EQ(status, 0);
  std::string fonts = run("pdffonts " + path("faces.pdf"));
  // The blank that ends each name keeps the plain face from being found in the name of the bold or
  // oblique one.
  for (const char* face : {"DejaVuSansMono ", "DejaVuSansMono-Bold ", "DejaVuSansMono-Oblique ",
                           "DejaVuSansMono-BoldOblique "})
    EXPECT_NE(fonts.find(face), std::string::npos) << face << " in\n" << fonts;
  EXPECT_EQ(run("pdftotext " + path("faces.pdf") + " -"), "plain bold italic both\n\n\f");
  // Without the model the codes do nothing: one face.
  view("--printer=none -T pdf -o " + path("plain.pdf") + " " + path("faces.prn"), &status);
  EXPECT_EQ(run("pdffonts " + path("plain.pdf")).find("Bold"), std::string::npos);
}

TEST_F(RenderTest, AFineFeedOf108Puts36PointsBetweenLines) {
  if (!have("pdftotext")) GTEST_SKIP() << "no poppler";
  // The feed is 0x6c = 108 steps of 1/216 inch, half an inch or 36 points; the CR then only goes
  // back to the left edge.
  std::ofstream(path("feed.prn"), std::ios::binary) << "\r\nfirst\x1bJ\x6c\rsecond\r\n\f";
  int status = -1;
  view("-T pdf -o " + path("feed.pdf") + " " + path("feed.prn"), &status);
  ASSERT_EQ(status, 0);
  std::string box = run("pdftotext -bbox " + path("feed.pdf") + " -");
  // Finds the word as the content of its element, then goes back to the nearest yMin before it. A
  // word that is missing gives -1, which fails both checks below.
  auto y_min = [&](const char* word) {
    size_t w = box.find(std::string(">") + word + "<");
    size_t at = box.rfind("yMin=\"", w);
    return w == std::string::npos || at == std::string::npos ? -1.0
                                                             : std::atof(box.c_str() + at + 6);
  };
  ASSERT_GE(y_min("first"), 0) << box;
  EXPECT_NEAR(y_min("second") - y_min("first"), 36.0, 0.01) << box;
}

TEST_F(RenderTest, BitImageDotsArePixels) {
  // ESC K of 60 columns (one inch at 60 to the inch), every column the 8 dots (8/72 inch): a
  // black bar from a quarter inch in, 72 points wide and 8 high, then a line below it.
  std::string bytes = "\x1bK\x3c";
  // The high byte of the column count, 60 + 256 * 0. It is added as a character because a NUL
  // inside the literal would end the string there.
  bytes += '\0';
  bytes += std::string(60, '\xff');
  bytes += "\r\n\f";
  std::ofstream(path("image.prn"), std::ios::binary) << bytes;
  int status = -1;
  // At 72 dots to the inch a pixel is a point, so the bar covers x from 18 to 90 and y from 0 to
  // 8.
  view("-T png --dpi 72 --pages 1 -o " + path("image.png") + " " + path("image.prn"), &status);
  ASSERT_EQ(status, 0);
  cairo_surface_t* img = cairo_image_surface_create_from_png(path("image.png").c_str());
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(img);
  auto grey = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img);
    uint32_t px;
    std::memcpy(&px, row + 4 * x, 4);
    return static_cast<int>(((px >> 16 & 255) + (px >> 8 & 255) + (px & 255)) / 3);
  };
  // The dark samples lie two pixels inside the left and right ends, and in the middle; the light
  // ones lie three pixels outside the ends and two below.
  EXPECT_LT(grey(20, 1), 64);
  EXPECT_LT(grey(54, 4), 64);
  EXPECT_LT(grey(88, 6), 64);
  EXPECT_GT(grey(15, 4), 192) << "left of the bar";
  EXPECT_GT(grey(93, 4), 192) << "right of it";
  EXPECT_GT(grey(54, 10), 192) << "below it";
  cairo_surface_destroy(img);
  // Without the model, no dots.
  view("--printer=none -T png --dpi 72 --pages 1 -o " + path("none.png") + " " + path("image.prn"),
       &status);
  cairo_surface_t* none = cairo_image_surface_create_from_png(path("none.png").c_str());
  cairo_surface_flush(none);
  const unsigned char* row =
      cairo_image_surface_get_data(none) + 4 * cairo_image_surface_get_stride(none);
  // One byte of the pixel in the middle of where the bar would be; 255 means that nothing was
  // drawn on the white there.
  EXPECT_EQ(row[4 * 54], 255);
  cairo_surface_destroy(none);
}

}  // namespace
}  // namespace morva::view
