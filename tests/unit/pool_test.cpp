// The definition pool: lookup newest first, field copy, the lock, the table capacities and
// the pool limit, which no definition ever writes past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "defs_fixture.h"

namespace morva::test {
namespace {

using PoolTest = DefsTest;

TEST_F(PoolTest, LookupFindsNewestExactName) {
  DefsState& d = r().defs;
  d.last_found = 7;
  EXPECT_EQ(lookup(r(), u("a"), d.macros, d.nmacros, d.macro_index), kNone);
  EXPECT_EQ(d.last_found, -1);

  add_macro("a", "old");
  add_macro("ab", "other");
  add_macro("a", "new");
  add_macro("A", "upper");
  int16_t body = lookup(r(), u("a"), d.macros, d.nmacros, d.macro_index);
  EXPECT_EQ(pool_text(body), "new");
  EXPECT_EQ(d.last_found, 2);
  EXPECT_EQ(pool_text(lookup(r(), u("A"), d.macros, d.nmacros, d.macro_index)), "upper");
  EXPECT_EQ(pool_text(lookup(r(), u("ab"), d.macros, d.nmacros, d.macro_index)), "other");
  EXPECT_EQ(lookup(r(), u("b"), d.macros, d.nmacros, d.macro_index), kNone);
  EXPECT_EQ(lookup(r(), u("abc"), d.macros, d.nmacros, d.macro_index), kNone);
  EXPECT_EQ(lookup(r(), u(""), d.macros, d.nmacros, d.macro_index), kNone);
  EXPECT_EQ(d.last_found, -1);
  // Only the entries counted are searched: the newer "a" is out of reach with a count of 2.
  EXPECT_EQ(pool_text(lookup(r(), u("a"), d.macros, 2, d.macro_index)), "old");
}

// The linear search the index must agree with: the newest entry of exactly that name.
int16_t linear_lookup(const DefsState& d, const unsigned char* name, const int16_t* table,
                      int count, int16_t* found) {
  *found = -1;
  for (int i = count - 1; i >= 0; --i) {
    int p = table[i];
    const unsigned char* q = name;
    while (p < kPoolBytes && d.pool[p] == *q && *q != 0) ++p, ++q;
    if (p < kPoolBytes && d.pool[p] == 0 && *q == 0) {
      *found = static_cast<int16_t>(i);
      return static_cast<int16_t>(p + 1);
    }
  }
  return kNone;
}

// Tables of many names, with repeats, the empty name, prefixes and names differing only in
// case, grown between lookups: the index finds what the linear search finds, and so does a
// second run in the same state after a reset.
TEST_F(PoolTest, IndexedLookupAgreesWithLinearSearch) {
  const char* stems[] = {"",
                         "a",
                         "A",
                         "ab",
                         "abc",
                         "aXc",
                         "b",
                         "#",
                         "sec1",
                         "SEC1",
                         "x y",
                         "fig12",
                         "abcdefgh",
                         "abcdefgi",
                         "abcdXfgh",
                         "abcdefghi",
                         "abcdefghijklmnop",
                         "abcdefghijklmnoq",
                         "abcdefgXijklmnop",
                         "abcdefghijklmnopq",
                         "abcdefghXjklmnopq",
                         "abcdefghijklmnopqrstuvwxyz0123456",
                         "abcdefghijklmnopqXstuvwxyz0123456"};
  std::vector<std::string> names;
  for (const char* s : stems) names.push_back(s);
  for (int i = 0; i < 300; ++i) names.push_back("n" + std::to_string(i % 97) + (i % 3 ? "" : "z"));
  for (int pass = 0; pass < 2; ++pass) {
    DefsState& d = r().defs;
    defs_reset(d);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int n = 0; n < kMaxMacros; ++n) {
      add_macro(names[next() % names.size()], "body" + std::to_string(n));
      for (int probe = 0; probe < 4; ++probe) {
        const std::string& q = names[next() % names.size()];
        int16_t want_found;
        int16_t want = linear_lookup(d, u(q.c_str()), d.macros, d.nmacros, &want_found);
        ASSERT_EQ(lookup(r(), u(q.c_str()), d.macros, d.nmacros, d.macro_index), want) << q;
        ASSERT_EQ(d.last_found, want_found) << q;
      }
    }
    // A smaller count reaches only the older entries, and the full count all of them again.
    for (int count : {3, kMaxMacros / 2, 0, kMaxMacros}) {
      for (const std::string& q : names) {
        int16_t want_found;
        int16_t want = linear_lookup(d, u(q.c_str()), d.macros, count, &want_found);
        ASSERT_EQ(lookup(r(), u(q.c_str()), d.macros, static_cast<int16_t>(count), d.macro_index),
                  want)
            << q << " of " << count;
        ASSERT_EQ(d.last_found, want_found);
      }
    }
  }
}

// The short-run helpers of names and values read and write exactly their n bytes (the runs
// end their heap blocks, so the address sanitizer sees a byte beyond), and agree with memcmp
// and memcpy; a name's hash and first chunk depend on its bytes alone, however they are read.
TEST(ShortRuns, ExactBytesOfEveryLength) {
  for (int n = 0; n <= 40; ++n) {
    std::vector<unsigned char> a(static_cast<std::size_t>(n) + 1), b(a.size());
    for (int i = 0; i < n; ++i) a[i] = b[i] = static_cast<unsigned char>('a' + i % 26);
    auto a_end = std::make_unique<unsigned char[]>(static_cast<std::size_t>(n));
    auto b_end = std::make_unique<unsigned char[]>(static_cast<std::size_t>(n));
    std::memcpy(a_end.get(), a.data(), static_cast<std::size_t>(n));
    std::memcpy(b_end.get(), b.data(), static_cast<std::size_t>(n));
    EXPECT_TRUE(bytes8::same_short(a_end.get(), b_end.get(), n)) << n;
    const NameRef ref = name_ref(a_end.get(), n);
    EXPECT_EQ(ref.hash, name_ref(b.data(), n).hash) << n;
    EXPECT_EQ(ref.first, name_chunk(b.data(), n < 8 ? n : 8)) << n;
    if (n >= 1 && n <= 16) {
      // The same from a name with bytes after it.
      std::vector<unsigned char> padded(a);
      padded.resize(32, 'z');
      const NameRef p = name_ref_padded(padded.data(), n);
      EXPECT_EQ(p.hash, ref.hash) << n;
      EXPECT_EQ(p.first, ref.first) << n;
    }
    for (int i = 0; i < n; ++i) {
      b_end[i] ^= 1;
      EXPECT_FALSE(bytes8::same_short(a_end.get(), b_end.get(), n)) << n << " at " << i;
      b_end[i] ^= 1;
    }
    auto out = std::make_unique<unsigned char[]>(static_cast<std::size_t>(n));
    bytes8::copy_short(out.get(), a_end.get(), n);
    EXPECT_EQ(std::memcmp(out.get(), a.data(), static_cast<std::size_t>(n)), 0) << n;
  }
}

// Names of a family that differ in one or two bytes anywhere (numbered sections, chapters)
// spread over the chains: none gets more than a few of 256 such names.
TEST(ShortRuns, NamesThatDifferInOneByteSpreadOverTheChains) {
  for (int at : {0, 3, 6, 7, 8, 14, 15, 16, 20}) {
    for (int len : {at + 1, at + 2, 24}) {
      int chain[kNameBuckets] = {};
      int longest = 0;
      for (int v = 0; v < 256; ++v) {
        std::string name(static_cast<std::size_t>(len), 'c');
        name[static_cast<std::size_t>(at)] = static_cast<char>(33 + v % 94);
        if (at + 1 < len) name[static_cast<std::size_t>(at) + 1] = static_cast<char>(33 + v / 94);
        const int b = name_bucket(name_ref(u(name.c_str()), len).hash);
        longest = std::max(longest, ++chain[b]);
      }
      EXPECT_LE(longest, 6) << "byte " << at << " of " << len;
    }
  }
}

TEST(FieldCopy, Fields) {
  struct Case {
    const char* source;
    char delim;
    std::vector<std::string> fields;  // successive copies
    std::string rest;                 // what stands under the source cursor afterwards
  } cases[] = {
      {"a/b/c\n", '/', {"a", "b", "c", ""}, "\n"},
      {"/x/", '/', {"", "x", ""}, ""},          // the delimiter first: an empty field, consumed
      {"ab\ncd", '/', {"ab", "", ""}, "\ncd"},  // a LF is never consumed
      {"one two\n", 0, {"one two", ""}, "\n"},  // NUL delimiter: to the end of the line
      {"xyx", 'x', {"", "y", ""}, ""},
      {"", '/', {""}, ""},
  };
  for (const Case& c : cases) {
    const unsigned char* src = u(c.source);
    for (const std::string& want : c.fields) {
      unsigned char out[32];
      std::memset(out, '#', sizeof out);
      unsigned char* dst = out;
      field_copy(src, dst, static_cast<unsigned char>(c.delim));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), want) << c.source;
      EXPECT_EQ(dst - out, static_cast<long>(want.size() + 1)) << c.source;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(src)), c.rest) << c.source;
  }
}

TEST_F(PoolTest, LockTakenTwiceIsFatal) {
  take_lock(r());
  EXPECT_THROW(take_lock(r()), morva::RunEnd);
  EXPECT_EQ(t.plat.err,
            "ILLEGAL double access of TRTBL\nSimultaneous creation of two definitions not "
            "possible\n" +
                kSorry);
}

TEST_F(PoolTest, LockReleasedCanBeTakenAgain) {
  take_lock(r());
  release_lock(r());
  take_lock(r());
  EXPECT_EQ(t.plat.err, "");
}

// The pool-limit boundary, for each kind of definition: "x\0y\0" takes 4 bytes, and so on.
struct Boundary {
  const char* what;
  int bytes;                      // pool bytes the definition takes
  void (*define)(morva::Run& r);  // makes the definition
  const char* named;              // the text of fatal error 1
};

void define_ds(morva::Run& r) {
  std::strcpy(reinterpret_cast<char*>(r.in.line), ".DS /x/y/\n");
  cmd_ds(r);
}
void define_rg(morva::Run& r) {
  std::strcpy(reinterpret_cast<char*>(r.in.line), ".RG abc 1\n");
  cmd_rg(r);
}
void define_prompted(morva::Run& r) {
  add_prompted_string(r, u("nm"), u("ans"));
}
void define_di(morva::Run& r) {
  std::strcpy(reinterpret_cast<char*>(r.in.line), ".DI ab\n");
  cmd_di(r);
}

const Boundary kBoundaries[] = {
    {".DS", 4, define_ds, "x"},
    {".RG", 4, define_rg, "abc"},
    {"prompt", 7, define_prompted, "ans"},
    {".DI", 3, define_di, "AB"},
};

TEST_F(PoolTest, DefinitionLeaving9999BytesIsAccepted) {
  for (const Boundary& b : kBoundaries) {
    TestRun fresh;
    morva::Run& run = fresh.r();
    run.defs.next_free = static_cast<int16_t>(kPoolBytes - 1 - b.bytes);
    b.define(run);
    EXPECT_EQ(run.defs.next_free, kPoolBytes - 1) << b.what;
    EXPECT_EQ(fresh.plat.err, "") << b.what;
  }
}

TEST_F(PoolTest, DefinitionFillingOrOverrunningThePoolIsFatal) {
  // Exactly 10000 bytes in use, and one byte more than fits: both fatal error 1, and no
  // byte lands past the pool (the count that follows it stays intact).
  for (int over : {0, 1, 3}) {
    for (const Boundary& b : kBoundaries) {
      TestRun fresh;
      morva::Run& run = fresh.r();
      run.defs.next_free = static_cast<int16_t>(kPoolBytes - b.bytes + over);
      EXPECT_THROW(b.define(run), morva::RunEnd) << b.what << over;
      EXPECT_EQ(run.defs.next_free, kPoolBytes) << b.what << over;
      EXPECT_EQ(fresh.plat.err,
                std::string("You have filled the space allocated for substitutions, macros "
                            "etc.with ") +
                    b.named + "." + kSorry)
          << b.what << over;
    }
  }
}

TEST_F(PoolTest, PoolPutRefusesTheByteAfterThePool) {
  r().defs.next_free = kPoolBytes - 1;
  pool_put(r(), 'z', "it");
  EXPECT_EQ(r().defs.pool[kPoolBytes - 1], 'z');
  EXPECT_EQ(pool_free(r()), 0);
  EXPECT_FALSE(pool_try_put(r(), 'q'));
  EXPECT_THROW(pool_put(r(), 'q', "it"), morva::RunEnd);
  EXPECT_EQ(r().defs.next_free, kPoolBytes);
}

TEST_F(PoolTest, FullTablesAreFatal) {
  struct Case {
    const char* line;
    void (*handler)(morva::Run&);
    int16_t DefsState::*count;
    int16_t full;
    std::string message;
  } cases[] = {
      {".DS /a/b/\n", cmd_ds, &DefsState::nstrings, kMaxStrings,
       " No room for .DS /a/b/\n.\nOnly 256 substitution strings allowed"},
      {".RG r9 3\n", cmd_rg, &DefsState::nregisters, kMaxRegisters,
       "Too many registers already defined for r9"},
      {".DM mac\n", cmd_dm, &DefsState::nmacros, kMaxMacros,
       " No room for .DM mac\n.\nOnly a maximum of 256 macro definitions allowed."},
  };
  for (const Case& c : cases) {
    TestRun fresh;
    morva::Run& run = fresh.r();
    run.defs.*c.count = c.full;  // the entries' names are never looked at: all are empty
    std::strcpy(reinterpret_cast<char*>(run.in.line), c.line);
    EXPECT_THROW(c.handler(run), morva::RunEnd) << c.line;
    EXPECT_EQ(fresh.plat.err, c.message + kSorry) << c.line;
  }
}

TEST_F(PoolTest, TwentyFirstDiversionIsFatal) {
  for (int i = 0; i < kMaxDiversions; ++i) cmd(cmd_di, ".DI d" + std::to_string(i) + "\n");
  EXPECT_EQ(r().defs.ndiversions, kMaxDiversions);
  EXPECT_EQ(t.plat.err, "");
  line(".DI extra\n");
  EXPECT_THROW(cmd_di(r()), morva::RunEnd);
  EXPECT_EQ(t.plat.err, "Too many diversion files declared ( EXTRA )" + kSorry);
  EXPECT_EQ(t.plat.files.count("EXTRA"), 0u);
}

}  // namespace
}  // namespace morva::test
