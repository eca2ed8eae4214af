// Running the program of a case: a child process in its own folder and process group, with
// standard input from a file, standard output and the error stream into files, and a time limit.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Launch {
  std::string program;            // absolute path
  std::vector<std::string> args;  // without the program name
  std::vector<std::string> env;   // NAME=VALUE, the whole environment
  std::string cwd;                // the folder the program runs in
  std::string stdin_path;         // file read as standard input
  std::string stdout_path;        // file that receives standard output
  std::string stderr_path;        // file that receives the error stream
  int timeout_s = 10;             // seconds before the program is killed
};

struct Outcome {
  bool started = false;  // false: could not be run at all (error says why)
  std::string error;
  bool timed_out = false;
  int signal = 0;  // the signal that ended it, 0 when it exited
  int status = 0;  // the exit status when it exited
};

// Runs the program to its end (or kills it, and everything it started, at the time limit).
Outcome run_process(const Launch& l);

}  // namespace e2e
