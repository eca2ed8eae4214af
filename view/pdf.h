// PDF rendering of printed pages: one PDF page per printed page, every strike drawn in Courier
// at 10 characters per inch and 6 lines per inch at its own place, written object by object
// with a cross-reference table of byte offsets.
#pragma once

#include <cstdint>
#include <cstdio>

#include "page.h"

namespace morva::view {

enum class Paper { kA4, kLetter };

constexpr int kMaxPdfPages = 10000;  // pages one PDF can hold
constexpr int kPdfFirstPageObj = 4;  // objects 1 to 3: catalog, page tree, font
constexpr int kPdfObjsPerPage = 3;   // page, its content stream, the stream's length
constexpr int kMaxPdfObjs = kPdfFirstPageObj + kMaxPdfPages * kPdfObjsPerPage;

// Geometry, in hundredths of a point (1/7200 inch).
constexpr int kPdfColWidth = 720;     // 10 characters per inch
constexpr int kPdfLineHeight = 1200;  // 6 lines per inch
constexpr int kPdfFontSize = 1200;    // Courier 12 point is 10 characters per inch
constexpr int kPdfLeftEdge = 1800;    // column 0 stands a quarter inch in from the left edge
constexpr int kPdfBaseline = 900;     // the baseline of a line below its top

// A cell of the page being drawn: its strikes [start, end) of the sorted page.
struct PdfCell {
  int32_t start;
  int32_t end;
  unsigned char glyph;  // the cell's character (cell_look)
  bool glyph_drawn;     // a strike of that character has been drawn
};

struct PdfWriter {
  std::FILE* f = nullptr;
  long offset = 0;      // bytes written so far [bytes]
  bool failed = false;  // a write failed
  int err = 0;          // errno of the write that failed
  bool full = false;    // kMaxPdfPages pages have been written
  Paper paper = Paper::kA4;
  int pages = 0;                          // pages written
  long obj_offset[kMaxPdfObjs + 1] = {};  // where each object starts, by number [bytes]
  int cell_count = 0;                     // cells in `cells`
  PdfCell cells[kMaxStrikes];             // the cells still to draw on the current page
};

// Writes the header, the catalog and the font.
void pdf_begin(PdfWriter& w, std::FILE* f, Paper paper);
// Writes one page (the page must be finished). Returns false when it was not written: a write
// failed (w.failed) or the PDF already holds kMaxPdfPages pages (w.full).
bool pdf_page(PdfWriter& w, const Page& page, int steps);
// Writes the page tree, the cross-reference table and the trailer, and flushes. A PDF that got
// no page is given one blank page, so that it stays a valid document. Returns false on failure.
bool pdf_end(PdfWriter& w);

}  // namespace morva::view
