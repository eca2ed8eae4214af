// Characters of the printer: the code page that decodes bytes 128 to 255 (read from the
// system's character conversion, iconv), and the international sets that replace twelve
// ASCII code points.
#pragma once

#include <cstdint>

namespace morva::view {

constexpr int kCodePageNameBytes = 32;  // room for a code page's name, as in "8859-15"

// Each byte's character, a Unicode code point; 0 for a byte that is a control code (it takes
// no column). Bytes 0 to 127 are ASCII; bytes 128 to 255 come from the code page.
struct CodePage {
  char name[kCodePageNameBytes] = {};
  uint32_t cp[256] = {};
};

// Fills `page` for the code page named as on the command line: 437, 850, 858, 1252, 8859-1 or
// any other number or ISO 8859 part that iconv knows ("CP<n>", "IBM<n>", "WINDOWS-<n>",
// "ISO-8859-<n>"). A byte the code page maps to a C1 control (128 to 159) or to nothing is a
// control code. Returns false when iconv knows no such code page.
bool codepage_load(const char* name, CodePage& page);

constexpr int kNationalSets = 14;        // international sets of ESC R (0 to 13)
constexpr int kNationalCodePoints = 12;  // the code points each set replaces

// The twelve ASCII code points an international set replaces, in the order of the tables.
extern const unsigned char kNationalPoints[kNationalCodePoints];
// The character the set `set` puts at ASCII byte `b`, or `b` itself where the set keeps it.
uint32_t national_char(int set, unsigned char b);

}  // namespace morva::view
