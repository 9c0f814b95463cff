// The command tail of do_exec: words between blanks, and the redirections of
// standard input and output written among them. No quoting, no shell.
#include <string>
#include <string_view>
#include <vector>

#include "door/session/exec_launcher.h"

namespace door {
namespace {

// SplitAtBlanks first cuts the tail into words, then ParseCommandTail sorts them into arguments
// and redirections. A mark therefore counts only at the start of a word: "a>b" stays one argument.
constexpr std::string_view kBlanks = " \t";

}  // namespace

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  for (;;) {
    const size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const size_t end = text.find_first_of(kBlanks);
    words.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end);
  }
  return words;
}

bool ParseCommandTail(std::string_view tail, CommandTail* parsed) {
  *parsed = CommandTail{};
  const std::vector<std::string> words = SplitAtBlanks(tail);
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    // SplitAtBlanks yields no empty words, so there is a first character to read.
    const char mark = word.front();
    if (mark != '<' && mark != '>') {
      parsed->words.push_back(words[i]);
      continue;
    }
    const bool append = word.substr(0, 2) == ">>";
    word.remove_prefix(append ? 2 : 1);
    std::string file(word);
    // Nothing after the mark means a blank followed it, so the next word is the file, even one
    // that starts with a mark: "> <x" names "<x".
    if (file.empty()) {
      if (i + 1 == words.size()) return false;
      file = words[++i];
    }
    if (mark == '<') {
      parsed->input = std::move(file);
    } else {
      parsed->output = std::move(file);
      // Set each time, so ">>a >b" ends with b and no appending.
      parsed->append = append;
    }
  }
  return true;
}

}  // namespace door
