// morva-view: reads a MORVA output stream and shows its printed pages on the terminal or
// writes them as a PDF. This driver opens the input and the output and runs the pages through.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "options.h"
#include "page.h"
#include "pdf.h"
#include "stream.h"
#include "tty.h"

using namespace morva::view;

namespace {

constexpr char kProgram[] = "morva-view";
constexpr char kStdinName[] = "standard input";
constexpr char kStdoutName[] = "standard output";

constexpr char kHelp[] =
    "Usage: morva-view [OPTION]... [FILE]\n"
    "Show the printed pages of a MORVA output stream read from FILE, or from standard\n"
    "input when FILE is - or missing.\n"
    "\n"
    "  -T tty|pdf          show the pages on the terminal (default) or write a PDF\n"
    "  -o FILE             write to FILE instead of standard output\n"
    "      --color[=WHEN]  bold, underline and strike-through: auto (default), always\n"
    "                      or never; auto shows them on a terminal unless NO_COLOR is set\n"
    "      --pages N[-M]   show pages N to M only (also N- and -M)\n"
    "      --paper a4|letter  paper of the PDF (default a4)\n"
    "      --steps N       steps per line the document used (1 to 4, default 1)\n"
    "      --fr HEX...     bytes of the document's FR code, as in --fr 1b 33 12\n"
    "      --wh HEX...     bytes of the document's WH code\n"
    "      --length N      lines per page, for output made with form feeds off\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when all went well, 1 when a file could not be read or written,\n"
    "2 when the command line was wrong.\n";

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

  const bool to_stdout = o.output == nullptr || std::strcmp(o.output, "-") == 0;
  if (o.target == Target::kPdf && to_stdout && isatty(STDOUT_FILENO))
    return usage_error("a PDF is not written to a terminal; name a file with -o");

  const bool from_stdin = o.input == nullptr || std::strcmp(o.input, "-") == 0;
  const char* in_name = from_stdin ? kStdinName : o.input;
  std::FILE* in = from_stdin ? stdin : std::fopen(o.input, "rb");
  if (in == nullptr) return file_error("cannot open", in_name, errno);

  const char* out_name = to_stdout ? kStdoutName : o.output;
  std::FILE* out = to_stdout ? stdout : std::fopen(o.output, "wb");
  if (out == nullptr) {
    int err = errno;
    if (!from_stdin) std::fclose(in);
    return file_error("cannot create", out_name, err);
  }
  const bool color = o.target == Target::kTty &&
                     color_wanted(o.color, std::getenv("NO_COLOR"), isatty(fileno(out)) != 0);

  auto stream = std::make_unique<Stream>();
  auto page = std::make_unique<Page>();
  auto pdf = o.target == Target::kPdf ? std::make_unique<PdfWriter>() : nullptr;
  stream_open(*stream, in);
  if (pdf) pdf_begin(*pdf, out, o.paper);

  int status = 0;
  bool write_ok = true;
  int write_err = 0;  // errno of the write that failed
  for (;;) {
    int r = stream_next_page(*stream, o.motion, *page);
    if (r < 0) {
      status = file_error("cannot read", in_name, stream->err);
      break;
    }
    if (r == 0 || page->number > o.last_page) break;
    if (!wanted(o, page->number)) continue;
    if (page->dropped > 0)
      std::fprintf(stderr,
                   "%s: page %d: %d characters not shown (a page holds %d columns, %d rows of "
                   "steps and %d strikes)\n",
                   kProgram, page->number, page->dropped, kMaxCols, kMaxRows, kMaxStrikes);
    if (pdf) {
      if (!pdf_page(*pdf, *page, o.motion.steps)) {
        write_err = pdf->err;
        if (pdf->full) {
          std::fprintf(stderr, "%s: a PDF holds at most %d pages; page %d and later left out\n",
                       kProgram, kMaxPdfPages, page->number);
          status = 1;
        }
        break;
      }
    } else if (!tty_page(out, *page, o.motion.steps, color)) {
      write_ok = false;
      write_err = errno;
      break;
    }
  }
  if (pdf && !pdf_end(*pdf)) {
    write_ok = false;
    write_err = pdf->err;
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    if (write_ok) write_err = errno;
    write_ok = false;
  }
  if (!to_stdout && std::fclose(out) != 0) {
    if (write_ok) write_err = errno;
    write_ok = false;
  }
  if (!from_stdin) std::fclose(in);
  if (!write_ok) status = file_error("cannot write", out_name, write_err != 0 ? write_err : EIO);
  return status;
}
