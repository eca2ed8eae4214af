// Diversions: declaring and reopening, the copy of input lines with its counts, closing with
// its messages and end mark, a failed close, and the fatal errors of files and table.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "defs_fixture.h"
#include "driver/driver.h"

namespace morva::test {
namespace {

using DiversionTest = DefsTest;
using DefsWithInput = DefsTest;  // needs the line reader

// A platform on which some files cannot be created.
class NoCreatePlatform : public FakePlatform {
 public:
  std::set<std::string> refuse;
  int open_write(const char* name) override {
    if (refuse.count(name)) return -1;
    return FakePlatform::open_write(name);
  }
};

TEST_F(DiversionTest, NameIsUpperCasedAndFileCreated) {
  cmd(cmd_di, ".DI out.txt ignored\n");
  ASSERT_EQ(r().defs.ndiversions, 1);
  EXPECT_EQ(pool_text(r().defs.diversions[0]), "OUT.TXT");
  EXPECT_TRUE(r().defs.div[0].open);
  EXPECT_EQ(file("OUT.TXT"), "");
  EXPECT_EQ(t.plat.files.count("out.txt"), 0u);
  EXPECT_EQ(t.plat.err, "");
  EXPECT_EQ(r().defs.lock, 0);
}

TEST_F(DiversionTest, NoNameMeansJunk) {
  cmd(cmd_di, ".DI   \n");
  EXPECT_EQ(t.plat.err, "DIVERSION has no name, JUNK.$$$ assumed\n");
  EXPECT_EQ(file("JUNK.$$$"), "");
  EXPECT_EQ(pool_text(r().defs.diversions[0]), "JUNK.$$$");
}

TEST_F(DiversionTest, CloseWritesEndMarkAndMessage) {
  cmd(cmd_di, ".DI a\n");
  cmd(cmd_di, ".DI b\n");
  close_diversion_named(r(), "a");  // names are compared exactly: "A" is not "a"
  EXPECT_EQ(t.plat.err, "");
  close_diversion_named(r(), "A");
  EXPECT_EQ(t.plat.err, "closing A [O.K.]\n");
  EXPECT_EQ(file("A"), "\x1a");
  EXPECT_FALSE(r().defs.div[0].open);
  close_diversion_named(r(), "A");  // already closed: nothing
  close_all_diversions(r());
  EXPECT_EQ(t.plat.err, "closing A [O.K.]\nclosing B [O.K.]\n");
  close_all_diversions(r());
  EXPECT_EQ(t.plat.err, "closing A [O.K.]\nclosing B [O.K.]\n");
}

TEST_F(DiversionTest, CloseAllNewestFirst) {
  for (const char* l : {".DI one\n", ".DI two\n", ".DI three\n"}) cmd(cmd_di, l);
  close_all_diversions(r());
  EXPECT_EQ(t.plat.err, "closing THREE [O.K.]\nclosing TWO [O.K.]\nclosing ONE [O.K.]\n");
}

TEST_F(DiversionTest, ReopenAfterCloseRewrites) {
  cmd(cmd_di, ".DI d\n");
  r().defs.div[0].chars = 12;
  r().defs.div[0].lines = 2;
  close_all_diversions(r());
  t.plat.err.clear();
  cmd(cmd_di, ".DI D\n");
  EXPECT_EQ(t.plat.err, "\a <D> rewritten for .DI\n");
  EXPECT_EQ(file("D"), "");  // emptied
  EXPECT_TRUE(r().defs.div[0].open);
  EXPECT_EQ(r().defs.ndiversions, 1);
  EXPECT_EQ(r().defs.div[0].chars, 12);  // the counts go on
  EXPECT_EQ(r().defs.div[0].lines, 2);
  t.plat.err.clear();
  cmd(cmd_di, ".DI d\n");  // open: appends, no message
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(DiversionTest, FailedCloseCountsAsClosed) {
  cmd(cmd_di, ".DI bad\n");
  t.plat.fail_close = true;
  close_all_diversions(r());
  EXPECT_EQ(t.plat.err, "closing BAD ****bad close****\n");
  EXPECT_FALSE(r().defs.div[0].open);
  close_all_diversions(r());  // never closed again
  drop_diversions(r());
  EXPECT_EQ(t.plat.err, "closing BAD ****bad close****\n");
  t.plat.fail_close = false;
  t.plat.err.clear();
  cmd(cmd_di, ".DI bad\n");  // written afresh
  EXPECT_EQ(t.plat.err, "\a <BAD> rewritten for .DI\n");
  EXPECT_EQ(file("BAD"), "");
}

TEST_F(DiversionTest, FailedWriteShowsAtTheClose) {
  cmd(cmd_di, ".DI w\n");
  t.plat.fail_writes = true;
  close_all_diversions(r());
  EXPECT_EQ(t.plat.err, "closing W ****bad close****\n");
}

TEST_F(DiversionTest, FileThatCannotBeCreatedIsFatal11) {
  NoCreatePlatform p;
  p.refuse.insert("NEW");
  auto run = std::make_unique<morva::Run>(p);
  startup_reset(*run);
  std::strcpy(reinterpret_cast<char*>(run->in.line), ".DI new\n");
  EXPECT_THROW(cmd_di(*run), morva::RunEnd);
  EXPECT_EQ(p.err, "Can't create diversion file NEW.\n" + kSorry);
}

TEST_F(DiversionTest, FileThatCannotBeRewrittenIsFatal10) {
  NoCreatePlatform p;
  auto run = std::make_unique<morva::Run>(p);
  startup_reset(*run);
  std::strcpy(reinterpret_cast<char*>(run->in.line), ".DI old\n");
  cmd_di(*run);
  close_all_diversions(*run);
  p.err.clear();
  p.refuse.insert("OLD");
  std::strcpy(reinterpret_cast<char*>(run->in.line), ".DI old\n");
  EXPECT_THROW(cmd_di(*run), morva::RunEnd);
  EXPECT_EQ(p.err, "\a <OLD> OLD diversion file cannot be rewritten\n" + kSorry);
}

TEST_F(DefsWithInput, DiversionTwoGroupsInOneFile) {
  // The test stands in for the source loop, which hands the second ".DI" to the command.
  source("first\n.SP 2\n.ed\nbetween\nsecond\n.ED\nafter\n");
  cmd(cmd_di, ".DI out\n");
  ASSERT_TRUE(read_line(r()));
  EXPECT_STREQ(cs(r().in.line), "between\n");
  cmd(cmd_di, ".DI out\n");
  ASSERT_TRUE(read_line(r()));
  EXPECT_STREQ(cs(r().in.line), "after\n");
  const Diversion& v = r().defs.div[0];
  EXPECT_EQ(v.lines, 3);
  EXPECT_EQ(v.chars, 6 + 1 + 6 + 1 + 7 + 1);
  close_all_diversions(r());
  // Both groups, each line in the DOS convention, and one end mark.
  EXPECT_EQ(file("OUT"), "first\r\n.SP 2\r\nsecond\r\n\x1a");
}

TEST_F(DefsWithInput, DiversionCommandsAreCopiedMacrosExpanded) {
  add_macro("M", "from macro $0\n.ED\nleft over\n");
  source(".TI 5\n.DI other\n.M arg\nnot copied\n");
  cmd(cmd_di, ".DI x\n");
  // ".ED" from the macro's body ends the copy; the rest of the body is read next.
  ASSERT_TRUE(read_line(r()));
  EXPECT_STREQ(cs(r().in.line), "left over\n");
  EXPECT_EQ(r().defs.ndiversions, 1);
  close_all_diversions(r());
  EXPECT_EQ(file("X"), ".TI 5\r\n.DI other\r\nfrom macro arg\r\n\x1a");
}

TEST_F(DefsWithInput, DiversionEndOfSourceLeavesItOpen) {
  source("a line\nlast without LF");
  cmd(cmd_di, ".DI open\n");
  EXPECT_TRUE(r().defs.div[0].open);
  EXPECT_EQ(r().defs.div[0].lines, 2);
  EXPECT_EQ(r().defs.div[0].chars, 7 + 1 + 15 + 1);
  flush_diversions(r());  // what a read would find, without the end mark
  EXPECT_EQ(file("OPEN"), "a line\r\nlast without LF");
  EXPECT_TRUE(r().defs.div[0].open);
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(DefsWithInput, DiversionCountsWrapAt16Bits) {
  source("abc\n");
  cmd(cmd_di, ".DI n\n");
  Diversion& v = r().defs.div[0];
  v.chars = 32765;
  v.lines = 32767;
  close_main(r());
  source("abc\n");
  cmd(cmd_di, ".DI n\n");
  EXPECT_EQ(v.chars, -32766);  // 32765 + 5
  EXPECT_EQ(v.lines, -32768);
}

TEST_F(DefsWithInput, DiversionDroppedWithoutEndMarkOrMessage) {
  source("kept\n");
  cmd(cmd_di, ".DI d\n");
  drop_diversions(r());
  EXPECT_EQ(file("D"), "kept\r\n");
  EXPECT_EQ(t.plat.err, "");
  EXPECT_FALSE(r().defs.div[0].open);
}

}  // namespace
}  // namespace morva::test
