// Definitions: the definition pool and its name tables, macros, substitution strings and
// registers, diversions, and the listings of the tables.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "input/place.h"
#include "platform/bytes8.h"
#include "platform/textfile.h"

namespace morva {

struct Run;

constexpr int kPoolBytes = 10000;   // the definition pool
constexpr int kMaxMacros = 256;     // entries of the macro table (fatal error 5 beyond)
constexpr int kMaxStrings = 256;    // entries of the string table (fatal error 6 beyond)
constexpr int kMaxRegisters = 256;  // entries of the register table (fatal error 13 beyond)
constexpr int kMaxDiversions = 20;  // entries of the diversion table (fatal error 14 beyond)
constexpr int16_t kNone = -1;       // no pool position, no entry
constexpr int kMacroArgs = 10;      // arguments of a macro call, $0 to $9
constexpr int kWorkBytes = 257;  // a call line's work area: any line (256 characters) and its NUL
constexpr int kWorkSlack = 16;   // bytes after the work area that scans may read
constexpr int kMaxNames = 256;   // entries of the largest name table
constexpr int kNameBucketBits = 9;
constexpr int kNameBuckets = 1 << kNameBucketBits;  // chains of a name index

// The index of one name table: the table's entries chained by the hash of their names, the
// newest first in every chain. It is brought up to date by the lookup itself, so that a table
// grows by its entry and its count alone: entries below `indexed` are in the chains. Each
// entry keeps, in one cache line, what tells its name apart: its length and first sixteen
// bytes, which are the whole of most names. An index of a table whose entries are followed by
// a value (the strings) also keeps the value's length, which bytes it holds and its first
// sixteen bytes, for a substitution to store a value without reading it twice.
struct alignas(64) NameEntry {
  uint64_t first;   // the name's bytes 0 to 7 (name_chunk), zeros after its end
  uint64_t second;  // its bytes 8 to 15, the same way
  int16_t len;      // the length of the name; -1: no lookup finds it
  int16_t older;    // the next older entry of the same chain, or kNone
  int16_t body;     // pool position of the byte after the name's NUL (when len >= 0)
  // The length of the value at `body`; -1 when it holds a CR or LF, or when its NUL is not
  // below the pool's next free byte when it is indexed (or the index describes no values).
  int16_t value_len;
  // A string's value_len when it is at most sixteen, the value does not hold the index's
  // `quick_insert` and the name is not "#" (the page number's), else -1 (see
  // index_quick_values). A register's: the length of the digits of the value `shown` in
  // value_head, -1 before they are written.
  int16_t quick_len;
  int16_t shown;
  // The length of the text at `body` up to its NUL; -1 when the NUL is not below the pool's
  // next free byte when the entry is indexed (a text that a later definition could still
  // write), or when the name has no NUL.
  int16_t text_len;
  uint64_t value_has[2];         // bit b % 64 of word b / 64: the value holds byte b < 128
  unsigned char value_head[16];  // its first sixteen bytes, zeros after its end
};
struct NameIndex {
  int16_t indexed;             // entries of the table in the chains, from the oldest
  bool values;                 // the entries' values are described (value_len, value_has)
  int16_t head[kNameBuckets];  // newest entry of each chain, or kNone
  // The entries below `quick_upto` have their quick_len for the insert character
  // `quick_insert`.
  int16_t quick_upto;
  unsigned char quick_insert;
  NameEntry entry[kMaxNames];
};
// Whether the value of an entry (value_len at least 0) holds the byte b, which is below 128.
inline bool value_holds(const NameEntry& e, unsigned char b) {
  return (e.value_has[b >> 6 & 1] >> (b & 63) & 1u) != 0;
}

struct Diversion {
  int16_t name;   // pool position of the upper-cased name
  int16_t chars;  // grows by each line's length with its LF, plus one
  int16_t lines;  // lines written
  bool open;      // the file is open
  TextWriter file;
  std::string kept;  // a check's diversion file, kept in memory
  Place declared;    // the line of its latest .DI
};

struct DefsState {
  // Set as the reset sets it. The pool, the tables and the diversions' file buffers are not
  // cleared: nothing reads a byte of them before it is written, so the pages of what a run
  // never uses (most of the twenty file buffers) are never touched.
  DefsState();

  unsigned char pool[kPoolBytes];
  int16_t next_free;  // first free byte of the pool

  int16_t macros[kMaxMacros];
  int16_t nmacros;
  int16_t strings[kMaxStrings];
  int16_t nstrings;
  int16_t registers[kMaxRegisters];
  int16_t reg_value[kMaxRegisters];
  int16_t nregisters;
  int16_t reg_default;  // value of a new register, and of .RG without a value
  int16_t diversions[kMaxDiversions];
  Diversion div[kMaxDiversions];
  int16_t ndiversions;

  NameIndex macro_index;
  NameIndex string_index;
  NameIndex register_index;
  NameIndex diversion_index;

  int16_t last_found;  // index found by the latest lookup, -1 for none
  int16_t lock;        // a definition is under construction
};

void defs_reset(DefsState& d);

// The pool.
void take_lock(Run& r);  // fatal error 9 when taken
void release_lock(Run& r);
// Position of the body (the byte after the stored name's NUL) of the newest of the first
// `count` entries of the table whose name is exactly `name`, or kNone; sets last_found.
// `index` is the table's own index.
int16_t lookup(Run& r, const unsigned char* name, const int16_t* table, int16_t count,
               NameIndex& index);
// A name that need not end with a NUL where it stands (in a file's buffer, say): its `len`
// bytes, none of them a NUL, its first sixteen bytes as two name_chunks, and its name_hash.
struct NameRef {
  const unsigned char* text;
  int len;
  uint64_t first;   // bytes 0 to 7
  uint64_t second;  // bytes 8 to 15
  uint64_t hash;
};
// Up to eight bytes of a name as one number, in the order they stand (little-endian), the
// missing ones 0. It reads exactly the k bytes.
inline uint64_t name_chunk(const unsigned char* text, int k) {
  if (k >= 8) return bytes8::load(text);
  if (k >= 4)
    return bytes8::load4(text) | static_cast<uint64_t>(bytes8::load4(text + k - 4)) << 8 * (k - 4);
  if (k <= 0) return 0;
  const unsigned half = static_cast<unsigned>(k) >> 1;
  return text[0] | static_cast<uint64_t>(text[half]) << 8 * half |
         static_cast<uint64_t>(text[k - 1]) << 8 * (k - 1);
}
// The hash that chains a name in the name indexes, from its chunks: the first two (`first`
// and `second`, the bytes 0 to 7 and 8 to 15) and the rest eight at a time. The first two
// tell the length of a name of up to sixteen bytes, which holds no NUL. Its high bits depend
// on every byte, and they choose the chain (name_bucket).
inline uint64_t name_hash(uint64_t first, uint64_t second) {
  return (first ^ std::rotl(second, 29)) * 0x9E3779B97F4A7C15u;
}
inline uint64_t name_hash_rest(uint64_t h, const unsigned char* text, int n) {
  for (int i = 16; i < n; i += 8) h = (h ^ name_chunk(text + i, n - i)) * 0x9E3779B97F4A7C15u;
  return h;
}
inline std::size_t name_bucket(uint64_t hash) {
  return static_cast<std::size_t>(hash >> (64 - kNameBucketBits));
}
// The NameRef of a name of n bytes, reading exactly those.
inline NameRef name_ref(const unsigned char* text, int n) {
  const uint64_t first = name_chunk(text, n);
  const uint64_t second = n > 8 ? name_chunk(text + 8, n - 8) : 0;
  return NameRef{text, n, first, second, name_hash_rest(name_hash(first, second), text, n)};
}
// The same for a name of 1 to 16 bytes that has sixteen bytes readable from its start (those
// after the name are not part of it).
struct ChunkMasks {
  uint64_t first[17], second[17];  // for names of 0 to 16 bytes: the bytes of each chunk
  constexpr ChunkMasks() : first(), second() {
    for (int n = 0; n <= 16; ++n) {
      const int a = n < 8 ? n : 8, b = n > 8 ? n - 8 : 0;
      first[n] = a == 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * a) - 1;
      second[n] = b == 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * b) - 1;
    }
  }
};
inline constexpr ChunkMasks kChunkMasks{};
inline NameRef name_ref_padded(const unsigned char* text, int n) {
  const uint64_t first = bytes8::load(text) & kChunkMasks.first[n];
  const uint64_t second = bytes8::load(text + 8) & kChunkMasks.second[n];
  return NameRef{text, n, first, second, name_hash(first, second)};
}
// Brings an index up to the first `count` entries of its table (see NameIndex).
void index_entries(const DefsState& d, const int16_t* table, int16_t count, NameIndex& x);
// Brings the quick_len of every indexed entry up to date for the insert character `insert`.
void index_quick_values(NameIndex& x, unsigned char insert);
// The entry of an index up to date (indexed entries only) for the newest entry whose name is
// exactly `name`, or kNone.
[[gnu::always_inline]] inline int16_t find_entry(const DefsState& d, const NameIndex& x,
                                                 const NameRef& name) {
  const int n = name.len;
  for (int16_t i = x.head[name_bucket(name.hash)]; i != kNone; i = x.entry[i].older) {
    const NameEntry& e = x.entry[i];
    if (e.first != name.first || e.len != n) continue;
    if (n > 8) [[unlikely]] {
      if (e.second != name.second) continue;
      // The stored name has the length, and its NUL, and the first sixteen bytes.
      if (n > 16 && !bytes8::same_short(d.pool + (e.body - n - 1) + 16, name.text + 16, n - 16))
        continue;
    }
    return i;
  }
  return kNone;
}
// find_entry for a name of 1 to 15 bytes: such a name and a stored one are the same when their
// first sixteen bytes are (the entries chained are those whose names end with a NUL).
[[gnu::always_inline]] inline int16_t find_short_entry(const NameIndex& x, uint64_t first,
                                                       uint64_t second, uint64_t hash) {
  int16_t i = x.head[name_bucket(hash)];
  while (i != kNone && (x.entry[i].first != first || x.entry[i].second != second))
    i = x.entry[i].older;
  return i;
}
// As lookup, for a NameRef.
[[gnu::always_inline]] inline int16_t lookup_ref(DefsState& d, const NameRef& name,
                                                 const int16_t* table, int16_t count,
                                                 NameIndex& index) {
  d.last_found = -1;
  if (count == 0) return kNone;
  if (count != index.indexed) index_entries(d, table, count, index);
  const int16_t i = find_entry(d, index, name);
  if (i == kNone) return kNone;
  d.last_found = i;
  return index.entry[i].body;
}

// Appends one byte at the next-free position; fatal error 1 with `what` when the pool has
// no room for it.
void pool_put(Run& r, unsigned char c, const char* what);
// The number of free bytes of the pool.
int pool_free(const Run& r);
// Appends one byte when the pool has room for it; false (and nothing written) when it is full.
bool pool_try_put(Run& r, unsigned char c);
// Stores a text up to its LF or NUL, then a NUL (pool_put: fatal error 1 with `what`).
void pool_store_text(Run& r, const unsigned char* text, const char* what);
// The pool-limit test after a definition: fatal error 1 with `what` when all 10000 bytes
// are in use.
void pool_limit_test(Run& r, const char* what);
// Length of the NUL-terminated text stored at a pool position, never reading past the pool.
int pool_text_length(const DefsState& d, int16_t pos);
// Copies from src up to the delimiter, a LF or a NUL into dst and ends it with a NUL; both
// cursors advance. The delimiter is consumed, a LF or NUL never. dst must hold the rest of
// the source's text and a NUL.
void field_copy(const unsigned char*& src, unsigned char*& dst, unsigned char delim);
// A character of a macro name: 33 to 127, but not the control or the translate character.
bool is_name_char(const Run& r, unsigned char c);

// Macros.
// The arguments of a call line, split and ended in place in a copy of the line.
struct MacroArgs {
  unsigned char work[kWorkBytes + kWorkSlack];  // the slack is for scans sixteen bytes at a time
  const unsigned char* arg[kMacroArgs];         // argument 0 is the first value after the name
  int16_t len[kMacroArgs];                      // their lengths [bytes]
};
void split_arguments(const unsigned char* line, MacroArgs& a);
// The same for a line whose text (up to its LF or NUL, at most kWorkBytes - 1 bytes) is `len`
// bytes long.
void split_arguments(const unsigned char* line, int len, MacroArgs& a);
int16_t match_macro(Run& r, const unsigned char* line);  // body position or kNone
void call_macro(Run& r, int16_t body, const unsigned char* line);
void cmd_dm(Run& r);

// Strings and registers.
void cmd_ds(Run& r);
void cmd_rg(Run& r);
// The value of a register, made (with the lock, fatal errors 13 and 1) when it is new.
int16_t* find_or_create_register(Run& r, const unsigned char* name);
// Value of a register by name: true when it exists.
bool find_register(Run& r, const unsigned char* name, int16_t* value);
[[gnu::always_inline]] inline bool find_register(DefsState& d, const NameRef& name,
                                                 int16_t* value) {
  if (lookup_ref(d, name, d.registers, d.nregisters, d.register_index) == kNone) return false;
  *value = d.reg_value[d.last_found];
  return true;
}
// Body of a string by name (a pool position), or kNone.
int16_t find_string(Run& r, const unsigned char* name);
[[gnu::always_inline]] inline int16_t find_string(DefsState& d, const NameRef& name) {
  return lookup_ref(d, name, d.strings, d.nstrings, d.string_index);
}
// Stores a string answered at a prompt (fatal errors 6 and 1 with the answer). Returns the
// body's pool position.
int16_t add_prompted_string(Run& r, const unsigned char* name, const unsigned char* answer);

// Diversions.
void upper_case(unsigned char* text);  // a to z become A to Z, in place
void cmd_di(Run& r);
void close_diversion_named(Run& r, const char* name);  // exact name, if it is a diversion
void close_all_diversions(Run& r);
void flush_diversions(Run& r);  // before a file is opened for reading
void drop_diversions(Run& r);   // run ended abnormally: flush and close without end marks
// A check's diversion of the (upper-cased) name, closed, as its file would read; nullptr when
// there is none.
const std::string* kept_diversion(Run& r, const char* name);

// Listings on the error stream.
void list_strings(Run& r);
void list_macros(Run& r);
void list_registers(Run& r);
void list_diversions(Run& r);

}  // namespace morva
