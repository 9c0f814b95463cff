// The directories of PATH, in the order a program is looked for in them.
#pragma once

#include <cstdlib>
#include <string_view>

namespace door {

// The search path when the environment gives none.
inline constexpr std::string_view kDefaultSearchPath = "/usr/bin:/bin";

// Calls visit(directory) for each entry of PATH in order, an empty entry
// standing for the current directory, until visit returns true. True when
// one did.
template <typename Visit>
bool ForEachPathDirectory(Visit&& visit) {
  const char* variable = std::getenv("PATH");
  std::string_view rest = variable != nullptr ? std::string_view(variable) : kDefaultSearchPath;
  for (;;) {
    const size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";
    if (visit(dir)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace door
