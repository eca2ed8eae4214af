// A run for the page-layout tests: start values, one step per line, no FR or WH code, no
// page pause; helpers for code sequences in the pool and for the console's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_platform.h"

namespace morva::test {

class PageRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    morva::Run& run = r();
    run.out.steps = 1;
    run.out.fr_code = kNoCode;
    run.out.wh_code = kNoCode;
    run.par.pause = 0;
  }

  morva::Run& r() { return t.r(); }

  // Stores a code sequence (its count byte, then the bytes) in the pool; its reference.
  int16_t store_code(const std::string& bytes) {
    morva::Run& run = r();
    int16_t at = run.defs.next_free;
    run.defs.pool[at] = static_cast<unsigned char>(bytes.size());
    std::memcpy(run.defs.pool + at + 1, bytes.data(), bytes.size());
    run.defs.next_free = static_cast<int16_t>(at + 1 + bytes.size());
    return at;
  }

  // Steps per line 2, FR code ESC '3', WH code ESC '2'.
  void half_lines_with_codes() {
    r().out.steps = 2;
    r().out.fr_code = store_code(
        "\x1b"
        "3");
    r().out.wh_code = store_code(
        "\x1b"
        "2");
  }

  // Puts a text into the line image as it stands.
  void set_image(const char* text) {
    morva::Run& run = r();
    std::size_t n = std::strlen(text);
    std::memcpy(run.out.image, text, n + 1);
    run.out.image_len = static_cast<int16_t>(n);
  }

  // The title command line as the line buffer holds it.
  void title_command(void (*handler)(morva::Run&), const char* line) {
    std::strcpy(reinterpret_cast<char*>(r().in.line), line);
    handler(r());
  }

  TestRun t;
};

// n carriage return and line feed pairs as the console shows them (a LF is stored as CR LF).
inline std::string pairs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\r\r\n";
  return s;
}

}  // namespace morva::test
