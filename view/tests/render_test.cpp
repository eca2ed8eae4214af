// Tests of the PDF rendering: the file's structure (cross-reference offsets, stream lengths,
// page tree), where strikes are drawn, and, where poppler's tools are installed, that a real
// reader gets the words back in order and renders a page.
#include "pdf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"

namespace morva::view {
namespace {

std::string temp_name(const char* suffix) {
  return testing::TempDir() + "morva_view_" + std::to_string(getpid()) + "_" +
         testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Renders every page of `bytes` into a PDF file and returns its contents.
std::string make_pdf(const std::string& bytes, const Motion& m, Paper paper,
                     const std::string& name) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  auto w = std::make_unique<PdfWriter>();
  pdf_begin(*w, out, paper);
  test::for_each_page(bytes, m, [&](const Page& p) { EXPECT_TRUE(pdf_page(*w, p, m.steps)); });
  EXPECT_TRUE(pdf_end(*w));
  std::fclose(out);
  return slurp(name);
}

// Checks the structure a reader relies on; returns the number of pages the tree counts.
int check_structure(const std::string& pdf) {
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  size_t tail = pdf.rfind("startxref\n");
  if (tail == std::string::npos) {
    ADD_FAILURE() << "no startxref";
    return -1;
  }
  size_t xref = std::strtoul(pdf.c_str() + tail + 10, nullptr, 10);
  EXPECT_EQ(pdf.substr(pdf.find('\n', tail + 10)), "\n%%EOF\n") << "the file ends after startxref";
  EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0) << "startxref points at the table";
  int first = -1, count = -1;
  std::sscanf(pdf.c_str() + xref + 5, "%d %d", &first, &count);
  EXPECT_EQ(first, 0);
  size_t entries = pdf.find('\n', xref + 5) + 1;
  EXPECT_EQ(pdf.compare(entries, 20, "0000000000 65535 f\r\n"), 0);
  for (int i = 1; i < count; i++) {
    std::string e = pdf.substr(entries + 20 * static_cast<size_t>(i), 20);
    EXPECT_EQ(e.size(), 20u);
    EXPECT_EQ(e.substr(10), " 00000 n\r\n") << "entry " << i;
    size_t off = std::stoul(e.substr(0, 10));
    std::string obj = std::to_string(i) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(off, obj.size(), obj), 0) << "object " << i << " at " << off;
  }
  std::string trailer = "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>";
  EXPECT_EQ(pdf.compare(entries + 20 * static_cast<size_t>(count), trailer.size(), trailer), 0);

  // Every content stream is as long as its length object says.
  const std::string length_key = "<< /Length ";
  for (size_t at = pdf.find(length_key); at != std::string::npos;
       at = pdf.find(length_key, at + 1)) {
    long length_obj = std::strtol(pdf.c_str() + at + length_key.size(), nullptr, 10);
    size_t start = pdf.find(" 0 R >>\nstream\n", at) + 15;
    size_t end = pdf.find("\nendstream\n", start);
    std::string len_obj = "\n" + std::to_string(length_obj) + " 0 obj\n";
    size_t value = pdf.find(len_obj, end);
    EXPECT_NE(value, std::string::npos);
    EXPECT_EQ(std::strtoul(pdf.c_str() + value + len_obj.size(), nullptr, 10), end - start);
  }

  const std::string count_key = "/Type /Pages /Count ";
  size_t tree = pdf.find(count_key);
  if (tree == std::string::npos) return -1;
  int pages = std::atoi(pdf.c_str() + tree + count_key.size());
  int page_objs = 0;
  for (size_t at = pdf.find("/Type /Page "); at != std::string::npos;
       at = pdf.find("/Type /Page ", at + 1))
    page_objs++;
  EXPECT_EQ(page_objs, pages);
  return pages;
}

// Two pages: "quick" overstruck, "brown" underlined, "over" marked, a raised word at 2 steps.
const char kTwoPages[] =
    "The quick\r"
    "    quick\r"
    "\r\r\nbrown fox\r"
    "_____\r"
    "\f"
    "jumps over\r"
    "      ----\r"
    "\r\r\nthe lazy\r\x1b\x33\r\r\n         dog\r\x1b\x32\r\r\n"
    "(a\\b)\r"
    "\f\x1a";

Motion two_steps() {
  Motion m;
  m.steps = 2;
  m.fr = test::code_of("\x1b\x33");
  m.wh = test::code_of("\x1b\x32");
  return m;
}

TEST(PdfTest, StructureAndPlaces) {
  std::string name = temp_name(".pdf");
  std::string pdf = make_pdf(kTwoPages, two_steps(), Paper::kA4, name);
  EXPECT_EQ(check_structure(pdf), 2);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /Courier"), std::string::npos);
  // Column 0 of line 0: a quarter inch in; the baseline 9 points below the top.
  EXPECT_NE(pdf.find("1 0 0 1 18 832.89 Tm (T) Tj\n"), std::string::npos);
  // The overstrike is drawn again, outlined; the underline and the mark line as rules under
  // and through the letters, where Courier's underscore and hyphen would stand.
  EXPECT_NE(pdf.find("2 Tr 1 0 0 1 46.80 832.89 Tm (q) Tj 0 Tr\n"), std::string::npos);
  EXPECT_NE(pdf.find("1 0 0 1 18 820.89 Tm (b) Tj\n"), std::string::npos);
  EXPECT_NE(pdf.find("ET\n18 819.39 7.20 0.60 re f\n25.20 819.39 7.20 0.60 re f\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("62.92 835.35 3.76 0.62 re f\n"), std::string::npos);
  EXPECT_EQ(pdf.find("(_) Tj"), std::string::npos);
  EXPECT_EQ(pdf.find("(-) Tj"), std::string::npos);
  // Half a line (6 points) below line 1 of page 2: the lowered word; parentheses escaped.
  EXPECT_NE(pdf.find("1 0 0 1 82.80 814.89 Tm (d) Tj\n"), std::string::npos);
  EXPECT_NE(pdf.find("Tm (\\() Tj"), std::string::npos);
  EXPECT_NE(pdf.find("Tm (\\\\) Tj"), std::string::npos);
  std::remove(name.c_str());
}

TEST(PdfTest, LetterPaperAndLargerSheetsForWidePages) {
  std::string name = temp_name(".pdf");
  std::string wide = std::string(100, 'w') + "\r" + std::string(80, '\n') + "z";
  std::string pdf = make_pdf("a\f" + wide, Motion{}, Paper::kLetter, name);
  EXPECT_EQ(check_structure(pdf), 2);
  EXPECT_NE(pdf.find("/MediaBox [0 0 612 792]"), std::string::npos);
  // 100 columns and 81 lines do not fit a letter sheet: it grows to hold them.
  EXPECT_NE(pdf.find("/MediaBox [0 0 756 972]"), std::string::npos);
  std::remove(name.c_str());
}

TEST(PdfTest, NoPageGivesOneBlankPage) {
  std::string name = temp_name(".pdf");
  EXPECT_EQ(check_structure(make_pdf("", Motion{}, Paper::kA4, name)), 1);
  std::remove(name.c_str());
}

TEST(PdfTest, PageLimit) {
  std::string name = temp_name(".pdf");
  std::FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  auto w = std::make_unique<PdfWriter>();
  auto p = std::make_unique<Page>();
  page_clear(*p, 1);
  page_strike(*p, 0, 0, 'x', false);
  page_finish(*p);
  pdf_begin(*w, out, Paper::kA4);
  for (int i = 0; i < kMaxPdfPages; i++) ASSERT_TRUE(pdf_page(*w, *p, 1));
  EXPECT_FALSE(pdf_page(*w, *p, 1));
  EXPECT_TRUE(w->full);
  EXPECT_FALSE(w->failed);
  EXPECT_TRUE(pdf_end(*w));
  std::fclose(out);
  EXPECT_EQ(check_structure(slurp(name)), kMaxPdfPages);
  std::remove(name.c_str());
}

TEST(PdfTest, WriteFailureIsReported) {
  std::FILE* out = std::fopen("/dev/full", "wb");
  if (out == nullptr) GTEST_SKIP() << "no /dev/full";
  auto w = std::make_unique<PdfWriter>();
  pdf_begin(*w, out, Paper::kA4);
  EXPECT_FALSE(pdf_end(*w));
  EXPECT_TRUE(w->failed);
  EXPECT_NE(w->err, 0);
  std::fclose(out);
}

TEST(PdfTest, ProgramWritesThePdfOfTheSelectedPages) {
  std::string in = temp_name(".in"), pdf = temp_name(".pdf");
  {
    std::ofstream f(in, std::ios::binary);
    f << kTwoPages;
  }
  std::string cmd = std::string(MORVA_VIEW_PROGRAM) +
                    " --steps 2 --fr 1b 33 --wh 1b 32 -T pdf --paper letter -o '" + pdf + "' '" +
                    in + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string all = slurp(pdf);
  EXPECT_EQ(check_structure(all), 2);
  EXPECT_NE(all.find("/MediaBox [0 0 612 792]"), std::string::npos);
  // Half a line below line 1 on letter paper: the FR code was understood.
  EXPECT_NE(all.find("1 0 0 1 82.80 765 Tm (d) Tj\n"), std::string::npos);

  ASSERT_EQ(std::system((cmd + " --pages 2").c_str()), 0);
  std::string second = slurp(pdf);
  EXPECT_EQ(check_structure(second), 1);
  EXPECT_EQ(second.find("(T) Tj"), std::string::npos) << "page 1 left out";
  EXPECT_NE(second.find("(j) Tj"), std::string::npos);
  std::remove(in.c_str());
  std::remove(pdf.c_str());
}

bool on_path(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

TEST(PdfTest, PdftotextGivesTheWordsBackInOrder) {
  if (!on_path("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  std::string name = temp_name(".pdf");
  make_pdf(kTwoPages, two_steps(), Paper::kA4, name);
  std::string txt = temp_name(".txt");
  ASSERT_EQ(std::system(("pdftotext '" + name + "' '" + txt + "'").c_str()), 0);
  std::istringstream words(slurp(txt));
  std::vector<std::string> got;
  for (std::string w; words >> w;) got.push_back(w);
  std::vector<std::string> want{"The",  "quick", "brown", "fox", "jumps",
                                "over", "the",   "lazy",  "dog", "(a\\b)"};
  EXPECT_EQ(got, want);
  std::remove(name.c_str());
  std::remove(txt.c_str());
}

TEST(PdfTest, PdftoppmRendersTheFirstPage) {
  if (!on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  std::string name = temp_name(".pdf");
  make_pdf(kTwoPages, two_steps(), Paper::kA4, name);
  std::string png = temp_name("");
  std::string cmd = "pdftoppm -png -r 36 -f 1 -l 1 -singlefile '" + name + "' '" + png + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string image = slurp(png + ".png");
  EXPECT_EQ(image.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  std::remove(name.c_str());
  std::remove((png + ".png").c_str());
}

}  // namespace
}  // namespace morva::view
