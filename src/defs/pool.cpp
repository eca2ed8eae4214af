// The definition pool: 10000 bytes filled upwards and never compacted, the lookup of a name
// in a table (newest entry first, through a hash index), field copy, and the lock that keeps
// definitions apart.
#include "defs/defs.h"
#include "defs/messages.h"
#include "driver/fatal.h"
#include "platform/ascii.h"

namespace morva {

using namespace defs_msg;

namespace {

static_assert(kMaxMacros <= kMaxNames && kMaxStrings <= kMaxNames && kMaxRegisters <= kMaxNames &&
              kMaxDiversions <= kMaxNames);

void clear_index(NameIndex& x) {
  x.indexed = 0;
  x.quick_upto = 0;
  for (int16_t& h : x.head) h = kNone;
}

// The value of an entry, which begins at `body`: its length and its bytes. A value that a
// later definition could still write (one that does not end below the next free byte) is
// described as none.
void describe_value(const DefsState& d, int body, NameEntry& e) {
  uint64_t has[2] = {0, 0};
  int m = 0;
  for (; body + m < d.next_free && d.pool[body + m] != 0; ++m) {
    const unsigned char b = d.pool[body + m];
    if (b < 128) has[b >> 6] |= uint64_t{1} << (b & 63);
  }
  const bool line_end = (has[0] >> kCr & 1u) != 0 || (has[0] >> kLf & 1u) != 0;
  e.value_len = static_cast<int16_t>(body + m < d.next_free && !line_end ? m : -1);
  e.value_has[0] = has[0];
  e.value_has[1] = has[1];
  for (int k = 0; k < 16; ++k) e.value_head[k] = k < m ? d.pool[body + k] : 0;
}

}  // namespace

// A table is only ever extended, so the entries from `indexed` on are new; a smaller count
// (only tests use one) starts over.
void index_entries(const DefsState& d, const int16_t* table, int16_t count, NameIndex& x) {
  if (count < x.indexed) clear_index(x);
  for (int16_t i = x.indexed; i < count; ++i) {
    const int16_t pos = table[i];
    // A stored name that runs to the end of the pool without a NUL is left out of the chains.
    const bool in_pool = pos >= 0 && pos < kPoolBytes;
    const int n = in_pool ? pool_text_length(d, pos) : 0;
    const NameRef name = name_ref(d.pool + (in_pool ? pos : 0), n);
    const bool ended = in_pool && pos + n < kPoolBytes;
    NameEntry& e = x.entry[i];
    e.first = name.first;
    e.second = name.second;
    e.len = static_cast<int16_t>(ended ? n : -1);
    e.body = static_cast<int16_t>(ended ? pos + n + 1 : kNone);
    e.value_len = e.quick_len = e.text_len = -1;
    e.older = kNone;
    if (ended) {
      int m = 0;
      while (pos + n + 1 + m < d.next_free && d.pool[pos + n + 1 + m] != 0) ++m;
      if (pos + n + 1 + m < d.next_free) e.text_len = static_cast<int16_t>(m);
    }
    if (x.values) describe_value(d, ended ? pos + n + 1 : kPoolBytes, e);
    if (!ended) continue;  // no lookup finds it
    const std::size_t b = name_bucket(name.hash);
    e.older = x.head[b];
    x.head[b] = i;
  }
  x.indexed = count;
}

void index_quick_values(NameIndex& x, unsigned char insert) {
  if (x.quick_insert != insert) {
    x.quick_insert = insert;
    x.quick_upto = 0;
  }
  for (int16_t i = x.quick_upto; i < x.indexed; ++i) {
    NameEntry& e = x.entry[i];
    // The page number stands for "#", whatever string has that name.
    const bool page_number = e.len == 1 && e.first == '#';
    const bool quick =
        e.value_len >= 0 && e.value_len <= 16 && !value_holds(e, insert) && !page_number;
    e.quick_len = quick ? e.value_len : -1;
  }
  x.quick_upto = x.indexed;
}

DefsState::DefsState() {
  defs_reset(*this);
}

void defs_reset(DefsState& d) {
  d.next_free = 0;
  d.nmacros = d.nstrings = d.nregisters = d.ndiversions = 0;
  d.reg_default = 0;
  clear_index(d.macro_index);
  clear_index(d.string_index);
  clear_index(d.register_index);
  clear_index(d.diversion_index);
  d.macro_index.values = d.register_index.values = d.diversion_index.values = false;
  d.string_index.values = true;
  d.last_found = -1;
  d.lock = 0;
  for (Diversion& v : d.div) {
    v.name = kNone;
    v.chars = v.lines = 0;
    v.open = false;
    writer_open(v.file, -1, true);
    v.kept.clear();
    v.declared = Place{};
  }
}

void take_lock(Run& r) {
  if (r.defs.lock) fatal_error(r, kFatalLock);
  r.defs.lock = 1;
}

void release_lock(Run& r) {
  r.defs.lock = 0;
}

int pool_text_length(const DefsState& d, int16_t pos) {
  int n = 0;
  while (pos + n < kPoolBytes && d.pool[pos + n] != 0) ++n;
  return n;
}

int16_t lookup(Run& r, const unsigned char* name, const int16_t* table, int16_t count,
               NameIndex& index) {
  int n = 0;
  while (name[n] != 0) ++n;
  return lookup_ref(r.defs, name_ref(name, n), table, count, index);
}

bool pool_try_put(Run& r, unsigned char c) {
  DefsState& d = r.defs;
  if (d.next_free >= kPoolBytes) return false;
  d.pool[d.next_free] = c;
  d.next_free = static_cast<int16_t>(d.next_free + 1);
  return true;
}

void pool_put(Run& r, unsigned char c, const char* what) {
  if (!pool_try_put(r, c)) fatal_error(r, kFatalPoolFull, what);
}

int pool_free(const Run& r) {
  return kPoolBytes - r.defs.next_free;
}

void pool_store_text(Run& r, const unsigned char* text, const char* what) {
  for (; *text != 0 && *text != '\n'; ++text) pool_put(r, *text, what);
  pool_put(r, 0, what);
}

void pool_limit_test(Run& r, const char* what) {
  // The last byte of the pool is never part of a finished definition.
  if (r.defs.next_free >= kPoolBytes) fatal_error(r, kFatalPoolFull, what);
}

void field_copy(const unsigned char*& src, unsigned char*& dst, unsigned char delim) {
  while (*src != delim && *src != '\n' && *src != 0) *dst++ = *src++;
  *dst++ = 0;
  if (*src == delim && delim != '\n' && delim != 0) ++src;
}

bool is_name_char(const Run& r, unsigned char c) {
  if (c < 33 || c > 127) return false;
  return c != static_cast<unsigned char>(r.par.control.v[0]) &&
         c != static_cast<unsigned char>(r.par.translate.v[0]);
}

}  // namespace morva
