// Whole files in and out for the catalogue tool, and its messages.
#pragma once

#include <string>

namespace cattool {

inline constexpr size_t kLargestInput = size_t{128} << 20;  // an import file may hold this much at most

// Reads path ("-" for standard input) whole, at most kLargestInput bytes.
bool ReadInput(const std::string& path, std::string* text, std::string* error);
// Writes text to path, or to standard output when path is empty.
bool WriteOutput(const std::string& path, const std::string& text, std::string* error);

// "murantix-catalogue: message" on standard error.
void Complain(const std::string& message);

}  // namespace cattool

namespace cattool {
// A line on standard output.
void Say(const std::string& line);
}  // namespace cattool
