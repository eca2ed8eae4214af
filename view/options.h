// The viewer's command line: what to read and in which form, how the document moved the
// paper, which pages to show, and how and where to render them.
#pragma once

#include <cstddef>

#include "printer.h"
#include "render.h"
#include "stream.h"
#include "tty.h"

namespace morva::view {

constexpr int kMaxPageNumber = 1000000000;  // largest page number --pages takes
constexpr int kMaxPageLines = 136;          // longest page a document can have [lines]
constexpr int kMessageBytes = 256;          // room for one usage message [bytes]

enum class Target { kTty, kPdf, kPng, kSvg };

struct Options {
  Motion motion;
  ColorMode color = ColorMode::kAuto;
  int first_page = 1;  // pages shown: first_page to last_page
  int last_page = kMaxPageNumber;
  Target target = Target::kTty;
  Paper paper = Paper::kA4;
  int dpi = 150;                 // resolution of PNG pages
  const char* codepage = "437";  // the code page of bytes 128 to 255
  From from = From::kAuto;       // the form of the input's line ends
  Model model = Model::kEscp;    // what the printer codes do
  bool pager = true;             // on a terminal, page through $PAGER
  bool verbose = false;          // report the printer codes passed over
  const char* output = nullptr;  // nullptr or "-": standard output
  const char* input = nullptr;   // nullptr or "-": standard input
  char** run = nullptr;          // --run: the document and morva's further arguments
  int run_count = 0;             // words in `run`
  bool help = false;
  bool version = false;
};

// Reads argv[1] to argv[argc - 1] into `o`. Returns 0, or 2 with a one-line message (no program
// name, no line end) in msg when the command line is wrong.
int parse_options(int argc, char** argv, Options& o, char* msg, std::size_t cap);

}  // namespace morva::view
