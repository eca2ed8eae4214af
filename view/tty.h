// Terminal rendering of printed pages: one text row per line, characters raised or lowered by
// half a line or more on rows of their own, and overstrikes, underlines and mark lines shown
// as bold, underlined and struck-through text (without colour: the character alone).
#pragma once

#include <cstdio>

#include "page.h"

namespace morva::view {

enum class ColorMode { kAuto, kAlways, kNever };

constexpr int kRuleCols = 72;  // width of the rule that opens each page [columns]

// Attributes are shown always, never, or (auto) when the output is a terminal and NO_COLOR is
// unset or empty.
bool color_wanted(ColorMode mode, const char* no_color, bool out_is_terminal);

// Writes a rule naming the page, then its rows down to the last one that holds a strike. The
// page's strikes are sorted and given their rows. Returns false when a write failed.
bool tty_page(std::FILE* out, Page& page, bool color);

// Appends the UTF-8 form of `cp` to `out` (room for 4 bytes); returns the bytes written.
int utf8_put(char* out, uint32_t cp);

}  // namespace morva::view
