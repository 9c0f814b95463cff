// Parsing the catalogue tool's command line: a command and its options, in
// any order.
#include "cattool/cat_options.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cattool/cat_text.h"

namespace cattool {
namespace {

// Turns the argument list into a ToolOptions in two passes. The first pass splits words into
// options, the command and its arguments, and holds the options back because the command may come
// after them. Once the command is known, each held option is checked against it by Allowed and
// stored by ApplyOption, which hands what it does not know to ApplyWebOption. CheckArguments comes
// last, as the number of files render takes depends on an option. Each step reports failure
// through the shared error text, and the first failure ends the parse.
constexpr const char* kCommands[] = {"list", "export", "import", "check", "add", "remove", "web", "render"};

bool IsCommand(std::string_view word) {
  for (const char* command : kCommands) {
    if (word == command) return true;
  }
  return false;
}

// Which commands an option belongs to.
bool Allowed(std::string_view option, const std::string& command) {
  // The option's name has its long form by now, and a name that matches no line here is rejected
  // for every command, so misspelt options are caught here and not in ApplyOption.
  if (option == "--config") return true;
  if (option == "--csv" || option == "--json") return command == "export" || command == "import";
  if (option == "--output") return command == "export";
  if (option == "--replace" || option == "--merge") return command == "import";
  if (option == "--uploader") return command == "add" || command == "import";
  if (option == "--description" || option == "--min-baud") return command == "add";
  if (option == "--delete-files") return command == "remove";
  if (option == "--jobs" || option == "--force") return command == "web";
  if (option == "--columns" || option == "--ice" || option == "--nine-pixel" || option == "--length" ||
      option == "--placeholder") {
    return command == "render";
  }
  return false;
}

// Splits "--name=value"; "-c X" and "-o X" take the next argument.
struct Option {
  std::string name;
  std::string value;
  bool hasValue = false;
};

// A new option with a value must be listed here as well as in Allowed and in one of the two apply
// functions; otherwise ReadOption refuses its value.
bool TakesValue(std::string_view name) {
  return name == "--config" || name == "--output" || name == "--uploader" || name == "--description" ||
         name == "--min-baud" || name == "--jobs" || name == "--columns" || name == "--length" ||
         name == "--placeholder";
}

// Splits the word at *i into a name and an optional value, and moves *i on when the value is the
// next argument. It does not judge whether the name is known; that waits for Allowed.
bool ReadOption(int argc, char** argv, int* i, Option* option, std::string* error) {
  const std::string_view word = argv[*i];
  // Only the first equals sign splits, so "--description=a=b" gives the value "a=b". Without one,
  // find returns npos and substr takes the whole word as the name.
  const size_t equals = word.find('=');
  option->name = std::string(word.substr(0, equals));
  if (option->name == "-c") option->name = "--config";
  if (option->name == "-o") option->name = "--output";
  if (equals != std::string_view::npos) {
    option->value = std::string(word.substr(equals + 1));
    // "--uploader=" counts as having a value, an empty one, which is why a flag is kept beside the
    // text.
    option->hasValue = true;
  } else if (TakesValue(option->name) && word.size() == 2 && *i + 1 < argc) {
    // Only the two-character forms get here: "-o out.csv" takes the next word, while "--output
    // out.csv" is refused below as needing a value. The increment keeps the caller's loop from
    // reading the value again as an argument.
    option->value = argv[++*i];
    option->hasValue = true;
  }
  // Catches both directions: a value missing, as in a final "-c", and one too many, as in
  // "--force=1".
  if (TakesValue(option->name) != option->hasValue) {
    *error = option->hasValue ? option->name + " takes no value" : option->name + " needs a value";
    return false;
  }
  return true;
}

bool ParseNumberOption(const Option& option, int64_t min, int64_t max, int64_t* value, std::string* error) {
  std::string reason;
  if (ParseWholeNumber(option.value, min, max, value, &reason)) return true;
  *error = option.name + ": " + reason;
  return false;
}

// The options of web and render.
bool ApplyWebOption(const Option& option, ToolOptions* options, std::string* error) {
  const std::string& name = option.name;
  if (name == "--jobs") return ParseNumberOption(option, 1, kMostJobs, &options->nJobs, error);
  // The lower limit of 1 keeps 0 free to mean that no width was given; --length accepts 0, so its
  // unset value is -1 instead.
  if (name == "--columns") return ParseNumberOption(option, 1, UINT16_MAX, &options->nColumns, error);
  if (name == "--length") return ParseNumberOption(option, 0, INT64_MAX, &options->nLength, error);
  if (name == "--force") options->bForce = true;
  if (name == "--ice") options->bIceColours = true;
  if (name == "--nine-pixel") options->bNinePixel = true;
  if (name == "--placeholder") {
    options->placeholder = option.value;
    // Recorded apart from the text so that an empty placeholder still selects placeholder mode;
    // CheckArguments then expects two files instead of three.
    options->bHasPlaceholder = true;
  }
  return true;
}

// Options are applied in the order given and a repeated one overwrites the earlier value, so
// "--merge --replace" ends as replace. The format is the exception, where a contradiction is an
// error.
bool ApplyOption(const Option& option, ToolOptions* options, std::string* error) {
  const std::string& name = option.name;
  if (name == "--config") {
    options->config = option.value;
  } else if (name == "--csv" || name == "--json") {
    const Format format = name == "--csv" ? Format::kCsv : Format::kJson;
    // Repeating the same format passes; only --csv together with --json fails.
    if (options->format != Format::kNone && options->format != format) {
      *error = "--csv and --json exclude each other";
      return false;
    }
    options->format = format;
  } else if (name == "--output") {
    options->output = option.value;
  } else if (name == "--replace") {
    options->bReplace = true;
  } else if (name == "--merge") {
    options->bReplace = false;
  } else if (name == "--uploader") {
    options->uploader = option.value;
  } else if (name == "--description") {
    options->description = option.value;
    options->bHasDescription = true;
  } else if (name == "--min-baud") {
    std::string reason;
    if (!ParseWholeNumber(option.value, 0, UINT16_MAX, &options->nMinBaud, &reason)) {
      *error = "--min-baud: " + reason;
      return false;
    }
  } else if (name == "--delete-files") {
    options->bDeleteFiles = true;
  } else {
    // Names not handled above belong to web or render; Allowed has already turned away the unknown
    // ones.
    return ApplyWebOption(option, options, error);
  }
  return true;
}

// Needs the options applied first, since bHasPlaceholder decides how many files render takes.
bool CheckArguments(const ToolOptions& options, std::string* error) {
  const std::string& command = options.command;
  const size_t count = options.args.size();
  if ((command == "list" || command == "check" || command == "export") && count != 0) {
    *error = command + " takes no file names";
    return false;
  }
  if (command == "import" && count != 1) {
    *error = "import takes one file (- for standard input)";
    return false;
  }
  if (command == "web" && count != 1) {
    *error = "web takes one directory, the site's";
    return false;
  }
  if (command == "render" && count != (options.bHasPlaceholder ? 2u : 3u)) {
    *error = options.bHasPlaceholder ? "render --placeholder takes the image and thumbnail files"
                                     : "render takes the art file, the image and the thumbnail files";
    return false;
  }
  if ((command == "add" || command == "remove") && count == 0) {
    *error = command + " needs at least one file name";
    return false;
  }
  return true;
}

}  // namespace

// Expects *options to hold its defaults on entry, as only what the command line gives is set.
// After kUsageError it may be partly filled and *error holds the reason; kHelp and kVersion return
// at once, before later words are looked at.
ParseResult ParseToolOptions(int argc, char** argv, ToolOptions* options, std::string* error) {
  // Options wait here until the command is known: in "--force web site" the option comes before
  // the command that allows it.
  std::vector<Option> given;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!optionsEnded && word == "--") {
      // Words after "--" are never options, so "remove -- -x.ans" names a file that begins with a
      // dash. A second "--" is an ordinary word.
      optionsEnded = true;
    } else if (!optionsEnded && (word == "--help" || word == "-h")) {
      return ParseResult::kHelp;
    } else if (!optionsEnded && word == "--version") {
      return ParseResult::kVersion;
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      Option option;
      if (!ReadOption(argc, argv, &i, &option, error)) return ParseResult::kUsageError;
      given.push_back(option);
    } else if (options->command.empty()) {
      // Reached also by a lone "-", which is too short for an option: before the command it is an
      // unknown command, after it an argument, as import uses for standard input.
      if (!IsCommand(word)) {
        *error = "unknown command \"" + std::string(word) + "\"";
        return ParseResult::kUsageError;
      }
      options->command = std::string(word);
    } else {
      options->args.emplace_back(word);
    }
  }
  if (options->command.empty()) {
    *error = "no command given";
    return ParseResult::kUsageError;
  }
  for (const Option& option : given) {
    if (!Allowed(option.name, options->command)) {
      *error = "unknown option " + option.name + " for " + options->command;
      return ParseResult::kUsageError;
    }
    if (!ApplyOption(option, options, error)) return ParseResult::kUsageError;
  }
  return CheckArguments(*options, error) ? ParseResult::kRun : ParseResult::kUsageError;
}

void PrintToolUsage() {
  std::fputs(
      "usage: murantix-catalogue [--config=PATH] COMMAND [OPTIONS] [ARGUMENTS]\n"
      "\n"
      "  list                            the catalogue as a table\n"
      "  export [--csv|--json] [-o FILE] the catalogue as CSV (the default) or JSON\n"
      "  import [--csv|--json] [--merge|--replace] [--uploader=NAME] FILE|-\n"
      "                                  entries from CSV or JSON; merge updates and adds\n"
      "                                  (the default), replace makes them the whole catalogue\n"
      "  check                           missing art files, size mismatches, duplicates, bad names\n"
      "  add [--description=TEXT] [--uploader=NAME] [--min-baud=N] FILE...\n"
      "                                  copies art files into the gallery and catalogues them\n"
      "  remove [--delete-files] NAME... removes entries (and their art files)\n"
      "  web [--jobs=N] [--force] OUTDIR the gallery as a static web site in OUTDIR: pages,\n"
      "                                  renders and thumbnails (again only what changed)\n"
      "  render [--columns=N] [--ice] [--nine-pixel] [--length=N] ART IMAGE.png THUMB.png\n"
      "  render --placeholder=TEXT IMAGE.png THUMB.png\n"
      "                                  one piece (or a placeholder) to PNG as web renders it\n"
      "\n"
      "--config names Murantix.cfg or the directory that holds it (default: the\n"
      "current directory). Exit status: 0 done, 1 problems found or a wrong\n"
      "command line, 2 an error (nothing changed; add adds the files that fit).\n",
      stdout);
}

}  // namespace cattool
