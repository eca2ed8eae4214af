// Placeholder bodies until the definitions are written.
#include "defs/defs.h"
#include "driver/run.h"

namespace morva {
// Most bodies here do nothing, and the lookups report that nothing was found, so callers take
// their "no such name" path. Only the free-space count reads the definition state.
void defs_reset(DefsState&) {}
void take_lock(Run&) {}
void release_lock(Run&) {}
int16_t lookup(Run&, const unsigned char*, const int16_t*, int16_t) { return kNone; }
void pool_put(Run&, unsigned char, const char*) {}
// With next_free at 100, 9900 bytes are free.
int pool_free(const Run& r) { return kPoolBytes - r.defs.next_free; }
int16_t match_macro(Run&, const unsigned char*) { return kNone; }
void call_macro(Run&, int16_t, const unsigned char*) {}
// Being in the command table, .DM is still recognised and simply has no effect.
void cmd_dm(Run&) {}
void cmd_ds(Run&) {}
void cmd_rg(Run&) {}
// On false, *value is left as the caller had it.
bool find_register(Run&, const unsigned char*, int16_t*) { return false; }
int16_t find_string(Run&, const unsigned char*) { return kNone; }
int16_t add_prompted_string(Run&, const unsigned char*, const unsigned char*) { return kNone; }
void cmd_di(Run&) {}
void close_diversion_named(Run&, const char*) {}
void close_all_diversions(Run&) {}
void flush_diversions(Run&) {}
void drop_diversions(Run&) {}
void list_strings(Run&) {}
void list_macros(Run&) {}
void list_registers(Run&) {}
void list_diversions(Run&) {}
}  // namespace morva
