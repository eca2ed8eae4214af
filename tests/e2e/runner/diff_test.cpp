// Unit tests of how failing outputs are shown: visible control bytes and unified diffs of lines.
#include "diff.h"

#include <gtest/gtest.h>

namespace {

TEST(Visible, ControlBytesAndHighBytesAreTags) {
  EXPECT_EQ(e2e::visible("ab <c>~"), "ab <c>~");
  EXPECT_EQ(e2e::visible("\r\n\f\a\x1a\x1b"), "<CR><LF><FF><BEL><^Z><ESC>");
  EXPECT_EQ(e2e::visible(std::string("\0\x01\t\x1f\x7f\x80\xff", 7)),
            "<NUL><x01><x09><x1F><x7F><x80><xFF>");
}

TEST(SplitLines, EachLineKeepsItsLf) {
  EXPECT_EQ(e2e::split_lines(""), std::vector<std::string>{});
  EXPECT_EQ(e2e::split_lines("a\n\nb"), (std::vector<std::string>{"a\n", "\n", "b"}));
  EXPECT_EQ(e2e::split_lines("\r\n"), (std::vector<std::string>{"\r\n"}));
}

std::string diff(const std::string& a, const std::string& b) {
  return e2e::unified_diff(a, b, "expected", "actual");
}

TEST(UnifiedDiff, EqualBytesGiveNothing) {
  EXPECT_EQ(diff("", ""), "");
  EXPECT_EQ(diff("a\nb\n", "a\nb\n"), "");
}

TEST(UnifiedDiff, OneChangedLineWithContext) {
  EXPECT_EQ(diff("1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nFIVE\n6\n7\n8\n9\n"),
            "--- expected\n+++ actual\n"
            "@@ -2,7 +2,7 @@\n"
            " 2<LF>\n 3<LF>\n 4<LF>\n-5<LF>\n+FIVE<LF>\n 6<LF>\n 7<LF>\n 8<LF>\n");
}

TEST(UnifiedDiff, LineEndsAreVisible) {
  // A missing last LF and a CR LF for a LF show on the lines themselves.
  EXPECT_EQ(diff("a\nb\n", "a\nb"),
            "--- expected\n+++ actual\n@@ -1,2 +1,2 @@\n a<LF>\n-b<LF>\n+b\n");
  EXPECT_EQ(diff("x\n", "x\r\n"),
            "--- expected\n+++ actual\n@@ -1,1 +1,1 @@\n-x<LF>\n+x<CR><LF>\n");
}

TEST(UnifiedDiff, EmptySidesAndInsertions) {
  EXPECT_EQ(diff("", "new\n"), "--- expected\n+++ actual\n@@ -0,0 +1,1 @@\n+new<LF>\n");
  EXPECT_EQ(diff("old\n", ""), "--- expected\n+++ actual\n@@ -1,1 +0,0 @@\n-old<LF>\n");
  EXPECT_EQ(diff("a\nb\n", "a\nnew\nb\n"),
            "--- expected\n+++ actual\n@@ -1,2 +1,3 @@\n a<LF>\n+new<LF>\n b<LF>\n");
}

std::string numbered(int from, int to, int changed = -1) {
  std::string s;
  for (int i = from; i <= to; ++i) s += (i == changed ? "X" : std::to_string(i)) + "\n";
  return s;
}

TEST(UnifiedDiff, FarChangesMakeTwoHunksNearOnesOne) {
  std::string a = numbered(1, 30);
  std::string far = a;
  far.replace(far.find("3\n"), 2, "c\n");
  far.replace(far.find("25\n"), 3, "y\n");
  EXPECT_EQ(diff(a, far),
            "--- expected\n+++ actual\n"
            "@@ -1,6 +1,6 @@\n 1<LF>\n 2<LF>\n-3<LF>\n+c<LF>\n 4<LF>\n 5<LF>\n 6<LF>\n"
            "@@ -22,7 +22,7 @@\n 22<LF>\n 23<LF>\n 24<LF>\n-25<LF>\n+y<LF>\n 26<LF>\n 27<LF>\n"
            " 28<LF>\n");
  // Six unchanged lines between two changes still make one hunk.
  std::string near = numbered(1, 30, 10);
  near.replace(near.find("17\n"), 3, "Y\n");
  EXPECT_EQ(diff(a, near),
            "--- expected\n+++ actual\n@@ -7,14 +7,14 @@\n 7<LF>\n 8<LF>\n 9<LF>\n-10<LF>\n"
            "+X<LF>\n 11<LF>\n 12<LF>\n 13<LF>\n 14<LF>\n 15<LF>\n 16<LF>\n-17<LF>\n+Y<LF>\n"
            " 18<LF>\n 19<LF>\n 20<LF>\n");
}

TEST(UnifiedDiff, HugeDifferencesAreShownAndCut) {
  // Far more changes than the alignment searches: the common ends stay context, the rest is
  // removed and added, and the printout stops at its limit.
  std::string a = "same\n", b = "same\n";
  for (int i = 0; i < 3000; ++i) {
    a += "a" + std::to_string(i) + "\n";
    b += "b" + std::to_string(i) + "\n";
  }
  std::string d = diff(a, b);
  EXPECT_EQ(d.rfind("--- expected\n+++ actual\n@@ -1,3001 +1,3001 @@\n same<LF>\n-a0<LF>\n", 0),
            0u);
  EXPECT_NE(d.find("\n... (diff cut after 400 lines)\n"), std::string::npos);
  EXPECT_EQ(d.find("+b0"), std::string::npos);  // cut before the additions
}

}  // namespace
