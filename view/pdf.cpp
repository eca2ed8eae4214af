// PDF rendering of printed pages: the objects of the document are written as they are made,
// each one's byte offset noted for the cross-reference table; the page tree comes last, when
// the number of pages is known. Courier is one of the standard fonts, so nothing is embedded.
#include "pdf.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace morva::view {

constexpr int kPdfCatalogObj = 1;
constexpr int kPdfPagesObj = 2;
constexpr int kPdfFontObj = 3;
constexpr int kPdfLineBytes = 160;  // longest piece of text written at once [bytes]
constexpr int kPdfCodeMark = 150;   // half width and height of the mark drawn for a printer code

// Paper sizes [1/100 pt].
constexpr int kA4Width = 59528, kA4Height = 84189;
constexpr int kLetterWidth = 61200, kLetterHeight = 79200;

static void put(PdfWriter& w, const char* p, size_t n) {
  if (w.failed) return;
  if (std::fwrite(p, 1, n, w.f) != n) {
    w.failed = true;
    w.err = errno;
    return;
  }
  w.offset += static_cast<long>(n);
}

[[gnu::format(printf, 2, 3)]] static void putf(PdfWriter& w, const char* fmt, ...) {
  char line[kPdfLineBytes];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0 || n >= static_cast<int>(sizeof line)) {
    w.failed = true;
    return;
  }
  put(w, line, static_cast<size_t>(n));
}

// A length in hundredths of a point, written as points.
static void put_pt(PdfWriter& w, long v) {
  if (v < 0) {
    putf(w, "-");
    v = -v;
  }
  if (v % 100 == 0) {
    putf(w, "%ld", v / 100);
  } else {
    putf(w, "%ld.%02ld", v / 100, v % 100);
  }
}

static void begin_obj(PdfWriter& w, int number) {
  w.obj_offset[number] = w.offset;
  putf(w, "%d 0 obj\n", number);
}

void pdf_begin(PdfWriter& w, std::FILE* f, Paper paper) {
  w.f = f;
  w.offset = 0;
  w.failed = false;
  w.err = 0;
  w.full = false;
  w.paper = paper;
  w.pages = 0;
  std::memset(w.obj_offset, 0, sizeof w.obj_offset);
  // A comment of bytes above 127 tells file-transfer programs that the file is binary.
  putf(w, "%%PDF-1.4\n%%\xe2\xe3\xcf\xd3\n");
  begin_obj(w, kPdfCatalogObj);
  putf(w, "<< /Type /Catalog /Pages %d 0 R >>\nendobj\n", kPdfPagesObj);
  begin_obj(w, kPdfFontObj);
  putf(w, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\n");
  putf(w, "endobj\n");
}

static long cell_x(const Strike& s) {
  return kPdfLeftEdge + static_cast<long>(s.col) * kPdfColWidth;
}

static long cell_y(const Strike& s, int steps, long height) {
  return height - (static_cast<long>(s.row) * kPdfLineHeight / steps + kPdfBaseline);
}

// An underscore or a hyphen struck over another character (an underline, a mark line) is
// drawn as the rule it makes on paper, so that a reader's text stays the words alone.
static bool is_overlay(unsigned char byte, unsigned char glyph) {
  return (byte == '_' || byte == '-') && byte != glyph;
}

// Draws the characters of a page in passes, as a printer strikes them: first the first strike
// of every cell, then every second strike, and so on. A character struck again over itself is
// drawn again filled and outlined, so that it comes out darker, as on paper. Overlays and
// codes are left to draw_rules and draw_code_marks.
static void draw_strikes(PdfWriter& w, const Page& page, int steps, long height) {
  w.cell_count = 0;
  for (int i = 0; i < page.count; i = cell_end(page, i)) {
    int end = cell_end(page, i);
    w.cells[w.cell_count++] = PdfCell{i, end, cell_look(&page.strikes[i], end - i).glyph, false};
  }
  for (int pass = 0; w.cell_count > 0; pass++) {
    int kept = 0;
    for (int c = 0; c < w.cell_count; c++) {
      PdfCell cell = w.cells[c];
      const Strike& s = page.strikes[cell.start + pass];
      if (!s.code && !is_overlay(s.byte, cell.glyph)) {
        bool again = s.byte == cell.glyph && cell.glyph_drawn;
        if (s.byte == cell.glyph) cell.glyph_drawn = true;
        if (again) putf(w, "2 Tr ");
        putf(w, "1 0 0 1 ");
        put_pt(w, cell_x(s));
        putf(w, " ");
        put_pt(w, cell_y(s, steps, height));
        if (s.byte == '(' || s.byte == ')' || s.byte == '\\') {
          putf(w, " Tm (\\%c) Tj", s.byte);
        } else {
          putf(w, " Tm (%c) Tj", s.byte);
        }
        putf(w, again ? " 0 Tr\n" : "\n");
      }
      if (cell.start + pass + 1 < cell.end) w.cells[kept++] = cell;
    }
    w.cell_count = kept;
  }
}

// Courier's underscore and hyphen at 12 points, as boxes from the cell's origin on the
// baseline [1/100 pt].
struct Box {
  int x0, y0, x1, y1;
};
constexpr Box kUnderscoreBox = {0, -150, kPdfColWidth, -90};
constexpr Box kHyphenBox = {172, 246, 548, 308};

static void draw_rules(PdfWriter& w, const Page& page, int steps, long height) {
  for (int i = 0; i < page.count; i = cell_end(page, i)) {
    int end = cell_end(page, i);
    unsigned char glyph = cell_look(&page.strikes[i], end - i).glyph;
    for (int k = i; k < end; k++) {
      const Strike& s = page.strikes[k];
      if (s.code || !is_overlay(s.byte, glyph)) continue;
      const Box& b = s.byte == '_' ? kUnderscoreBox : kHyphenBox;
      put_pt(w, cell_x(s) + b.x0);
      putf(w, " ");
      put_pt(w, cell_y(s, steps, height) + b.y0);
      putf(w, " ");
      put_pt(w, b.x1 - b.x0);
      putf(w, " ");
      put_pt(w, b.y1 - b.y0);
      putf(w, " re f\n");
    }
  }
}

// Marks the cells that hold printer codes with a small grey triangle below the baseline.
static void draw_code_marks(PdfWriter& w, const Page& page, int steps, long height) {
  for (int i = 0; i < page.count; i = cell_end(page, i)) {
    int end = cell_end(page, i);
    bool code = false;
    for (int k = i; k < end; k++) code = code || page.strikes[k].code;
    if (!code) continue;
    const Strike& s = page.strikes[i];
    long x = cell_x(s);
    long y = cell_y(s, steps, height);
    put_pt(w, x);
    putf(w, " ");
    put_pt(w, y - kPdfCodeMark);
    putf(w, " m ");
    put_pt(w, x + kPdfCodeMark);
    putf(w, " ");
    put_pt(w, y - 2 * kPdfCodeMark);
    putf(w, " l ");
    put_pt(w, x > kPdfCodeMark ? x - kPdfCodeMark : 0);
    putf(w, " ");
    put_pt(w, y - 2 * kPdfCodeMark);
    putf(w, " l f\n");
  }
}

static void write_page(PdfWriter& w, const Page* page, int steps) {
  long width = w.paper == Paper::kA4 ? kA4Width : kLetterWidth;
  long height = w.paper == Paper::kA4 ? kA4Height : kLetterHeight;
  if (page != nullptr) {
    // A page wider or longer than the paper gets a larger sheet, so that nothing is cut off.
    long need_w = 2L * kPdfLeftEdge + (page->last_col + 1L) * kPdfColWidth;
    long need_h = static_cast<long>(page->last_row) * kPdfLineHeight / steps + kPdfLineHeight;
    if (need_w > width) width = need_w;
    if (need_h > height) height = need_h;
  }
  int obj = kPdfFirstPageObj + w.pages * kPdfObjsPerPage;
  begin_obj(w, obj);
  putf(w, "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 ", kPdfPagesObj);
  put_pt(w, width);
  putf(w, " ");
  put_pt(w, height);
  putf(w, "]\n   /Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>\nendobj\n",
       kPdfFontObj, obj + 1);

  begin_obj(w, obj + 1);
  putf(w, "<< /Length %d 0 R >>\nstream\n", obj + 2);
  long start = w.offset;
  if (page != nullptr && page->count > 0) {
    putf(w, "0.3 w\nBT\n/F1 %d Tf\n", kPdfFontSize / 100);
    draw_strikes(w, *page, steps, height);
    putf(w, "ET\n");
    draw_rules(w, *page, steps, height);
    putf(w, "q 0.6 g\n");
    draw_code_marks(w, *page, steps, height);
    putf(w, "Q\n");
  }
  long length = w.offset - start;
  putf(w, "\nendstream\nendobj\n");

  begin_obj(w, obj + 2);
  putf(w, "%ld\nendobj\n", length);
  w.pages++;
}

bool pdf_page(PdfWriter& w, const Page& page, int steps) {
  if (w.failed) return false;
  if (w.pages >= kMaxPdfPages) {
    w.full = true;
    return false;
  }
  write_page(w, &page, steps);
  return !w.failed;
}

bool pdf_end(PdfWriter& w) {
  if (w.pages == 0) write_page(w, nullptr, 1);
  begin_obj(w, kPdfPagesObj);
  putf(w, "<< /Type /Pages /Count %d /Kids [", w.pages);
  for (int i = 0; i < w.pages; i++)
    putf(w, i % 10 == 9 ? "%d 0 R\n" : "%d 0 R ", kPdfFirstPageObj + i * kPdfObjsPerPage);
  putf(w, "] >>\nendobj\n");

  const int objs = kPdfFirstPageObj + w.pages * kPdfObjsPerPage;  // object 0 included
  long xref = w.offset;
  putf(w, "xref\n0 %d\n0000000000 65535 f\r\n", objs);
  for (int i = 1; i < objs; i++) putf(w, "%010ld 00000 n\r\n", w.obj_offset[i]);
  putf(w, "trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%ld\n%%%%EOF\n", objs, kPdfCatalogObj,
       xref);
  if (!w.failed && std::fflush(w.f) != 0) {
    w.failed = true;
    w.err = errno;
  }
  return !w.failed;
}

}  // namespace morva::view
