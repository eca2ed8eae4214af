// The driver's own pieces: the page-range option.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "platform/posix.h"

namespace morva {
namespace {

TEST(PageRange, Forms) {
  struct Case {
    const char* text;
    int16_t first_before, last_before, first, last;
  } cases[] = {
      {"5", 1, 30000, 5, 5},     {"5-9", 1, 30000, 5, 9}, {"5-", 1, 30000, 5, 30000},
      {"-9", 3, 30000, 3, 9},    {"", 4, 30000, 4, 4},    {"0-0", 2, 7, 2, 7},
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
