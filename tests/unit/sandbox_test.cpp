// The sandbox platform keeps every name inside its folder.
#include "platform/sandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace morva {
namespace {

// Opens hostile names for writing in a fresh temporary folder, then checks where the files landed:
// "../../escape" must become plain "escape" directly under the root.
TEST(Sandbox, NamesStayInsideTheFolder) {
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/morva-sandbox-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  SandboxPlatform p(root);
  const char* names[] = {"../../escape", "/../escape2", "./../", "/"};
  for (const char* name : names) {
    int fd = p.open_write(name);
    ASSERT_GE(fd, 0) << name;
    p.close_file(fd);
  }
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(root + "/escape"));
  EXPECT_TRUE(fs::exists(root + "/escape2"));
  EXPECT_TRUE(fs::exists(root + "/_"));  // a name of no parts
  EXPECT_FALSE(fs::exists(fs::path(root).parent_path() / "escape"));
  fs::remove_all(root);
}

TEST(Sandbox, ReadsUnderAnotherCase) {
  char tmpl[] = "/tmp/morva-sandbox-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  SandboxPlatform p(root, "typed\r\nmore");
  int fd = p.open_write("chapter.txt");
  p.close_file(fd);
  // The file was created in lower case, so this open succeeds only if case is ignored.
  fd = p.open_read("CHAPTER.TXT");
  EXPECT_GE(fd, 0);
  if (fd >= 0) p.close_file(fd);
  unsigned char buf[16];
  bool complete;
  // The 5 counts "typed" without its CR LF.
  EXPECT_EQ(p.read_line(buf, 16, &complete), 5);
  EXPECT_TRUE(complete);
  // A limit of 2 cuts "more" after "mo"; the rest stays queued, so read_key gets 'r'.
  EXPECT_EQ(p.read_line(buf, 2, &complete), 2);
  EXPECT_FALSE(complete);
  EXPECT_EQ(p.read_key(), 'r');
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace morva
