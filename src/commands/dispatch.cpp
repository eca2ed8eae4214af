// The command table and its dispatch: one handler per command, named after it. Handlers of
// commands owned by other subsystems (titles, definitions, code sequences, .SO) live there.
#include <cstdint>

#include "commands/commands.h"
#include "commands/params.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "platform/ascii.h"

namespace morva {

namespace {

constexpr int kCommandSlots = 55;       // command numbers 1..54; 0, 6 and 31 name no command
constexpr int kMaxSetting = 136;        // largest count, spacing, length or width [lines, columns]
constexpr int kMaxPageNumber = 9999;    // .BP numbers pages 0..9999
constexpr int16_t kPageEndSpace = 136;  // lines spaced by .BP: ends any page in progress
constexpr int16_t kNeedDefault = 2;     // lines .NE asks for without a number
constexpr int16_t kAlDefault = 1;       // lines .AL moves without a number (or with 0)
constexpr int kMaskWide = 255;          // .AS 8: all eight bits of every byte read
constexpr int kMaskAscii = 127;         // .AS otherwise: seven bits
constexpr unsigned char kPlainSign = '0';  // a sign that neither adds, subtracts nor sets a default

using Handler = void (*)(Run&);

// The argument forms a setter is given.
struct Form {
  int16_t n;
  unsigned char sign;
};
// As read: '+' adds, '-' subtracts, '@' also sets the default.
Form signed_arg(const Run& r) {
  return {r.cmd.arg.n, r.cmd.arg.sign};
}
// The number with a plain sign: '+', '-' and '@' only introduce it.
Form unsigned_arg(const Run& r) {
  return {r.cmd.arg.n, kPlainSign};
}
// The sign character's own code when there is one (".IC 5" gives '5'), with a plain sign.
Form char_arg(const Run& r) {
  unsigned char c = r.cmd.arg.sign;
  return {c != 0 ? static_cast<int16_t>(c) : r.cmd.arg.n, kPlainSign};
}

void history(Run& r, HistoryParam& h, Form f, int lo, int hi) {
  if (history_set(h, f.n, f.sign, lo, hi)) out_of_range(r, f.sign == '@' ? h.def : h.v[0], lo, hi);
}
void single(Run& r, int16_t& v, int16_t& def, Form f, int lo, int hi) {
  if (single_set(v, f.n, f.sign, def, lo, hi)) out_of_range(r, v, lo, hi);
}

int rm(const Run& r) {
  return r.par.right_margin.v[0];
}

// Fill mode and the breaking commands.
void cmd_fi(Run& r) {
  fill_break(r);
  r.par.fill_mode = 1;
}
void cmd_nf(Run& r) {
  fill_break(r);
  r.par.fill_mode = 0;
}
void cmd_br(Run& r) {
  fill_break(r);
}
void cmd_ti(Run& r) {
  fill_break(r);
  single(r, r.par.cur_indent, r.par.cur_indent_def, signed_arg(r), 0, rm(r));
}
void cmd_ce(Run& r) {
  fill_break(r);
  single(r, r.par.centre, r.par.centre_def, signed_arg(r), 0, kMaxSetting);
}
void cmd_bj(Run& r) {
  justify_break(r);
}

// New page: ends the page in progress and numbers the next one.
void cmd_bp(Run& r) {
  fill_break(r);
  PageState& pg = r.page;
  bool mid_page = pg.vl > 0 && pg.vl < pg.bottom;
  if (!mid_page && r.cmd.arg.n == kNoArg) return;  // between pages: nothing more
  if (pg.vl > 0) space(r, kPageEndSpace);
  pg.page_no_def = wrap16(pg.page_no + 1);
  single(r, pg.page_no, pg.page_no_def, signed_arg(r), 0, kMaxPageNumber);
  pg.next_page = pg.page_no;
}

// Horizontal layout.
void cmd_in(Run& r) {
  history(r, r.par.indent, signed_arg(r), 0, rm(r) - 1);
  r.par.cur_indent = r.par.indent.v[0];
}
void cmd_rm(Run& r) {
  history(r, r.par.right_margin, signed_arg(r), r.par.cur_indent + 1, r.par.out_width.v[0]);
}
void cmd_ow(Run& r) {
  history(r, r.par.out_width, unsigned_arg(r), rm(r), kMaxSetting);
}
void cmd_ts(Run& r) {
  history(r, r.par.tab_size, unsigned_arg(r), 1, kMaxSetting);
}
void cmd_ju(Run& r) {
  r.par.justify = 1;
}
void cmd_nj(Run& r) {
  r.par.justify = 0;
}
void cmd_pf(Run& r) {
  r.par.para_mode = 1;
}
void cmd_rf(Run& r) {
  r.par.para_mode = 0;
}

// Vertical layout.
void cmd_ls(Run& r) {
  history(r, r.par.line_spacing, signed_arg(r), 1, kMaxSetting);
}
void cmd_pl(Run& r) {
  const Params& p = r.par;
  int least = p.m1.v[0] + p.m2.v[0] + p.m3.v[0] + p.m4.v[0] + 1;
  history(r, r.par.page_length, signed_arg(r), least, kMaxSetting);
  update_bottom(r);
}
void cmd_m1(Run& r) {
  history(r, r.par.m1, signed_arg(r), 0, kMaxSetting);
}
void cmd_m2(Run& r) {
  history(r, r.par.m2, signed_arg(r), 0, kMaxSetting);
}
void cmd_m3(Run& r) {
  history(r, r.par.m3, signed_arg(r), 0, kMaxSetting);
  update_bottom(r);
}
void cmd_m4(Run& r) {
  history(r, r.par.m4, signed_arg(r), 0, kMaxSetting);
  update_bottom(r);
}
// Space: the setter gives the lines, and space itself breaks first.
void cmd_sp(Run& r) {
  single(r, r.par.space_amount, r.par.space_def, signed_arg(r), 0, kMaxSetting);
  space(r, r.par.space_amount);
}
void cmd_ne(Run& r) {
  need_test(r, r.cmd.arg.n == kNoArg ? kNeedDefault : r.cmd.arg.n);
}
void cmd_st(Run& r) {
  single(r, r.par.pause, r.par.pause_def, unsigned_arg(r), 0, 1);
}
void cmd_ff(Run& r) {
  single(r, r.par.form_feed, r.par.form_feed_def, unsigned_arg(r), 0, 1);
}
// Moves the printer's line by the count without any paper motion.
void cmd_al(Run& r) {
  int16_t n = r.cmd.arg.n;
  if (n == 0 || n == kNoArg) n = kAlDefault;
  r.page.pl = wrap16(r.cmd.arg.sign == '-' ? r.page.pl - n : r.page.pl + n);
}

// Special characters.
void cmd_sc(Run& r) {
  history(r, r.par.req_space, char_arg(r), 32, 127);
}
void cmd_tc(Run& r) {
  history(r, r.par.translate, char_arg(r), 33, 127);
}
void cmd_cf(Run& r) {
  history(r, r.par.control, char_arg(r), 33, 127);
}
void cmd_ic(Run& r) {
  history(r, r.par.insert, char_arg(r), 33, 127);
}
void cmd_as(Run& r) {
  r.par.input_mask = r.cmd.arg.n == 8 ? kMaskWide : kMaskAscii;
}

// Source inclusion.
void cmd_so(Run& r) {
  include_file(r);
}

// Comments and end marks outside their collecting commands: nothing.
void cmd_ig(Run&) {}
void cmd_em(Run&) {}
void cmd_ed(Run&) {}

// Shows the rest of the line on the error stream.
void cmd_sa(Run& r) {
  unsigned char word[kWordBytes];
  word_of_line(r, word);  // the command itself
  strip_leading(r.in.line);
  strip_trailing(r.in.line);
  if (!r.check.on) err_printf(r, "<%s>\n", cs(r.in.line));
}

// Ends the run at once with the low eight bits of the number (8 without one).
void cmd_ab(Run& r) {
  if (r.check.on) {
    finding(r, Level::kError, 1, ".AB: the run is aborted here");
    r.check.ended = true;
  } else {
    err_printf(r, "\n***USER ABORT***\n");
  }
  end_run(r, static_cast<uint16_t>(r.cmd.arg.n) & 0xFF);
}

// Bytes of the command word at the start of a line.
int command_word_length(const unsigned char* line) {
  int n = 0;
  while (line[n] != 0 && line[n] != ' ' && line[n] != '\t' && line[n] != '\n') ++n;
  return n;
}

struct Command {
  const char* name;
  Handler handler;
};

// By command number; the numbers are those of command_number().
constexpr Command kCommands[kCommandSlots] = {
    {"", nullptr},   {".FI", cmd_fi}, {".TI", cmd_ti}, {".BP", cmd_bp}, {".BR", cmd_br},
    {".CE", cmd_ce}, {"", nullptr},   {".IN", cmd_in}, {".LS", cmd_ls}, {".NF", cmd_nf},
    {".PL", cmd_pl}, {".RM", cmd_rm}, {".SP", cmd_sp}, {".ST", cmd_st}, {".FO", cmd_fo},
    {".HE", cmd_he}, {".M1", cmd_m1}, {".M2", cmd_m2}, {".M3", cmd_m3}, {".M4", cmd_m4},
    {".IG", cmd_ig}, {".NE", cmd_ne}, {".FF", cmd_ff}, {".SC", cmd_sc}, {".OW", cmd_ow},
    {".TS", cmd_ts}, {".EH", cmd_eh}, {".OH", cmd_oh}, {".EF", cmd_ef}, {".OF", cmd_of},
    {".AB", cmd_ab}, {"", nullptr},   {".TC", cmd_tc}, {".TR", cmd_tr}, {".CF", cmd_cf},
    {".IC", cmd_ic}, {".OU", cmd_ou}, {".JU", cmd_ju}, {".NJ", cmd_nj}, {".WH", cmd_wh},
    {".FR", cmd_fr}, {".DS", cmd_ds}, {".DM", cmd_dm}, {".EM", cmd_em}, {".RG", cmd_rg},
    {".DI", cmd_di}, {".ED", cmd_ed}, {".SO", cmd_so}, {".PC", cmd_pc}, {".SA", cmd_sa},
    {".BJ", cmd_bj}, {".PF", cmd_pf}, {".RF", cmd_rf}, {".AL", cmd_al}, {".AS", cmd_as},
};

}  // namespace

int command_number(const unsigned char* line) {
  if (line[1] == '.') return kCommandComment;
  if (line[1] == 0) return -1;
  const unsigned char a = upper(line[1]), b = upper(line[2]);
  if (a == 0) return -1;
  for (int i = 1; i < kCommandSlots; ++i) {
    const char* name = kCommands[i].name;
    if (name[0] != 0 && static_cast<unsigned char>(name[1]) == a &&
        static_cast<unsigned char>(name[2]) == b)
      return i;
  }
  return -1;
}

void handle_command(Run& r) {
  r.out.road_settled = false;  // a command may change what the straight road tests
  int number = command_number(r.in.line);
  if (number < 0 || number >= kCommandSlots || kCommands[number].handler == nullptr) {
    if (r.check.on)
      finding(r, Level::kError, 1, "unknown command %.*s", command_word_length(r.in.line),
              cs(r.in.line));
    else
      err_printf(r, "UNKNOWN COMMAND: <%s>\n", cs(r.in.line));
    return;
  }
  r.cmd.arg = read_argument(r.in.line);
  r.cmd.number = static_cast<int16_t>(number);
  kCommands[number].handler(r);
  r.out.road_settled = false;  // also where the command broke the fill line, then changed it
}

void out_of_range(Run& r, int value, int lo, int hi) {
  const int n = r.cmd.number;
  const char* name =
      n > 0 && n < kCommandSlots && kCommands[n].name[0] != 0 ? kCommands[n].name : "the command";
  finding(r, Level::kWarning, 1, "argument of %s out of range %d to %d: %d is taken", name, lo, hi,
          value);
}

}  // namespace morva
