// Rendering printed pages through cairo: each page scaled down to fit its paper when it is
// larger, its lines drawn as runs of glyphs whose clusters carry the cells' characters (so that
// an e with an accent struck over it reads as one letter), the dots of bit images as rectangles.
#include "render.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "tty.h"

namespace morva::view {

// Draws finished pages with cairo in points, into one PDF that grows page by page or into a
// separate PNG or SVG file for each page. render_begin must run first: it empties the glyph cache,
// makes the font faces and measures the advance that set_font divides by. render_page then sorts a
// page, scales it and draws text, underlines and dots; render_end completes the PDF and releases
// the fonts. The Renderer carries the run buffers, the output file and the first error between
// these calls, and cairo's output comes back through write_file.
PaperSize paper_size(Paper paper) {
  switch (paper) {
    case Paper::kLetter:
      return {612, 792};
    case Paper::kFanfold:
      // 1071 by 792 points.
      return {14.875 * 72, 11 * 72};
    case Paper::kA4:
    default:
      return {595.2756, 841.8898};  // 210 x 297 mm
  }
}

namespace {

constexpr char kFamily[] = "DejaVu Sans Mono";

// Takes cairo's output for all three formats. SVG text is held in r->svg because the text layer
// still has to be inserted before its closing tag; PDF and PNG bytes go straight to r->out. An
// error already in r->err is kept, so the cause reported is the earliest one, and EIO stands in
// when errno says nothing.
cairo_status_t write_file(void* closure, const unsigned char* data, unsigned int length) {
  auto* r = static_cast<Renderer*>(closure);
  if (r->format == Format::kSvg) {
    r->svg.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  }
  if (std::fwrite(data, 1, length, r->out) != length) {
    if (r->err == 0) r->err = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Bold is bit 0 and italic bit 1, so bold italic gives 3. render_begin builds the faces by the
// same two bits; the two must change together.
int face_of(uint16_t attr) {
  return ((attr & kAttrBold) != 0 ? 1 : 0) + ((attr & kAttrItalic) != 0 ? 2 : 0);
}

// Looks a character up in the face's font, once for each code below kGlyphCache; ~0u marks a slot
// not yet filled. A failed lookup gives glyph 0 and is cached like any other result.
uint32_t glyph_of(Renderer& r, int face, uint32_t cp) {
  if (cp < kGlyphCache && r.glyph_cache[face][cp] != ~0u) return r.glyph_cache[face][cp];
  char text[8];
  int n = utf8_put(text, cp);
  text[n] = '\0';
  cairo_glyph_t buf[4];
  cairo_glyph_t* glyphs = buf;
  int count = 4;
  uint32_t g = 0;
  if (cairo_scaled_font_text_to_glyphs(r.lookup[face], 0, 0, text, n, &glyphs, &count, nullptr,
                                       nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
      count >= 1)
    g = static_cast<uint32_t>(glyphs[0].index);
  // cairo uses the array it is given when the glyphs fit and allocates another when they don't;
  // only the allocated one may be freed.
  if (glyphs != buf) cairo_glyph_free(glyphs);
  if (cp < kGlyphCache) r.glyph_cache[face][cp] = g;
  return g;
}

// What a glyph is drawn with: its face, the width of its cell, and whether it is a super- or
// subscript.
struct Look {
  int face;
  int width;        // [units]
  uint16_t script;  // kAttrSuperscript, kAttrSubscript or 0
  // Equality decides whether a strike can join the current run: any difference in face, width or
  // script needs another font matrix.
  bool operator==(const Look&) const = default;
};

constexpr uint16_t kScripts = kAttrSuperscript | kAttrSubscript;
constexpr double kScriptSize = 2.0 / 3;  // super- and subscripts against the full size
constexpr double kSuperBaseline = 6;     // a superscript's baseline below the line's top [points]
constexpr double kSubBaseline = 11;      // a subscript's [points]
// In units like Strike::y, so that it is added before the conversion to points.
constexpr int32_t kSecondStrike =
    kUnitsPerInch / 216;                 // a double strike's second pass, lower [units]
constexpr double kUnderlineBelow = 1.5;  // the printer's underline below the baseline [points]
constexpr double kUnderlineWidth = 0.7;  // its thickness [points]

Look look_of(const Strike& s) {
  return Look{face_of(s.attr), s.width, static_cast<uint16_t>(s.attr & kScripts)};
}

// Width and height scale separately: the cell's width sets the horizontal size, while the height
// stays that of a 10-pitch character. With an advance of 0.6, a 7.2 point cell gives 12 by 12, and
// a 12-pitch cell of 6 points gives 10 across and still 12 high. Scripts shrink both to two
// thirds.
void set_font(Renderer& r, cairo_t* cr, const Look& look) {
  cairo_set_font_face(cr, r.faces[look.face]);
  const double size = look.script != 0 ? kScriptSize : 1;
  const double height = kColumnUnits / double(kUnitsPerPoint) / r.advance * size;
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, look.width / double(kUnitsPerPoint) / r.advance * size, height);
  cairo_set_font_matrix(cr, &m);
}

double x_pt(int32_t x) {
  return kLeftEdge + x / double(kUnitsPerPoint);
}
// Takes y as the top of the line and goes down to the baseline. Without attr it gives the normal
// baseline, which the underlines and the filler spaces use.
double baseline_pt(int32_t y, uint16_t attr = 0) {
  const double below = (attr & kAttrSuperscript) != 0 ? kSuperBaseline
                       : (attr & kAttrSubscript) != 0 ? kSubBaseline
                                                      : kBaseline;
  return y / double(kUnitsPerPoint) + below;
}

// Adds the text of a run to the SVG page's text layer: invisible, but there to be searched
// and selected, stretched over the run's cells.
void svg_text_run(Renderer& r, cairo_t* cr, int glyphs, int bytes, const Look& look) {
  double x = r.glyphs[0].x, y = r.glyphs[0].y;
  double width = r.glyphs[glyphs - 1].x - x + look.width / double(kUnitsPerPoint);
  double size = kColumnUnits / double(kUnitsPerPoint) / r.advance, zero = 0;
  // The text layer is put into the file outside cairo's own drawing, so the page's fit scale has
  // to be worked into its numbers here.
  cairo_user_to_device(cr, &x, &y);
  cairo_user_to_device_distance(cr, &width, &zero);
  // The call before wrote both of its arguments, so zero is cleared again before it serves as the
  // x distance.
  zero = 0;
  cairo_user_to_device_distance(cr, &zero, &size);
  char head[160];
  std::snprintf(head, sizeof head,
                "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" textLength=\"%.2f\" "
                "lengthAdjust=\"spacingAndGlyphs\">",
                x, y, size, width);
  r.svg_text += head;
  // The buffer has no terminating NUL, so the byte count bounds the loop. Bytes of multi-byte
  // UTF-8 characters are all 128 or above and can't be mistaken for the three markup characters.
  for (int i = 0; i < bytes; i++) {
    switch (r.utf8[i]) {
      case '&':
        r.svg_text += "&amp;";
        break;
      case '<':
        r.svg_text += "&lt;";
        break;
      case '>':
        r.svg_text += "&gt;";
        break;
      default:
        r.svg_text += r.utf8[i];
    }
  }
  r.svg_text += "</text>\n";
}

// Draws the glyphs gathered for a run, with their text when the surface keeps text.
void flush_run(Renderer& r, cairo_t* cr, int glyphs, int clusters, int bytes, const Look& look) {
  if (glyphs == 0) return;
  if (r.format == Format::kPdf) {
    cairo_show_text_glyphs(cr, r.utf8, bytes, r.glyphs, glyphs, r.clusters, clusters,
                           static_cast<cairo_text_cluster_flags_t>(0));
    return;
  }
  cairo_show_glyphs(cr, r.glyphs, glyphs);
  if (r.format == Format::kSvg) svg_text_run(r, cr, glyphs, bytes, look);
}

// Draws the text of a page sorted by place: one run for each stretch of a line in one look,
// each cell one cluster of all its strikes; blank columns inside a run are spaces.
void draw_text(Renderer& r, cairo_t* cr, const Page& page) {
  int glyphs = 0, clusters = 0, bytes = 0;
  Look run{};
  // No line has a negative y, so the first cell always starts a run.
  int32_t run_y = -1;
  int next_col = 0;  // the column after the run's last cell
  for (int i = 0; i < page.count;) {
    const Strike& s = page.strikes[i];
    int j = i;
    while (j < page.count && page.strikes[j].y == s.y && page.strikes[j].col == s.col) j++;
    CellLook cell = cell_look(&page.strikes[i], j - i);
    Look look = look_of(s);
    const int gap = s.y == run_y ? s.col - next_col : 0;
    // A run also ends when the cell lies behind the run's last column, or when the buffer might
    // overflow: each strike can take two glyphs because of double strike, and each blank column
    // takes one.
    if (s.y != run_y || !(look == run) || gap < 0 || glyphs + 2 * (j - i) + gap > kMaxRunGlyphs) {
      flush_run(r, cr, glyphs, clusters, bytes, run);
      glyphs = clusters = bytes = 0;
      run = look;
      run_y = s.y;
      set_font(r, cr, look);
    } else {
      // Blank columns between cells, each a space.
      uint32_t space = glyph_of(r, look.face, ' ');
      for (int k = 0; k < gap; k++) {
        // Spaces are placed backwards from the cell. With a gap of 2, cells 216 units wide and the
        // cell at x 1512, they fall at 1080 and 1296.
        r.glyphs[glyphs] = {space, x_pt(s.x - (gap - k) * look.width), baseline_pt(s.y)};
        r.utf8[bytes] = ' ';
        r.clusters[clusters++] = {1, 1};
        glyphs++;
        bytes++;
      }
    }
    int first = glyphs;
    for (int k = i; k < j; k++) {
      const Strike& t = page.strikes[k];
      if (!(look_of(t) == run)) continue;  // drawn by itself below
      const uint32_t g = glyph_of(r, run.face, t.cp);
      r.glyphs[glyphs++] = {g, x_pt(t.x), baseline_pt(t.y, t.attr)};
      if ((t.attr & kAttrDoubleStrike) != 0 && glyphs < kMaxRunGlyphs)
        r.glyphs[glyphs++] = {g, x_pt(t.x), baseline_pt(t.y + kSecondStrike, t.attr)};
    }
    // The first strike's character stands in when cell_look settles on none, so the cluster always
    // carries text. It has at least one glyph too, since the first strike has the run's look.
    int n = utf8_put(r.utf8 + bytes, cell.cp != 0 ? cell.cp : s.cp);
    if (cell.mark != 0) n += utf8_put(r.utf8 + bytes + n, cell.mark);
    bytes += n;
    r.clusters[clusters++] = {n, glyphs - first};
    next_col = s.col + 1;
    // Strikes of another look in the same cell: drawn where they fell, with no text.
    for (int k = i; k < j; k++) {
      const Strike& t = page.strikes[k];
      if (look_of(t) == run) continue;
      // What is gathered so far must be drawn before the font changes. Afterwards the run's font
      // is restored while run, run_y and next_col stay as they were, so the next cell can go on in
      // the same look with empty buffers.
      flush_run(r, cr, glyphs, clusters, bytes, run);
      glyphs = clusters = bytes = 0;
      set_font(r, cr, look_of(t));
      cairo_glyph_t g = {glyph_of(r, look_of(t).face, t.cp), x_pt(t.x), baseline_pt(t.y, t.attr)};
      cairo_show_glyphs(cr, &g, 1);
      set_font(r, cr, run);
    }
    i = j;
  }
  flush_run(r, cr, glyphs, clusters, bytes, run);
}

// The printer's own underline: a rule under each underlined cell, joined along a line.
void draw_underlines(cairo_t* cr, const Page& page) {
  bool any = false;
  for (int i = 0; i < page.count;) {
    const Strike& s = page.strikes[i];
    if ((s.attr & kAttrUnderline) == 0) {
      i++;
      continue;
    }
    int32_t end = s.x + s.width;
    int j = i + 1;
    while (j < page.count && page.strikes[j].y == s.y &&
           (page.strikes[j].attr & kAttrUnderline) != 0 && page.strikes[j].x <= end) {
      end = std::max(end, page.strikes[j].x + page.strikes[j].width);
      j++;
    }
    cairo_rectangle(cr, x_pt(s.x), baseline_pt(s.y) + kUnderlineBelow,
                    (end - s.x) / double(kUnitsPerPoint), kUnderlineWidth);
    any = true;
    i = j;
  }
  if (any) cairo_fill(cr);
}

// Dots are measured from the top of the form, so only x gets an offset. All rectangles go into one
// path and one fill; under cairo's default winding rule, overlapping dots stay black.
void draw_dots(cairo_t* cr, const Page& page) {
  if (page.dot_count == 0) return;
  for (int i = 0; i < page.dot_count; i++) {
    const Dot& d = page.dots[i];
    cairo_rectangle(cr, x_pt(d.x), d.y / double(kUnitsPerPoint), d.w / double(kUnitsPerPoint),
                    d.h / double(kUnitsPerPoint));
  }
  cairo_fill(cr);
}

// The scale that fits the page's print on its paper: 1, or less for a page wider or longer.
double fit_scale(const Page& page, PaperSize paper) {
  int32_t right = 0, bottom = page.length;
  for (int i = 0; i < page.count; i++) {
    const Strike& s = page.strikes[i];
    right = std::max(right, s.x + s.width);
    bottom = std::max(bottom, s.y + kLineUnits);
  }
  for (int i = 0; i < page.dot_count; i++) {
    const Dot& d = page.dots[i];
    right = std::max(right, d.x + d.w);
    bottom = std::max(bottom, d.y + d.h);
  }
  const double width = 2 * kLeftEdge + right / double(kUnitsPerPoint);
  const double height = bottom / double(kUnitsPerPoint);
  double s = 1;
  if (width > paper.width) s = std::min(s, paper.width / width);
  if (height > paper.height) s = std::min(s, paper.height / height);
  return s;
}

// Reorders the page's strikes in place, since text and underlines both depend on the order. The
// save and restore matter for a PDF, whose context lives on from page to page: without them each
// page's scale would multiply into the next.
void draw_page(Renderer& r, cairo_t* cr, Page& page, PaperSize paper) {
  page_sort_by_place(page);
  cairo_save(cr);
  double s = fit_scale(page, paper);
  cairo_scale(cr, s, s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  draw_text(r, cr, page);
  draw_underlines(cr, page);
  draw_dots(cr, page);
  cairo_restore(cr);
}

// Compares device and inode rather than names, so a link or another path to the input is
// recognised. An output that doesn't exist yet fails stat and counts as different.
bool same_as_input(const Renderer& r, const char* name) {
  struct stat st;
  return r.input_is_file && stat(name, &st) == 0 && st.st_dev == r.input_dev &&
         st.st_ino == r.input_ino;
}

// Opens the file of the page about to be written.
bool open_page_file(Renderer& r, int number) {
  if (r.exact_name) {
    std::snprintf(r.name, sizeof r.name, "%s", r.pattern);
  } else if (!page_file_name(r.pattern, number, r.name, sizeof r.name)) {
    r.err = ENAMETOOLONG;
    return false;
  }
  // Must come before fopen, because mode "wb" empties an existing file at once.
  if (same_as_input(r, r.name)) {
    r.same_file = true;
    return false;
  }
  r.out = std::fopen(r.name, "wb");
  if (r.out == nullptr) {
    r.err = errno;
    return false;
  }
  return true;
}

// Closes the file even after a failure. Buffered bytes may reach the disk only in fclose, so its
// result counts as a write error, but it doesn't replace an earlier one.
bool close_page_file(Renderer& r, bool ok) {
  if (std::fclose(r.out) != 0 && ok) {
    r.err = errno;
    ok = false;
  }
  r.out = nullptr;
  return ok;
}

}  // namespace

// Puts the number in place of the first %d, or before the extension when there is none: with 3,
// "out/p%d.png" gives "out/p3.png" and "out/page.png" gives "out/page-3.png". The pattern is never
// used as a format string, so other percent signs are copied as they are. Returns false when the
// name and its NUL don't fit in cap.
bool page_file_name(const char* pattern, int number, char* out, int cap) {
  char num[16];
  std::snprintf(num, sizeof num, "%d", number);
  const char* at = std::strstr(pattern, "%d");
  const size_t len = std::strlen(pattern);
  size_t head, tail_from;
  const char* insert = num;
  char dashed[20];
  if (at != nullptr) {
    head = static_cast<size_t>(at - pattern);
    tail_from = head + 2;
  } else {
    const char* slash = std::strrchr(pattern, '/');
    const char* dot = std::strrchr(pattern, '.');
    // A dot in a directory name, as in "out.d/page", or one right after the slash is no extension;
    // the number then goes at the end.
    head = dot != nullptr && (slash == nullptr || dot > slash + 1)
               ? static_cast<size_t>(dot - pattern)
               : len;
    tail_from = head;
    std::snprintf(dashed, sizeof dashed, "-%s", num);
    insert = dashed;
  }
  const size_t total = head + std::strlen(insert) + (len - tail_from);
  if (total + 1 > static_cast<size_t>(cap)) return false;
  std::memcpy(out, pattern, head);
  std::memcpy(out + head, insert, std::strlen(insert));
  std::memcpy(out + head + std::strlen(insert), pattern + tail_from, len - tail_from);
  out[total] = '\0';
  return true;
}

bool render_begin(Renderer& r) {
  // Has to precede the glyph_of call below, which would otherwise take stale slots for glyph
  // numbers.
  for (auto& face : r.glyph_cache) std::fill(std::begin(face), std::end(face), ~0u);
  for (int f = 0; f < kFaces; f++) {
    r.faces[f] = cairo_toy_font_face_create(
        kFamily, (f & 2) != 0 ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
        (f & 1) != 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t unit, identity;
    cairo_matrix_init_identity(&unit);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // At a font size of 1, hinted metrics would round the advance to a whole unit and spoil the
    // scaling in set_font.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    r.lookup[f] = cairo_scaled_font_create(r.faces[f], &unit, &identity, options);
    cairo_font_options_destroy(options);
  }
  cairo_text_extents_t te;
  cairo_glyph_t g = {glyph_of(r, 0, 'M'), 0, 0};
  cairo_scaled_font_glyph_extents(r.lookup[0], &g, 1, &te);
  // An advance near zero would blow up the division in set_font, so the value already in r.advance
  // is kept instead.
  if (te.x_advance > 0.1) r.advance = te.x_advance;
  if (r.format == Format::kPdf) {
    PaperSize p = paper_size(r.paper);
    r.pdf = cairo_pdf_surface_create_for_stream(write_file, &r, p.width, p.height);
    cairo_pdf_surface_set_metadata(r.pdf, CAIRO_PDF_METADATA_CREATOR, "morva-view");
    if (r.title != nullptr)
      cairo_pdf_surface_set_metadata(r.pdf, CAIRO_PDF_METADATA_TITLE, r.title);
    r.pdf_cr = cairo_create(r.pdf);
    // On failure the surface and context remain in r, and render_end releases them.
    if (cairo_surface_status(r.pdf) != CAIRO_STATUS_SUCCESS) {
      if (r.err == 0) r.err = EIO;
      return false;
    }
  }
  return true;
}

// Writes one page, sorting it on the way. For a PDF the context's status and r.err are both
// checked, as output may fail while earlier pages are being written. For PNG and SVG a page counts
// only once its file has been closed without error.
bool render_page(Renderer& r, Page& page) {
  const PaperSize paper = paper_size(r.paper);
  if (r.format == Format::kPdf) {
    draw_page(r, r.pdf_cr, page, paper);
    cairo_show_page(r.pdf_cr);
    r.pages++;
    return cairo_status(r.pdf_cr) == CAIRO_STATUS_SUCCESS && r.err == 0;
  }
  if (!open_page_file(r, page.number)) return false;
  bool ok;
  if (r.format == Format::kPng) {
    // Pixels per point. A4 at 100 dpi comes to 826.8 by 1169.3 and is rounded to 827 by 1169
    // pixels.
    const double k = r.dpi / 72.0;
    cairo_surface_t* img =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(paper.width * k + 0.5),
                                   static_cast<int>(paper.height * k + 0.5));
    cairo_t* cr = cairo_create(img);
    // A new RGB24 image is black, so the paper has to be painted before black text is drawn.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, k, k);
    draw_page(r, cr, page, paper);
    cairo_destroy(cr);
    ok = cairo_surface_write_to_png_stream(img, write_file, &r) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(img);
  } else {
    r.svg.clear();
    r.svg_text.clear();
    cairo_surface_t* svg =
        cairo_svg_surface_create_for_stream(write_file, &r, paper.width, paper.height);
    cairo_t* cr = cairo_create(svg);
    draw_page(r, cr, page, paper);
    cairo_destroy(cr);
    // Finishing makes cairo emit the rest of the document; until then r.svg may lack the closing
    // tag searched for below.
    cairo_surface_finish(svg);
    ok = cairo_surface_status(svg) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(svg);
    // The text layer goes last, over the drawing, so that a viewer selects it.
    const size_t end = r.svg.rfind("</svg>");
    if (ok && end != std::string::npos && !r.svg_text.empty())
      r.svg.insert(end,
                   "<g fill-opacity=\"0\" font-family=\"DejaVu Sans Mono\" "
                   "xml:space=\"preserve\">\n" +
                       r.svg_text + "</g>\n");
    // The first bytes of an SVG to reach the file: write_file only gathered them.
    if (ok && std::fwrite(r.svg.data(), 1, r.svg.size(), r.out) != r.svg.size()) {
      r.err = errno != 0 ? errno : EIO;
      ok = false;
    }
  }
  // Failures that cairo reports without an errno still need a cause for the caller.
  if (!ok && r.err == 0) r.err = EIO;
  ok = close_page_file(r, ok);
  if (ok) r.pages++;
  return ok;
}

bool render_end(Renderer& r) {
  bool ok = r.err == 0;
  if (r.pdf != nullptr) {
    if (r.pages == 0) cairo_show_page(r.pdf_cr);  // a PDF holds at least one page
    cairo_destroy(r.pdf_cr);
    cairo_surface_finish(r.pdf);
    // Finishing sends the PDF's last bytes through write_file, which can set r.err, so the result
    // is worked out anew.
    ok = cairo_surface_status(r.pdf) == CAIRO_STATUS_SUCCESS && r.err == 0;
    cairo_surface_destroy(r.pdf);
    r.pdf = nullptr;
    r.pdf_cr = nullptr;
  }
  for (int f = 0; f < kFaces; f++) {
    if (r.lookup[f] != nullptr) cairo_scaled_font_destroy(r.lookup[f]);
    if (r.faces[f] != nullptr) cairo_font_face_destroy(r.faces[f]);
    r.lookup[f] = nullptr;
    r.faces[f] = nullptr;
  }
  if (!ok && r.err == 0) r.err = EIO;
  return ok;
}

// Call only after render_end, when no cairo object is left. cairo goes first because its caches
// hold fontconfig objects, which must be released before FcFini.
void render_release_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace morva::view
