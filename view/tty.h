// Terminal rendering of printed pages: one text row per line, raised and lowered characters on
// rows of their own, and overstrikes, underlines and mark lines shown as bold, underlined and
// struck-through text (or, without colour, the character struck first in each cell).
#pragma once

#include <cstdio>

#include "page.h"

namespace morva::view {

enum class ColorMode { kAuto, kAlways, kNever };

constexpr int kRuleCols = 72;             // width of the rule that opens each page [columns]
constexpr char kCodeMark[] = "\xc2\xa4";  // shown where only printer codes stand (U+00A4, UTF-8)

// Attributes are shown always, never, or (auto) when the output is a terminal and NO_COLOR is
// unset or empty.
bool color_wanted(ColorMode mode, const char* no_color, bool out_is_terminal);

// Writes a rule naming the page, then its rows: every whole line down to the last one that
// holds a strike, and each fractional row that holds one. Returns false when a write failed.
bool tty_page(std::FILE* out, const Page& page, int steps, bool color);

}  // namespace morva::view
