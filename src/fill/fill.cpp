// Placeholder bodies until filling is written.
#include "fill/fill.h"
#include "driver/run.h"

namespace morva {
void fill_reset(FillState&) {}
void text_line(Run&, unsigned char*) {}
void fill_break(Run&) {}
void put_word(Run&, unsigned char*, int16_t) {}
void spread(unsigned char*, int, int16_t, int16_t, int16_t* rot) { *rot = static_cast<int16_t>((*rot + 8) % 13); }
void put_line(Run&, const unsigned char*) {}
void put_nofill_line(Run&, const unsigned char*) {}
void put_blanks(Run&, int16_t) {}
void centre_line(Run&, const unsigned char*) {}
void justify_break(Run&) {}
}  // namespace morva
