// Reading a printer stream into pages: carriage returns, line feeds (whole lines or fractional
// steps), form feeds, blanks, printed characters and printer codes, in the text convention of
// the output file and the console.
#pragma once

#include <cstdio>

#include "page.h"

namespace morva::view {

constexpr int kMaxCodeBytes = 126;  // bytes of an FR or WH code (a code sequence holds at most 126)
constexpr int kMaxCrBeforeLf = 2;   // CRs the text convention adds before a LF (file 1, console 2)
constexpr int kStreamBufBytes = 8192;  // bytes read from the input at a time
// Bytes that must be in view to match a code whose every byte is a LF, or to see a last byte.
constexpr int kLookaheadBytes = kMaxCodeBytes * (kMaxCrBeforeLf + 1) + 1;
static_assert(kLookaheadBytes * 2 <= kStreamBufBytes, "the read buffer holds the look-ahead");

constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
constexpr unsigned char kFF = 12;
constexpr unsigned char kCtrlZ = 26;  // the end mark of an output file

// A printer code sequence as the document defined it (before any text convention).
struct CodeSeq {
  int len = 0;  // bytes in `bytes`; 0: no such code
  unsigned char bytes[kMaxCodeBytes] = {};
};

// What the document told the printer about motion, given on the command line.
struct Motion {
  int steps = 1;  // steps per line (1 to kMaxSteps)
  CodeSeq fr;     // switches the printer to fractional line feeds
  CodeSeq wh;     // switches it back to whole lines
  int page_lines =
      0;  // lines per page when pages end with line feeds; 0: only a form feed ends one
};

struct Stream {
  std::FILE* f = nullptr;
  int err = 0;              // errno of the read that failed, 0 while none has
  bool eof = false;         // the input has no more bytes beyond `buf`
  bool done = false;        // the last page has been delivered
  int pos = 0;              // next byte of `buf`
  int len = 0;              // bytes in `buf`
  int row = 0;              // the head's row on the current page [steps]
  int col = 0;              // the head's column [columns]
  bool fractional = false;  // the FR code was seen more recently than the WH code
  int pages = 0;            // pages begun so far
  unsigned char buf[kStreamBufBytes];
};

void stream_open(Stream& s, std::FILE* f);

// Reads the next page into `page` and sorts it (page_finish). Returns 1 when a page was read,
// 0 at the end of the stream, -1 when reading failed (errno in s.err). A page ends at a form
// feed or, with page_lines set, when the paper has moved that many lines; the bytes after the
// last page end make a page only if something was struck there. A Ctrl-Z as the very last
// byte is the end mark and is ignored.
int stream_next_page(Stream& s, const Motion& m, Page& page);

// The number of bytes at p (n in view) that make up `code` as it reaches the output: each of
// its LFs may carry up to kMaxCrBeforeLf CRs before it. 0 when the bytes there are not the code.
int code_match(const unsigned char* p, int n, const CodeSeq& code);

}  // namespace morva::view
