// The example art of the Debian package ansilove, real files with SAUCE
// records (one without), read at run time and never kept in the tree:
// from /usr/share/doc/ansilove/examples, or, where an image leaves out
// /usr/share/doc, from the package unpacked into a temporary directory.
#pragma once

#include <string>

namespace cattool_test {

// The examples directory, or empty (with the reason in *why) when neither
// way finds it.
std::string AnsiloveExamples(std::string* why);

}  // namespace cattool_test
