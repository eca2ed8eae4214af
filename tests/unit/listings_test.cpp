// The listings of the name tables: headings, entries newest first, the separator line.
#include <gtest/gtest.h>

#include <string>

#include "defs_fixture.h"

namespace morva::test {
namespace {

using ListingsTest = DefsTest;

TEST_F(ListingsTest, EmptyTablesShowHeadingAndSeparator) {
  // The four listings append to one error stream, so the single comparison below also fixes that
  // an empty table adds nothing between its heading and its separator.
  list_strings(r());
  list_macros(r());
  list_registers(r());
  list_diversions(r());
  EXPECT_EQ(t.plat.err,
            "ENTRIES in substitution table:\n-----------\n"
            "The following macros have been defined:\n-----------\n"
            "REGISTERS and <values>:\n-----------\n"
            "Diversion files:\n-----------\n");
}

TEST_F(ListingsTest, StringsNewestFirst) {
  cmd(cmd_ds, ".DS /page/7/\n");
  cmd(cmd_ds, ".DS /empty//\n");
  add_prompted_string(r(), u("asked"), u("answer"));
  // A second definition of page does not replace the first: the listing shows <8> at the top and
  // still shows <7> at the bottom.
  cmd(cmd_ds, ".DS /page/8/\n");
  t.plat.err.clear();
  list_strings(r());
  EXPECT_EQ(t.plat.err,
            "ENTRIES in substitution table:\n"
            "U: <page> <8>\n"
            "U: <asked> <answer>\n"
            "U: <empty> <>\n"
            "U: <page> <7>\n"
            "-----------\n");
}

TEST_F(ListingsTest, MacrosWithTheirBodies) {
  add_macro("P", ".SP\n.TI 5\n");
  // An empty body leaves only the line end that follows each body, seen as a blank line after the
  // name.
  add_macro("E", "");
  add_macro("P", "$0 and $1\n");
  list_macros(r());
  EXPECT_EQ(t.plat.err,
            "The following macros have been defined:\n"
            "Macro name: P\n$0 and $1\n\n"
            "Macro name: E\n\n"
            "Macro name: P\n.SP\n.TI 5\n\n"
            "-----------\n");
}

TEST_F(ListingsTest, RegistersButNotThePageNumber) {
  cmd(cmd_rg, ".RG count 12\n");
  cmd(cmd_rg, ".RG # 40\n");
  cmd(cmd_rg, ".RG z\n");
  // A signed value is added to the register, 12 + 1 = 13, and count keeps its place below the
  // newer z.
  cmd(cmd_rg, ".RG count +1\n");
  list_registers(r());
  EXPECT_EQ(t.plat.err,
            "REGISTERS and <values>:\n"
            "z    <0>\n"
            "count    <13>\n"
            "-----------\n");
}

TEST_F(ListingsTest, DiversionsOpenAndClosedWithSignedCounts) {
  cmd(cmd_di, ".DI first\n");
  cmd(cmd_di, ".DI second.txt\n");
  // The counts are set directly, without diverting text; index 0 is the older entry, which is
  // listed last.
  r().defs.div[0].chars = 27;
  r().defs.div[0].lines = 3;
  r().defs.div[1].chars = -32000;  // past 32767: shown negative
  r().defs.div[1].lines = 1;
  // Closing changes only the state shown: the entry stays in the table and in its place.
  close_diversion_named(r(), "FIRST");
  t.plat.err.clear();
  list_diversions(r());
  EXPECT_EQ(t.plat.err,
            "Diversion files:\n"
            "SECOND.TXT: -32000 characters, 1 lines [open]\n"
            "FIRST: 27 characters, 3 lines [closed]\n"
            "-----------\n");
}

}  // namespace
}  // namespace morva::test
