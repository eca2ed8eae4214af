// Rendering printed pages through cairo: a PDF of all pages, or one PNG or SVG file per page,
// in DejaVu Sans Mono (found through fontconfig) with every strike drawn where it fell, and in
// the PDF and the SVG a text layer of whole characters laid out in runs.
#pragma once

#include <cairo.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "page.h"

namespace morva::view {

enum class Format { kPdf, kPng, kSvg };
enum class Paper { kA4, kLetter, kFanfold };

struct PaperSize {
  double width;   // [points]
  double height;  // [points]
};
PaperSize paper_size(Paper paper);

constexpr double kLeftEdge =
    18;                          // column 0 stands a quarter inch in from the paper's edge [points]
constexpr double kBaseline = 9;  // the baseline of a 12-point line below its top [points]
constexpr int kFaces = 4;        // regular, bold, oblique, bold oblique
constexpr int kGlyphCache = 0x10000;        // characters whose glyphs are kept for each face
constexpr int kMaxRunGlyphs = 4096;         // glyphs drawn in one run of text
constexpr int kNameBytes = 4096;            // room for the name of a page file [bytes]
constexpr int kMinDpi = 10, kMaxDpi = 600;  // resolutions of a PNG [dots per inch]

struct Renderer {
  Format format = Format::kPdf;
  Paper paper = Paper::kA4;
  int dpi = 150;                  // resolution of a PNG
  std::FILE* out = nullptr;       // the PDF's file
  const char* pattern = nullptr;  // name of the page files, %d standing for the page number
  bool exact_name = false;        // one page only: the pattern is its name as it stands
  const char* title = nullptr;    // the PDF's title: the name of what was read
  dev_t input_dev = 0;            // the input file, which no page file may be
  ino_t input_ino = 0;
  bool input_is_file = false;

  cairo_surface_t* pdf = nullptr;
  cairo_t* pdf_cr = nullptr;
  cairo_font_face_t* faces[kFaces] = {};
  cairo_scaled_font_t* lookup[kFaces] = {};  // the faces at size 1, for finding glyphs
  double advance = 0.6;                      // advance of a glyph [em]
  int pages = 0;                             // pages written
  int err = 0;                               // errno of the failure, 0 for none
  bool same_file = false;                    // a page file would have been the input
  char name[kNameBytes] = {};                // name of the file being written

  uint32_t glyph_cache[kFaces][kGlyphCache];  // glyph of each character, ~0 when not looked up
  cairo_glyph_t glyphs[kMaxRunGlyphs];
  cairo_text_cluster_t clusters[kMaxRunGlyphs];
  char utf8[kMaxRunGlyphs * 8];
  std::string svg;       // the SVG page as cairo writes it, before its text layer goes in
  std::string svg_text;  // the page's text layer: one invisible <text> element a run
};

// Sets up the fonts and, for a PDF, the document. Returns false (with r.err) on failure.
bool render_begin(Renderer& r);
// Draws one page (sorted by it). Returns false when it was not written (r.err, r.same_file).
bool render_page(Renderer& r, Page& page);
// Finishes the PDF and lets the fonts go. Returns false on a failed write.
bool render_end(Renderer& r);
// Gives back what cairo and fontconfig keep for the whole process, once nothing is drawn any
// more (so that a leak checker sees every allocation returned).
void render_release_caches();

// The name of page `number`'s file: the first %d of the pattern replaced by the number; a
// pattern without one gets "-N" before its extension. False when it does not fit.
bool page_file_name(const char* pattern, int number, char* out, int cap);

}  // namespace morva::view
