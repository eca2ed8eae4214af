// The quick measurement of a word's width and extents, in plain ints: the steps that the
// measurers of words with escapes share. A word it answers for measures as strln3 measures it
// on page 1; anything it cannot answer for is left to strln3.
#pragma once

#include <algorithm>
#include <cstdint>

#include "driver/run.h"
#include "output/output.h"

namespace morva {

// The state of a quick measurement as strln3 keeps it, in plain ints: no word is long enough
// to take them past 16 bits. The plain bytes (33 to 127; '#' too, one column on page 1) add
// one column each and are counted by the caller.
struct QuickMeasure {
  static constexpr int kUnsaved = -255;  // a saved width that was never saved

  int width = 0;
  int max = 0;  // the largest width reached before a move backwards
  int level = 0, upper = 0, lower = 0;
  int paren = kUnsaved, bracket = kUnsaved, brace = kUnsaved;

  // An escape or a translation: `c` the control or the translate character (neither '#'),
  // `next` the byte after it; the plain bytes before it already counted. False when the
  // word is ill formed there, or strln3 must judge it.
  [[gnu::always_inline]] bool pair(const Run& r, unsigned char c, unsigned char next,
                                   unsigned char tc, unsigned char cc) {
    if (c != cc) {
      // A translated character counts as an ordinary byte.
      if (next < 33 || next > 127 || next == tc || next == cc) return false;
      ++width;
      return true;
    }
    if (next == tc) return false;
    return escape(r, next);
  }

  // The escape character `next` after the control character (not the translate character);
  // false when the word is ill formed there, or strln3 must judge it.
  [[gnu::always_inline]] bool escape(const Run& r, unsigned char next) {
    switch (next) {
      case '(':
        paren = width;
        return true;
      case '[':
        bracket = width;
        return true;
      case '{':
        brace = width;
        return true;
      case ')':
        max = std::max(max, width);
        width = paren;
        return true;
      case ']':
        max = std::max(max, width);
        width = bracket;
        return true;
      case '}':
        max = std::max(max, width);
        width = brace;
        return true;
      case '+':
        upper = std::min(upper, --level);
        return true;
      case '-':
        lower = std::max(lower, ++level);
        return true;
      case '7':
      case '8':
      case 'X':
      case 'x':
        return true;
      case 'H':
      case 'h':
        max = std::max(max, width);
        return --width >= 0;  // a backspace at column 0 (or below: strln3 judges)
      default:
        return lookup_control_code(r, next) != kNoCode;
    }
  }

  // The end of the word: when it is well formed, its measurement is left as strln3 leaves
  // it (the word extents), and in e.
  [[gnu::always_inline]] bool finish(Run& r, Extent& e) const {
    if (level != 0 || width < max) return false;
    r.out.word_upper = static_cast<int16_t>(upper);
    r.out.word_lower = static_cast<int16_t>(lower);
    e = Extent{static_cast<int16_t>(width), static_cast<int16_t>(upper),
               static_cast<int16_t>(lower)};
    return true;
  }
};

}  // namespace morva
