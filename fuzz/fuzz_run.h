// One whole run in a sandbox folder, for the fuzz targets and for replaying their findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morva::fuzz {

struct Input {
  std::vector<std::string> args;  // without the program name
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
};

// Runs the formatter on the input in a fresh sandbox folder (removed afterwards) with
// standard input empty and no terminal. Returns the exit status.
int run_in_sandbox(const Input& in);

// The two ways of reading the fuzzer's bytes.
Input document_input(const uint8_t* data, std::size_t size);
Input command_line_input(const uint8_t* data, std::size_t size);

}  // namespace morva::fuzz
