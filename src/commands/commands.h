// Command recognition, the argument reader, the word reader and the dispatch of the
// command set; also the white-space helpers that every reader of words uses.
#pragma once

#include <cstdint>

namespace morva {

struct Run;

constexpr int kWordBytes = 258;  // a word buffer: any word of a line (256 bytes) and its NUL

// The command number 1..54 of a line that begins with a period, or -1.
int command_number(const unsigned char* line);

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

// The word reader as a cursor over a text that it leaves unchanged, for a reader that takes
// every word of a line and does not look at the text afterwards. *pos is where the last call
// stopped (0 before the first). Takes the same words, and sets the same flag, as successive
// read_word calls on the text would, as long as nothing changes the text between the calls;
// a tab reads as a blank. Returns the word's length (1 to kWordBytes - 1), 0 when none was
// left; *pos then stands at the NUL.
int read_word_at(const unsigned char* text, int* pos, unsigned char* word,
                 int16_t* end_of_sentence);

// Removes blanks, tabs and LFs from the start of the text, moving the rest to the front.
void strip_leading(unsigned char* text);
// Replaces blanks, tabs and LFs at the end of the text by NULs.
void strip_trailing(unsigned char* text);

struct CommandState {
  int16_t end_of_sentence;  // set by every read of a word through word_of_line()
  Argument arg;             // argument of the command being handled (valid only meanwhile)
};

// Recognises the command on the run's line buffer, reads its argument and carries it out.
void handle_command(Run& r);

// The word reader on the run's line buffer, setting the run's end-of-sentence flag.
int word_of_line(Run& r, unsigned char* word);

}  // namespace morva
