// Reading the bytes MORVA sent: its output file and its console store every line feed as
// CR LF and end a file with a Ctrl-Z; a capture of the printer device holds the bytes as they
// were. The reader finds out which form it has (or is told), undoes the convention and hands
// on the bytes the printer would have got, with enough of them in view to match a code.
#pragma once

#include <cstdint>
#include <cstdio>

namespace morva::view {

constexpr int kRawBytes = 65536;         // bytes read from the input at a time
constexpr int kStreamBufBytes = 131072;  // bytes of printer data held in view
constexpr int kLookaheadBytes = 256;     // bytes a reader may need to see at once
static_assert(kLookaheadBytes + kRawBytes <= kStreamBufBytes, "a read fits behind the view");

constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
constexpr unsigned char kFF = 12;

enum class From { kAuto, kFile, kPrinter };

// What the start of the input looks like.
enum class Kind {
  kStream,    // a printer stream
  kPdf,       // a PDF (it starts with %PDF-)
  kPng,       // a PNG image
  kUnixText,  // text whose lines end with a line feed alone
};

struct Input {
  std::FILE* f = nullptr;
  int err = 0;              // errno of the read that failed, 0 while none has
  bool eof = false;         // nothing more to read from f
  bool started = false;     // the first block has been read and looked at
  From from = From::kAuto;  // what was asked for
  bool file_form = false;   // every LF is stored as CR LF (decided from the first block)
  Kind kind = Kind::kStream;
  bool held_cr = false;  // the last raw byte read was a CR whose next byte is not yet known
  int64_t offset = 0;    // printer bytes handed on before `buf` [bytes]
  int pos = 0;           // next byte of `buf`
  int len = 0;           // bytes in `buf`
  int raw_len = 0;       // bytes in `raw`
  unsigned char raw[kRawBytes];
  unsigned char buf[kStreamBufBytes];
};

void input_open(Input& in, std::FILE* f, From from);

// Makes at least `need` (at most kLookaheadBytes) printer bytes visible from in.pos unless the
// input ends first, and returns how many are. On a failed read, in.err is set.
int input_fill(Input& in, int need);

// How the first block of the input is taken: the form of its line ends and what it looks like.
// Counts the LFs with no CR, one CR and two or more CRs before them: a bare LF is never in a
// file; in a file each of MORVA's own line ends (CR LF) is stored as CR CR LF.
bool looks_like_file_form(const unsigned char* p, int n);
Kind kind_of(const unsigned char* p, int n);

}  // namespace morva::view
