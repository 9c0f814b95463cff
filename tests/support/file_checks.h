// Whether a path is there, as the tests of files the program leaves ask it.
#pragma once

#include <string>

namespace door_test {

// The name is there, as anything (a link counts even when it dangles).
bool Exists(const std::string& path);
// The name is there and, when a link, what it points to is there too.
bool ExistsFollowingLinks(const std::string& path);

}  // namespace door_test
