// Showing bytes to a person: control bytes made visible, and the difference of two outputs as a
// unified diff with one diff line per output line (a LF ends a line).
#pragma once

#include <string>
#include <vector>

namespace e2e {

// The bytes with every control byte and every byte from 127 up written as a visible tag:
// <CR> <LF> <FF> <BEL> <^Z> <ESC> <NUL>, and <xHH> for the others.
std::string visible(const std::string& bytes);

// The lines of the bytes, each with its LF; the last one may have none.
std::vector<std::string> split_lines(const std::string& bytes);

// A unified diff (3 lines of context) from the expected to the actual bytes, lines shown
// visible; empty when they are equal. Long diffs are cut after a limit, saying so.
std::string unified_diff(const std::string& expected, const std::string& actual,
                         const std::string& expected_label, const std::string& actual_label);

}  // namespace e2e
