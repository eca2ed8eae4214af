// The glossary of special characters (option -G): one line per character with a translation,
// showing what to type and what it prints, put out through the normal text path.
#include <cstring>

#include "driver/run.h"
#include "output/output.h"

namespace morva {

namespace {

constexpr int kGlossaryLineBytes = 13;  // the glossary line: 12 bytes and a NUL
constexpr int kTypedAt = 0;             // the translate character as the user types it
constexpr int kCharAt = 1;              // the listed character, after it
constexpr int kOpenAt = 8;              // '<', under the '<' of the heading
constexpr int kOwnAt = 9;               // the glossary's own translate character
constexpr int kShownAt = 10;            // the listed character again: prints its translation
constexpr int kCloseAt = 11;            // '>'
constexpr int kFirstListed = 32;        // characters listed: 32..126 (127 never is)
constexpr int kLastListed = 126;
constexpr int16_t kPageEndSpace = 136;  // lines spaced after the glossary: ends the page

const unsigned char* u(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

}  // namespace

void print_glossary(Run& r) {
  put_nofill_line(r, u("GLOSSARY:"));
  put_nofill_line(r, u("USE     <GET>"));

  // While the glossary runs the translate character has bit 7 set: the typed pair at the
  // start of a line prints as itself, the pair after '<' prints the translation.
  int16_t typed = r.par.translate.v[0];
  unsigned char own = static_cast<unsigned char>((typed & 0xFF) | 0x80);
  r.par.translate.v[0] = own;

  unsigned char line[kGlossaryLineBytes];
  std::memset(line, ' ', sizeof line);
  line[kTypedAt] = static_cast<unsigned char>(typed);
  line[kOpenAt] = '<';
  line[kOwnAt] = own;
  line[kCloseAt] = '>';
  line[kGlossaryLineBytes - 1] = 0;
  for (int c = kFirstListed; c <= kLastListed; ++c) {
    if (lookup_translation(r, c) == kNoCode) continue;
    line[kCharAt] = line[kShownAt] = static_cast<unsigned char>(c);
    put_nofill_line(r, line);
  }

  r.par.translate.v[0] = typed;
  space(r, kPageEndSpace);
}

}  // namespace morva
