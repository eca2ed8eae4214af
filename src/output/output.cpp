// Placeholder bodies until the output subsystem is written.
#include "output/output.h"
#include "driver/run.h"

namespace morva {
void output_reset(OutputState&) {}
void parse_destinations(Run&, int&, char**) {}
void put_byte(Run&, int) {}
int finish_output(Run&) { return 0; }
void flush_output_abnormal(Run&) {}
void bell(Run&) {}
CharClass classify(const Run&, unsigned char) { return kPrintable; }
void put_character(Run&, unsigned char) {}
// Both extents are written because image_levels passes its caller's pointers straight through and
// sets nothing itself.
void level_extents(const Run&, const unsigned char*, int16_t* u, int16_t* l) { *u = *l = 0; }
int16_t count_to_print(const Run&, int16_t, const unsigned char*) { return 0; }
void print_one_level(Run&, int16_t) {}
// The ref must not be kept after the call: cmd_ou gives the record's pool space back as soon as
// this returns.
void send_code(Run&, int16_t) {}
// With kNoCode for each character, print_glossary skips 32 to 126 and puts out just its two
// heading lines and the closing space.
int16_t lookup_translation(const Run&, int) { return kNoCode; }
int16_t lookup_control_code(const Run&, int) { return kNoCode; }
void set_translation(Run&, int, int16_t) {}
void set_control_code(Run&, int, int16_t) {}
int16_t strln3(Run&, const unsigned char*, Measure, int16_t) { return 0; }
}  // namespace morva
