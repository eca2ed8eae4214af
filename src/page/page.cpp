// Placeholder bodies until the page layout is written.
#include "page/page.h"
#include "driver/run.h"

namespace morva {
void page_reset(PageState&) {}
void update_bottom(Run&) {}
void space(Run&, int16_t) {}
void need_test(Run&, int16_t) {}
void page_top(Run&) {}
void page_bottom(Run&) {}
// Leaves the title untouched, so its bytes and part indexes stay as the caller had them.
void read_title(const unsigned char*, Title&) {}
void cmd_title(Run&, int) {}
void print_title(Run&, const Title&, int16_t) {}
// Stores only the NUL and returns length 0, so buf needs one byte even when the digit limit is 0.
int number_to_text(int16_t, unsigned char* buf, int) { buf[0] = 0; return 0; }
void line_emitter(Run&) {}
void padv(Run&) {}
void enter_fractional(Run&) {}
void leave_fractional(Run&) {}
}  // namespace morva
