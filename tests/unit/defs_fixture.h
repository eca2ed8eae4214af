// A run for the definition tests: command lines put into the line buffer, a source of input
// lines, macros stored straight into the pool, and the pushback buffer read back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "defs/defs.h"
#include "driver/fatal.h"
#include "fake_platform.h"

namespace morva::test {

inline const std::string kSorry = "\n Sorry this error is fatal.\n";

inline const unsigned char* u(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

class DefsTest : public ::testing::Test {
 protected:
  TestRun t;
  morva::Run& r() { return t.r(); }

  // Puts a line into the line buffer as the line reader would deliver it.
  void line(const std::string& s) {
    ASSERT_LE(s.size(), static_cast<std::size_t>(kLineBytes));
    std::memcpy(r().in.line, s.data(), s.size());
    r().in.line[s.size()] = 0;
  }
  // Runs a command on a line.
  void cmd(void (*handler)(morva::Run&), const std::string& s) {
    line(s);
    handler(r());
  }
  // Makes the text the current source file, read by the line reader.
  void source(const std::string& text) {
    t.plat.files["in.txt"] = text;
    ASSERT_TRUE(open_main(r(), "in.txt"));
  }
  // The NUL-terminated text stored at a pool position.
  std::string pool_text(int16_t pos) {
    EXPECT_GE(pos, 0);
    if (pos < 0) return "";
    return std::string(reinterpret_cast<const char*>(r().defs.pool + pos),
                       static_cast<std::size_t>(pool_text_length(r().defs, pos)));
  }
  // The characters waiting in the pushback buffer, in the order they will be read.
  std::string pushed() {
    std::string s;
    for (int i = r().in.npush - 1; i >= 0; --i) s += static_cast<char>(r().in.pushback[i]);
    return s;
  }
  // Stores a macro as ".DM" would, without reading its lines.
  void add_macro(const std::string& name, const std::string& body) {
    DefsState& d = r().defs;
    d.macros[d.nmacros++] = d.next_free;
    for (char c : name) d.pool[d.next_free++] = static_cast<unsigned char>(c);
    d.pool[d.next_free++] = 0;
    for (char c : body) d.pool[d.next_free++] = static_cast<unsigned char>(c);
    d.pool[d.next_free++] = 0;
  }
  // The file as written so far (what the platform holds).
  std::string file(const std::string& name) {
    auto it = t.plat.files.find(name);
    return it == t.plat.files.end() ? std::string("<none>") : it->second;
  }
};

}  // namespace morva::test
