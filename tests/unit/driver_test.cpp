// The driver's own pieces: the page-range option.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "platform/posix.h"

namespace morva {
namespace {

TEST(PageRange, Forms) {
  struct Case {
    const char* text;
    int16_t first_before, last_before, first, last;
  } cases[] = {
      {"5", 1, 30000, 5, 5},       {"5-9", 1, 30000, 5, 9},
      {"5-", 1, 30000, 5, 30000},  {"-9", 3, 30000, 3, 9},
      {"", 4, 30000, 4, 4},        {"0-0", 2, 7, 2, 7},
      {"12x-3", 1, 30000, 12, 12}, {"70000", 1, 30000, 4464, 4464},
  };
  PosixPlatform p;
  for (const Case& c : cases) {
    auto r = std::make_unique<morva::Run>(p);
    r->page.first_print = c.first_before;
    r->page.last_print = c.last_before;
    page_range_option(*r, c.text);
    EXPECT_EQ(r->page.first_print, c.first) << c.text;
    EXPECT_EQ(r->page.last_print, c.last) << c.text;
  }
}

}  // namespace
}  // namespace morva

namespace morva {
namespace {

// Whole runs on the fake platform: the exit status of a normal run and the precedence of the
// statuses (the later in the list 0, 2, 255, .AB, 1 wins).
TEST(ExitStatus, OfWholeRuns) {
  struct Case {
    const char* doc;
    bool fail_close;
    const char* second_file;  // a second argument, missing unless it is "IN"
    int status;
  } cases[] = {
      {"text\n", false, "IN", 0},
      {"text\n", false, "MISSING", 2},
      {".SO MISSING\n", false, "IN", 2},
      {".DI bad\n.ED\n", true, "IN", 255},       // a diversion's bad close loses output
      {".DI bad\n.ED\n", true, "MISSING", 255},  // 255 wins over 2
      {".SO MISSING\n.AB 3\n", false, "IN", 3},  // .AB wins over 2
      {".SO MISSING\n.SO A\n", false, "IN", 1},  // a fatal error wins over 2
  };
  for (const Case& c : cases) {
    test::FakePlatform p;
    p.files["IN"] = c.doc;
    p.files["A"] = ".SO A\n";  // nests without end: too many files open
    p.fail_close = c.fail_close;
    const char* args[] = {"morva", "IN", c.second_file, nullptr};
    EXPECT_EQ(run_program(p, 3, const_cast<char**>(args)), c.status) << c.doc;
  }
}

}  // namespace
}  // namespace morva
