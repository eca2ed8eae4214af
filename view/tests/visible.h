// Bytes shown for a person: control bytes and bytes above 126 as <xx>; a LF is shown as <0a>
// and also ends the shown line. Shared by the viewer's unit tests and its case runner.
#pragma once

#include <cstdio>
#include <string>

namespace morva::view::test {

inline std::string visible(const std::string& s) {
  std::string v;
  for (unsigned char c : s) {
    if (c == '\n') {
      v += "<0a>\n";
    } else if (c < 32 || c > 126) {
      char b[8];
      std::snprintf(b, sizeof b, "<%02x>", c);
      v += b;
    } else {
      v += static_cast<char>(c);
    }
  }
  return v;
}

}  // namespace morva::view::test
