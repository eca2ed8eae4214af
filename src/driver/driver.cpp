// The program driver: the destination argument, the banner, the start-up reset, the walk
// over the arguments in order, the source loop, and the end of the run.
#include "driver/driver.h"

#include <cstring>
#include <memory>

#include "driver/fatal.h"
#include "platform/ascii.h"
#include "version.h"

namespace morva {

namespace {

constexpr int16_t kEndOfFileSpace = 136;  // lines spaced at the end of a file: ends the page
constexpr int kStatusOutputLost = 255;    // output was lost
constexpr int kStatusUsage = 2;           // an unknown long option
constexpr int kStatusMissingInput = 2;    // a file to be read could not be opened

// clang-format off
constexpr const char* kBanner =
    "MORVA " MORVA_VERSION "  " MORVA_DATE "\n"
    "A batch text formatter for plain text with dot commands\n"
    "\n"
    "  morva [option | file] ... [destination]\n"
    "  file       formatted; several files form one document\n"
    "  -M -I -R -D  list macros, strings, registers, diversions\n"
    "  -G         print the glossary of special characters\n"
    "  -F         send a form feed      -S  pause at each page\n"
    "  -On-m      print pages n to m only\n"
    "  -x         read text typed at the keyboard, prompt x\n"
    "  destination, last: + console, &name output file,\n"
    "  ) printer, ] serial port, in any combination\n";
// clang-format on

constexpr const char* kHelp =
    "Usage: morva [option | file] ... [destination]\n"
    "Formats plain text files with dot commands into paginated printer output.\n"
    "Arguments are acted on in order:\n"
    "  FILE     read and format FILE (several files form one document)\n"
    "  -M       list the macros          -I  list the substitution strings\n"
    "  -R       list the registers       -D  list the diversions\n"
    "  -G       print the glossary of special characters into the output\n"
    "  -F       send a form feed         -S  pause for a key at each page\n"
    "  -On-m    print only pages n to m (-On, -On-, -O-m)\n"
    "  -x       read text from the keyboard, with the prompt character X\n"
    "  -        read standard input as a file\n"
    "The destination argument stands last; its characters choose:\n"
    "  +        the console (standard output; the default)\n"
    "  &NAME    the output file NAME      )  the printer ($MORVA_PRINTER)\n"
    "  ]        serial port 0 ($MORVA_SERIAL)\n"
    "  --check  print nothing; list the problems as FILE:LINE:COLUMN: LEVEL: MESSAGE\n"
    "  --help   show this text            --version  show the version\n";

// A run of decimal digits as a 16-bit number (wrapping); *p moves past it.
int16_t read_digits(const char*& p) {
  uint16_t n = 0;
  while (*p >= '0' && *p <= '9')
    n = static_cast<uint16_t>(n * 10u + static_cast<unsigned>(*p++ - '0'));
  return static_cast<int16_t>(n);
}

// The place of findings about argument number i.
Place argument_place(int i) {
  Place at;
  at.line = static_cast<uint32_t>(i);
  return at;
}

void keyboard_input(Run& r, unsigned char prompt) {
  keyboard_begin(r, prompt);
  if (prompt != 0) source_loop(r);
  err_printf(r, "End of keyboard input <%c>\n", r.in.prompt);
  keyboard_end(r);
}

// An option that starts keyboard input: a letter that names no other option.
bool is_keyboard_option(const char* arg) {
  return arg[0] == '-' && arg[1] != '\0' && std::strchr("MDFGIRSO", upper(arg[1])) == nullptr;
}

void option(Run& r, const char* arg) {
  unsigned char letter = upper(static_cast<unsigned char>(arg[1]));
  // A check lists nothing and reads nothing from the keyboard; the options that act on the
  // document (-F, -G, -O) act as in a run (their output goes nowhere).
  if (r.check.on && letter != 'F' && letter != 'G' && letter != 'O') return;
  switch (letter) {
    case 'M':
      list_macros(r);
      break;
    case 'D':
      list_diversions(r);
      break;
    case 'F':
      put_byte(r, 12);
      break;
    case 'G':
      print_glossary(r);
      break;
    case 'I':
      list_strings(r);
      break;
    case 'R':
      list_registers(r);
      break;
    case 'S':
      r.par.pause = 1;
      break;
    case 'O':
      page_range_option(r, arg + 2);
      break;
    default:
      keyboard_input(r, letter);
      break;
  }
}

void input_file(Run& r, const char* name) {
  close_diversion_named(r, name);
  flush_diversions(r);
  if (!open_main(r, name)) {
    if (r.check.on) {
      finding(r, Level::kError, 0, "can't open <%s>", name);
      r.check.open_failed = true;
    } else {
      err_printf(r, "can't open <%s>\n", name);
      r.missing_input = true;
    }
    return;
  }
  source_loop(r);
  if (r.page.vl > 0 || r.fill.len > 0) space(r, kEndOfFileSpace);
  if (!r.check.on) err_printf(r, "Done processing <%s>\n", name);
  close_main(r);
}

void argument(Run& r, int i, const char* arg) {
  r.in.place = argument_place(i);
  if (!r.check.on) err_printf(r, "Now processing <%s>\n", arg);
  if (arg[0] == '-' && arg[1] != '\0')
    option(r, arg);
  else
    input_file(r, arg);
}

// The run from the destination argument to the finished output; its exit status.
int whole_run(Run& r, int argc, char** argv) {
  r.out.prev = 0;
  parse_destinations(r, argc, argv);
  if (!r.check.on) r.plat.err_write(kBanner, std::strlen(kBanner));
  if (argc <= 1) fatal_error(r, 8);
  startup_reset(r);
  if (r.check.on)
    r.out.suppress = 1;  // nothing is printed
  else
    r.plat.terminal_setup();
  bool typed_last = false;  // keyboard input came after the last input file
  for (int i = 1; i < argc; ++i) {
    argument(r, i, argv[i]);
    if (is_keyboard_option(argv[i]))
      typed_last = true;
    else if (argv[i][0] != '-' || argv[i][1] == '\0')
      typed_last = false;
  }
  // The page that keyboard input left in progress is finished as at the end of a file.
  if (typed_last && (r.page.vl > 0 || r.fill.len > 0)) space(r, kEndOfFileSpace);
  close_all_diversions(r);
  if (finish_output(r) != 0 || r.output_lost) return kStatusOutputLost;
  return r.missing_input ? kStatusMissingInput : 0;
}

// The long options (arguments that begin with two hyphens) before anything else: --help and
// --version alone, --check wherever it stands (taken out of the arguments, so that neither the
// destination argument nor the walk sees it). Returns the exit status when the program ends
// here, or -1 when the run goes on.
int long_options(Platform& p, int& argc, char** argv, bool* check) {
  const auto print = [&p](const char* text) {
    p.write_all(1, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
  };
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] != '-') {
      argv[kept++] = argv[i];
      continue;
    }
    if (std::strcmp(arg, "--check") == 0) {
      *check = true;
      continue;
    }
    if (argc == 2 && std::strcmp(arg, "--help") == 0) {
      print(kHelp);
      return 0;
    }
    if (argc == 2 && std::strcmp(arg, "--version") == 0) {
      print("morva " MORVA_VERSION " (" MORVA_DATE "), MIT licence\n");
      return 0;
    }
    const char* pre = "morva: unknown option ";
    const char* post = " (morva --help lists the options)\n";
    p.err_write(pre, std::strlen(pre));
    p.err_write(arg, std::strlen(arg));
    p.err_write(post, std::strlen(post));
    return kStatusUsage;
  }
  argc = kept;
  argv[argc] = nullptr;
  return -1;
}

}  // namespace

void startup_reset(Run& r) {
  params_reset(r.par);
  r.cmd = CommandState{};
  page_reset(r.page);
  update_bottom(r);
  fill_reset(r.fill);
  defs_reset(r.defs);
  input_reset(r.in);
  output_reset(r.out);
}

void source_loop(Run& r) {
  clear_pushback(r);
  for (;;) {
    if (!read_line(r)) {
      if (r.in.depth == 0) return;
      pop_source(r);
      continue;
    }
    if (r.in.line[0] == '.') {
      int16_t body = match_macro(r, r.in.line);
      if (body != kNone)
        call_macro(r, body, r.in.line);
      else
        handle_command(r);
    } else {
      text_line(r, r.in.line);
      if (r.check.on) [[unlikely]]
        judge_fill_line(r);
    }
  }
}

void page_range_option(Run& r, const char* text) {
  const char* p = text;
  int16_t first = read_digits(p);
  if (first != 0) r.page.first_print = first;
  if (*p == '-') {
    ++p;
    int16_t last = read_digits(p);
    if (last != 0) r.page.last_print = last;
  } else {
    r.page.last_print = r.page.first_print;
  }
}

int run_program(Platform& p, int argc, char** argv) {
  bool check = false;
  const int early = long_options(p, argc, argv, &check);
  if (early >= 0) return early;
  p.signals_begin();
  auto run = std::make_unique<Run>(p);
  Run& r = *run;
  if (check) check_begin(r);
  int status;
  try {
    status = whole_run(r, argc, argv);
  } catch (const RunEnd& end) {
    // Everything already sent stays: streams are flushed and closed without end marks.
    flush_output_abnormal(r);
    drop_diversions(r);
    status = end.status;
  }
  close_main(r);
  // A signal, or a broken pipe on standard output, while the streams were finished.
  if (r.plat.interrupted()) status = r.plat.interrupt_status();
  if (r.check.on) status = check_end(r, status);
  r.plat.err_flush();
  r.plat.terminal_restore();
  return status;
}

}  // namespace morva
