// Characters of the printer: code pages decoded once, byte by byte, through iconv; the
// international sets as one table of the twelve code points they replace.
#include "charset.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>

namespace morva::view {

namespace {

// The iconv names a code page may go by, tried in turn.
int iconv_names(const char* name, char out[][kCodePageNameBytes + 16]) {
  int n = 0;
  if (std::strncmp(name, "8859-", 5) == 0) {
    std::snprintf(out[n++], kCodePageNameBytes + 16, "ISO-%s", name);
    return n;
  }
  for (const char* p = name; *p != '\0'; p++)
    if (*p < '0' || *p > '9') return 0;
  if (name[0] == '\0') return 0;
  std::snprintf(out[n++], kCodePageNameBytes + 16, "CP%s", name);
  std::snprintf(out[n++], kCodePageNameBytes + 16, "IBM%s", name);
  std::snprintf(out[n++], kCodePageNameBytes + 16, "WINDOWS-%s", name);
  return n;
}

// The character of one byte in the code page `cd` converts from, or 0.
uint32_t decode(iconv_t cd, unsigned char b) {
  char in[1] = {static_cast<char>(b)};
  unsigned char out[8] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t il = 1, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return 0;
  if (sizeof out - ol != 4) return 0;  // none, or more than one character
  uint32_t c = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
  if (c < 0xA0 && c >= 0x80) return 0;  // a C1 control
  if (c < 0x20 || c == 0x7F) return 0;
  return c;
}

}  // namespace

bool codepage_load(const char* name, CodePage& page) {
  if (std::strlen(name) >= sizeof page.name) return false;
  char names[3][kCodePageNameBytes + 16];
  int n = iconv_names(name, names);
  for (int i = 0; i < n; i++) {
    iconv_t cd = iconv_open("UTF-32LE", names[i]);
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    for (int b = 0; b < 256; b++) page.cp[b] = b >= 32 && b < 127 ? b : 0;
    for (int b = 128; b < 256; b++) page.cp[b] = decode(cd, static_cast<unsigned char>(b));
    iconv_close(cd);
    std::snprintf(page.name, sizeof page.name, "%s", name);
    return true;
  }
  return false;
}

const unsigned char kNationalPoints[kNationalCodePoints] = {'#', '$', '@', '[', '\\', ']',
                                                            '^', '`', '{', '|', '}',  '~'};

namespace {

// What each set puts at the twelve code points, in the order of kNationalPoints.
constexpr char32_t kNational[kNationalSets][kNationalCodePoints + 1] = {
    U"#$@[\\]^`{|}~",  // 0 USA
    U"#$à°ç§^`éùè¨",   // 1 France
    U"#$§ÄÖÜ^`äöüß",   // 2 Germany
    U"£$@[\\]^`{|}~",  // 3 United Kingdom
    U"#$@ÆØÅ^`æøå~",   // 4 Denmark I
    U"#¤ÉÄÖÅÜéäöåü",   // 5 Sweden
    U"#$@°\\é^ùàòèì",  // 6 Italy
    U"₧$@¡Ñ¿^`¨ñ}~",   // 7 Spain I
    U"#$@[¥]^`{|}~",   // 8 Japan (English)
    U"#¤ÉÆØÅÜéæøåü",   // 9 Norway
    U"#$ÉÆØÅÜéæøåü",   // 10 Denmark II
    U"#$á¡Ñ¿é`íñóú",   // 11 Spain II
    U"#$á¡Ñ¿éüíñóú",   // 12 Latin America
    U"#$@[₩]^`{|}~",   // 13 Korea
};

}  // namespace

uint32_t national_char(int set, unsigned char b) {
  if (set <= 0 || set >= kNationalSets) return b;
  for (int i = 0; i < kNationalCodePoints; i++)
    if (kNationalPoints[i] == b) return kNational[set][i];
  return b;
}

}  // namespace morva::view
