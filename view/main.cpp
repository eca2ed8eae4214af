// morva-view: reads a MORVA output stream and shows its printed pages on the terminal (paged
// through $PAGER there), or writes them as a PDF or as PNG or SVG pages. This driver opens the
// input (or runs morva on a document) and the output, and runs the pages through.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "charset.h"
#include "options.h"
#include "page.h"
#include "printer.h"
#include "render.h"
#include "stream.h"
#include "tty.h"

using namespace morva::view;

namespace {

constexpr char kProgram[] = "morva-view";
constexpr char kStdinName[] = "standard input";
constexpr char kStdoutName[] = "standard output";
constexpr char kDefaultPager[] = "less -R";
constexpr int kPathBytes = 4096;                  // room for the path of this program [bytes]
constexpr int kMorvaPathBytes = kPathBytes + 16;  // room for the path of morva [bytes]

constexpr char kHelp[] =
    "Usage: morva-view [OPTION]... [FILE]\n"
    "   or: morva-view [OPTION]... --run DOCUMENT [ARGUMENT]...\n"
    "Show the printed pages of a MORVA output stream read from FILE, or from standard\n"
    "input when FILE is - or missing; with --run, format DOCUMENT with morva first.\n"
    "\n"
    "  -T tty|pdf|png|svg  show the pages on the terminal (default), or write a PDF,\n"
    "                      or one PNG or SVG file per page\n"
    "  -o FILE             write to FILE instead of standard output; for PNG and SVG\n"
    "                      a %d in FILE stands for the page number (page-%d.png)\n"
    "      --color[=WHEN]  bold, underline and strike-through: auto (default), always\n"
    "                      or never; auto shows them on a terminal unless NO_COLOR is set\n"
    "      --no-pager      on a terminal, do not page through $PAGER (less -R)\n"
    "      --pages N[-M]   show pages N to M only (also N- and -M)\n"
    "      --paper a4|letter|fanfold  paper of the PDF, PNG and SVG pages (default a4)\n"
    "      --dpi N         resolution of PNG pages (default 150)\n"
    "      --codepage CP   code page of bytes 128 to 255 (default 437; also 850, 858,\n"
    "                      1252, 8859-1 and others)\n"
    "      --from=file|printer  the input's form: an output file or console output\n"
    "                      (each LF stored as CR LF), or a printer capture; found out\n"
    "                      by default\n"
    "      --steps N       steps per line the document used (1 to 4, default 1)\n"
    "      --fr HEX...     bytes of the document's FR code, as in --fr 1b 33 12\n"
    "      --wh HEX...     bytes of the document's WH code\n"
    "      --length N      lines per page, for output made with form feeds off\n"
    "      --printer=escp|none  act on the printer codes as an ESC/P printer did\n"
    "                      (default), or only pass over them\n"
    "      --verbose       report the printer codes passed over and acted on\n"
    "      --run DOC ...   format DOC (and the arguments after it) with morva and show it\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when all went well, 1 when a file could not be read or written,\n"
    "2 when the command line was wrong; with --run, morva's status when it was not 0.\n";

int usage_error(const char* msg) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, msg, kProgram);
  return 2;
}

int file_error(const char* what, const char* name, int err) {
  std::fprintf(stderr, "%s: %s %s: %s\n", kProgram, what, name, std::strerror(err));
  return 1;
}

bool wanted(const Options& o, int number) {
  return number >= o.first_page && number <= o.last_page;
}

// A program started by the viewer: the pager, or morva for --run.
struct Child {
  pid_t pid = -1;
  std::FILE* pipe = nullptr;  // our end of its standard input or output
};

// Where morva is: beside this program, in the folder above it (a build tree), else on PATH.
void find_morva(char* out, size_t cap) {
  std::snprintf(out, cap, "morva");
  char self[kPathBytes];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  char* slash = std::strrchr(self, '/');
  if (slash == nullptr) return;
  *slash = '\0';
  char candidate[kMorvaPathBytes];
  std::snprintf(candidate, sizeof candidate, "%s/morva", self);
  if (access(candidate, X_OK) == 0) {
    std::snprintf(out, cap, "%s", candidate);
    return;
  }
  std::snprintf(candidate, sizeof candidate, "%s/../morva", self);
  if (access(candidate, X_OK) == 0) std::snprintf(out, cap, "%s", candidate);
}

// Forks a child joined to us by a pipe: its standard input reads what we write into c.pipe
// (to_child), or its standard output is what we read from c.pipe. Returns 0 in the child,
// which then runs its program; in us the child's pid, or -1 when it could not be started.
pid_t fork_piped(Child& c, bool to_child) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  c.pid = fork();
  if (c.pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  const int ours = to_child ? fds[1] : fds[0];
  const int theirs = to_child ? fds[0] : fds[1];
  if (c.pid == 0) {
    dup2(theirs, to_child ? STDIN_FILENO : STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::signal(SIGPIPE, SIG_DFL);
    return 0;
  }
  close(theirs);
  c.pipe = fdopen(ours, to_child ? "wb" : "rb");
  return c.pipe != nullptr ? c.pid : -1;
}

// Starts morva on the document and its arguments: standard input empty (no page pause waits
// on the terminal), standard output into a pipe we read, its error stream into `messages`.
bool start_morva(const Options& o, std::FILE* messages, Child& c) {
  char morva[kMorvaPathBytes];
  find_morva(morva, sizeof morva);
  std::vector<char*> args;
  args.push_back(morva);
  for (int i = 0; i < o.run_count; i++) args.push_back(o.run[i]);
  args.push_back(nullptr);
  const pid_t pid = fork_piped(c, false);
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    if (null < 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(fileno(messages), STDERR_FILENO);
    close(null);
    execvp(morva, args.data());
    std::fprintf(stderr, "%s: cannot run %s: %s\n", kProgram, morva, std::strerror(errno));
    _exit(127);
  }
  return pid > 0;
}

// Starts the pager with its standard input from a pipe we write.
bool start_pager(const char* command, Child& c) {
  const pid_t pid = fork_piped(c, true);
  if (pid == 0) {
    // As other tools do: quit when the text fits one screen, keep colour, leave the screen.
    setenv("LESS", "FRX", 0);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid > 0;
}

int wait_child(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// What the first bytes say about an input that is no printer stream.
void warn_kind(const Input& in, const char* name) {
  switch (in.kind) {
    case Kind::kPdf:
      std::fprintf(stderr,
                   "%s: %s is a PDF, not printer output; its bytes are shown as a printer would "
                   "print them\n",
                   kProgram, name);
      break;
    case Kind::kPng:
      std::fprintf(stderr,
                   "%s: %s is a PNG image, not printer output; its bytes are shown as a printer "
                   "would print them\n",
                   kProgram, name);
      break;
    case Kind::kUnixText:
      std::fprintf(stderr,
                   "%s: %s has line feeds without carriage returns, so it is not MORVA's output; "
                   "each line feed starts a new line\n",
                   kProgram, name);
      break;
    case Kind::kStream:
      break;
  }
}

constexpr int kBannerLines = 12;         // lines of the banner morva starts its error stream with
constexpr int kMessageLineBytes = 1024;  // longest message line relayed whole [bytes]

// Copies what morva wrote on its error stream to ours: all of it, or (`all` false) only its
// messages, without the banner and the lines that name each file as it is processed.
void relay_messages(std::FILE* messages, bool all) {
  std::fflush(messages);
  std::rewind(messages);
  char line[kMessageLineBytes];
  for (int n = 0; std::fgets(line, sizeof line, messages) != nullptr; n++) {
    if (!all && (n < kBannerLines || std::strncmp(line, "Now processing <", 16) == 0 ||
                 std::strncmp(line, "Done processing <", 17) == 0))
      continue;
    std::fputs(line, stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  char msg[kMessageBytes];
  if (parse_options(argc, argv, o, msg, sizeof msg) != 0) return usage_error(msg);
  if (o.help) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (o.version) {
    std::printf("%s %s\n", kProgram, MORVA_VIEW_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  auto codepage = std::make_unique<CodePage>();
  if (!codepage_load(o.codepage, *codepage)) {
    std::snprintf(msg, sizeof msg, "unknown code page '%s' (try 437, 850, 858, 1252 or 8859-1)",
                  o.codepage);
    return usage_error(msg);
  }

  const bool image_pages = o.target == Target::kPng || o.target == Target::kSvg;
  const bool to_stdout = o.output == nullptr || std::strcmp(o.output, "-") == 0;
  if (image_pages && to_stdout)
    return usage_error(
        "PNG and SVG pages are written to files; name them with -o, as in -o page-%d.png");
  if (o.target == Target::kPdf && to_stdout && isatty(STDOUT_FILENO))
    return usage_error("a PDF is not written to a terminal; name a file with -o");

  const bool from_stdin =
      o.run == nullptr && (o.input == nullptr || std::strcmp(o.input, "-") == 0);
  const char* in_name = o.run != nullptr ? o.run[0] : from_stdin ? kStdinName : o.input;
  struct stat in_st {};
  bool in_is_file = false;
  std::FILE* in = nullptr;
  std::FILE* messages = nullptr;
  Child morva;
  if (o.run != nullptr) {
    messages = std::tmpfile();
    if (messages == nullptr || !start_morva(o, messages, morva))
      return file_error("cannot run morva on", in_name, errno);
    in = morva.pipe;
  } else {
    if (from_stdin && isatty(STDIN_FILENO))
      return usage_error("no input: name a file, pipe morva's output in, or use --run DOCUMENT");
    in = from_stdin ? stdin : std::fopen(o.input, "rb");
    if (in == nullptr) return file_error("cannot open", in_name, errno);
    if (fstat(fileno(in), &in_st) == 0 && S_ISDIR(in_st.st_mode)) {
      if (!from_stdin) std::fclose(in);
      return file_error("cannot read", in_name, EISDIR);
    }
    in_is_file = S_ISREG(in_st.st_mode);
  }

  // An output file that is the input would be emptied before it was read.
  if (!to_stdout && !image_pages && in_is_file) {
    struct stat out_st;
    if (stat(o.output, &out_st) == 0 && out_st.st_dev == in_st.st_dev &&
        out_st.st_ino == in_st.st_ino) {
      std::snprintf(msg, sizeof msg, "the output file '%s' is the input file", o.output);
      return usage_error(msg);
    }
  }

  const char* out_name = to_stdout ? kStdoutName : o.output;
  std::FILE* out = nullptr;
  Child pager;
  const bool stdout_tty = isatty(STDOUT_FILENO) != 0;
  if (!image_pages) {
    out = to_stdout ? stdout : std::fopen(o.output, "wb");
    if (out == nullptr) {
      int err = errno;
      if (!from_stdin) std::fclose(in);
      return file_error("cannot create", out_name, err);
    }
  }
  const char* pager_command = std::getenv("PAGER");
  if (pager_command == nullptr) pager_command = kDefaultPager;
  if (o.target == Target::kTty && to_stdout && stdout_tty && o.pager && pager_command[0] != '\0') {
    std::signal(SIGPIPE, SIG_IGN);
    if (start_pager(pager_command, pager)) out = pager.pipe;
  }
  const bool color =
      o.target == Target::kTty && color_wanted(o.color, std::getenv("NO_COLOR"),
                                               to_stdout ? stdout_tty : isatty(fileno(out)) != 0);

  auto input = std::make_unique<Input>();
  auto page = std::make_unique<Page>();
  Printer printer;
  input_open(*input, in, o.from);
  printer_open(printer, codepage.get(), o.motion, o.model);
  std::unique_ptr<Renderer> renderer;
  if (o.target != Target::kTty) {
    renderer = std::make_unique<Renderer>();
    renderer->format = o.target == Target::kPdf   ? Format::kPdf
                       : o.target == Target::kPng ? Format::kPng
                                                  : Format::kSvg;
    renderer->paper = o.paper;
    renderer->dpi = o.dpi;
    renderer->out = out;
    renderer->pattern = o.output;
    renderer->exact_name = o.first_page == o.last_page;
    renderer->input_is_file = in_is_file;
    renderer->input_dev = in_st.st_dev;
    renderer->input_ino = in_st.st_ino;
    renderer->title = in_name;
  }

  int status = 0;
  bool write_ok = true;
  int write_err = 0;  // errno of the write that failed
  bool warned = false;
  if (renderer && !render_begin(*renderer)) {
    write_ok = false;
    write_err = renderer->err;
  }
  while (write_ok) {
    int r = printer_next_page(printer, *input, *page);
    if (!warned && input->started) {
      warn_kind(*input, in_name);
      warned = true;
    }
    if (r < 0) {
      status = file_error("cannot read", in_name, input->err);
      break;
    }
    if (r == 0 || page->number > o.last_page) break;
    if (!wanted(o, page->number)) continue;
    if (page->dropped > 0)
      std::fprintf(stderr,
                   "%s: page %d: %d characters not shown (a page holds %d columns, %d inches "
                   "and %d strikes)\n",
                   kProgram, page->number, page->dropped, kMaxCols, kMaxPlace / kUnitsPerInch,
                   kMaxStrikes);
    if (renderer) {
      if (!render_page(*renderer, *page)) {
        if (renderer->same_file) {
          std::fprintf(stderr, "%s: the page file '%s' is the input file; not written\n", kProgram,
                       renderer->name);
          status = 2;
          break;
        }
        write_ok = false;
        write_err = renderer->err;
        if (image_pages) out_name = renderer->name;
        break;
      }
    } else if (!tty_page(out, *page, color)) {
      write_ok = false;
      write_err = errno;
      break;
    }
  }
  if (renderer && !render_end(*renderer) && write_ok) {
    write_ok = false;
    write_err = renderer->err;
  }
  if (renderer) render_release_caches();
  if (out != nullptr && (std::fflush(out) != 0 || std::ferror(out) != 0)) {
    if (write_ok) write_err = errno;
    write_ok = false;
  }
  if (pager.pid > 0) {
    std::fclose(out);
    out = nullptr;
    const int pager_status = wait_child(pager.pid);
    if (!write_ok && write_err == EPIPE) write_ok = true;  // the pager was left early
    if (pager_status == 126 || pager_status == 127) {
      std::fprintf(stderr, "%s: the pager '%s' could not be run; set PAGER, or use --no-pager\n",
                   kProgram, pager_command);
      if (status == 0) status = 1;
    }
  } else if (!to_stdout && out != nullptr && std::fclose(out) != 0) {
    if (write_ok) write_err = errno;
    write_ok = false;
  }
  if (morva.pid > 0) {
    // Let morva finish the document whatever was shown of it.
    char drain[4096];
    while (std::fread(drain, 1, sizeof drain, in) > 0) {
    }
    std::fclose(in);
    int morva_status = wait_child(morva.pid);
    relay_messages(messages, o.verbose);
    std::fclose(messages);
    if (morva_status != 0 && status == 0) status = morva_status;
  } else if (!from_stdin) {
    std::fclose(in);
  }
  if (o.verbose)
    std::fprintf(stderr, "%s: %lld printer code%s passed over, %lld acted on\n", kProgram,
                 static_cast<long long>(printer.codes), printer.codes == 1 ? "" : "s",
                 static_cast<long long>(printer.acted));
  if (!write_ok) status = file_error("cannot write", out_name, write_err != 0 ? write_err : EIO);
  return status;
}
