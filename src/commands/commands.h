// Command recognition, the argument reader, the word reader and the dispatch of the
// command set; also the white-space helpers that every reader of words uses.
#pragma once

#include <cstdint>

namespace morva {

struct Run;

constexpr int kWordBytes = 258;  // a word buffer: any word of a line (256 bytes) and its NUL

// The command number 1..54 of a line that begins with a period, or -1: the number of its
// entry in the command table (dispatch.cpp), the name matched without regard to case. Every
// line that begins with two periods is a comment.
int command_number(const unsigned char* line);
// Numbers of the commands that other readers look for.
constexpr int kCommandComment = 20;  // ".IG"
constexpr int kCommandEm = 43;       // ".EM", the end of a macro body
constexpr int kCommandEd = 46;       // ".ED", the end of a diversion's text

// Numeric argument and sign character of a command line; the line is not changed.
struct Argument {
  int16_t n;           // kNoArg when the line has no number
  unsigned char sign;  // first character after the name and white space; NUL if none
};
Argument read_argument(const unsigned char* line);

// Takes the next blank-separated word off `text` (blanking it out in the text) into `word`
// (which holds kWordBytes). Returns 1 when a word was taken, 0 when none was left. Sets
// *end_of_sentence.
int read_word(unsigned char* text, unsigned char* word, int16_t* end_of_sentence);

// The end-of-sentence rule of the word reader, on a word's last byte and the bytes after the
// word (the terminator, then the byte after it), a tab reading as a blank: !, ?, : and ;
// always end a sentence; a period does at the end of a line or of the text, or before two
// blanks (or a blank and a LF).
inline int16_t word_ends_sentence(unsigned char last, const unsigned char* after) {
  if (last > '?') return 0;  // above all of them: letters and most other characters
  if (last == '!' || last == '?' || last == ':' || last == ';') return 1;
  if (last != '.') return 0;
  const unsigned char c = after[0] == '\t' ? ' ' : after[0];
  if (c == '\n' || c == 0) return 1;
  if (c != ' ') return 0;
  const unsigned char d = after[1] == '\t' ? ' ' : after[1];
  return d == ' ' || d == '\n' ? 1 : 0;
}

// Classes of bytes for a reader of words: kEndsWord is set for exactly the bytes that end a
// word (blank, tab, LF, NUL); the other bits are the caller's own.
constexpr unsigned char kEndsWord = 1;
struct WordClasses {
  unsigned char of[256];
};
// The plain table: kEndsWord and nothing else.
extern const WordClasses kWordClasses;

// Removes blanks, tabs and LFs from the start of the text, moving the rest to the front.
void strip_leading(unsigned char* text);
// Replaces blanks, tabs and LFs at the end of the text by NULs.
void strip_trailing(unsigned char* text);

struct CommandState {
  int16_t end_of_sentence;  // set by every read of a word through word_of_line()
  Argument arg;             // argument of the command being handled (valid only meanwhile)
  int16_t number;           // number of the command being handled (valid only meanwhile)
};

// Recognises the command on the run's line buffer, reads its argument and carries it out.
void handle_command(Run& r);

// A check's finding for the command being handled: its argument lay outside lo..hi and
// `value` was taken instead.
void out_of_range(Run& r, int value, int lo, int hi);

// The word reader on the run's line buffer, setting the run's end-of-sentence flag.
int word_of_line(Run& r, unsigned char* word);

}  // namespace morva
