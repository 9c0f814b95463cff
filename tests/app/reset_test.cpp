// The reset of the program's globals: each global back at its load value,
// and every global the program's sources define known to the reset.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/murantix.h"
#include "app/mx_art_names.h"
#include "app/mx_comm.h"
#include "app/mx_describe.h"
#include "app/mx_transfer_exit.h"
#include "app/mx_view_speed.h"
#include "app/store/mx_datlock.h"
#include "app/testing/mx_reset.h"
#include "support/door_fixture.h"

namespace door_test {
namespace {

namespace fs = std::filesystem;

// Every variable the program defines outside a function (and every static
// inside one), with what puts it back: the reset's own code, or a reset
// function next to the variable that the reset calls. A global added to the
// program goes in ResetProgramForTest and here.
const std::set<std::string> kGlobalsTheResetCovers = {
    // start-up
    "nScreenLines", "szCurrentDir",
    // configuration
    "nSysop", "lMaxZipSize", "lMaxUploadSize", "szAnsiDir", "szAnsiBaseDir", "szAnsiDatFile", "szArchiveID",
    "szArchivePath", "nNumberArchivers", "szProtocolID", "szProtocolPath", "nNumberProtocols",
    // the log (CloseAllStreams, ForgetLogPathForTest)
    "LOGFILE", "szOpenedLogPath",
    // the catalogue file and its lock (CloseAllStreams)
    "nCatalogueHandle", "gCatalogueLock", "LastSeenCatalogue",
    // the list (ResetListForTest)
    "FirstListEntry", "LastListEntry", "nDescriptionsRead", "nTagged", "AnsiFile", "ListHasRoomFor", "pEntries",
    "nEntries", "nCapacity", "gMarks", "gNewEntry",
    // transfers
    "szArchiveFile", "RunArchiver", "ArchiverProgramInstalled", "szTransferDir", "szArtDirPath",
    "nNextTransferNumber", "nTransferLockHandle", "pTransferCleanUpProcess",
    // import and upload (ForgetArtDirectoryNames, ForgetImportForTest)
    "DirEntry", "vArtNames", "bArtNamesComplete", "szArtNamesPath", "szArtPath", "nSource", "pImporting",
    // the break-in hooks (ForgetSavedScreenForTest)
    "SaveScreenBuffer", "BeforeSave",
    "lViewSpeed",
    // the reset's own limit for the list
    "nListEntriesAllowed",
};

std::string ReadSource(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source with comments, string and character literals and preprocessor
// lines blanked out, so braces and semicolons in them do not count.
std::string CodeOnly(const std::string& source) {
  std::string code;
  code.reserve(source.size());
  size_t i = 0;
  bool lineStart = true;
  while (i < source.size()) {
    const char c = source[i];
    if (lineStart && c == '#') {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      const size_t end = source.find("*/", i + 2);
      i = end == std::string::npos ? source.size() : end + 2;
      code += ' ';
      continue;
    }
    if (c == '"' || c == '\'') {
      ++i;
      while (i < source.size() && source[i] != c) i += source[i] == '\\' ? 2 : 1;
      ++i;
      code += c == '"' ? "\"\"" : "' '";
      continue;
    }
    if (c == '\n') {
      lineStart = true;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      lineStart = false;
    }
    code += c;
    ++i;
  }
  return code;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool StartsWithWord(const std::string& text, const char* word) {
  const size_t n = std::strlen(word);
  return text.compare(0, n, word) == 0 && (text.size() == n || !(std::isalnum(static_cast<unsigned char>(text[n])) ||
                                                                 text[n] == '_'));
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name a variable definition defines, or empty when the statement
// defines no variable (a declaration of a function, a type, a constant).
std::string DefinedVariable(std::string statement) {
  statement = Trimmed(statement);
  for (const char* skipped : {"using", "typedef", "template", "static_assert", "extern", "friend", "namespace",
                              "return"}) {
    if (StartsWithWord(statement, skipped)) return "";
  }
  if (StartsWithWord(statement, "static")) statement = Trimmed(statement.substr(6));
  // "struct dirent* entry": the keyword only names the type.
  for (const char* keyword : {"struct", "class", "enum", "union"}) {
    if (StartsWithWord(statement, keyword)) statement = Trimmed(statement.substr(std::strlen(keyword)));
  }
  if (statement.find("constexpr") != std::string::npos || statement.find("operator") != std::string::npos) return "";
  std::string head = statement.substr(0, statement.find('='));
  // A constant, unless only what it points to is constant.
  const bool pointer = head.find('*') != std::string::npos;
  const bool constantPointer = head.find("* const") != std::string::npos || head.find("*const") != std::string::npos;
  if (StartsWithWord(statement, "const") && (!pointer || constantPointer)) return "";
  const size_t pointerToFunction = statement.find("(*");
  if (pointerToFunction != std::string::npos && pointerToFunction < head.size()) {
    size_t end = pointerToFunction + 2;
    while (end < statement.size() && IsNameChar(statement[end])) ++end;
    return statement.substr(pointerToFunction + 2, end - pointerToFunction - 2);
  }
  if (head.find('(') != std::string::npos) return "";  // a function declared
  head = head.substr(0, std::min(head.find('['), head.find('{')));
  head = Trimmed(head);
  size_t begin = head.size();
  while (begin > 0 && IsNameChar(head[begin - 1])) --begin;
  // A bare word (a stray semicolon's leftovers) is no definition.
  if (begin == 0) return "";
  return head.substr(begin);
}

// The variables a source defines at namespace scope, and the statics of
// its functions.
std::vector<std::string> DefinedGlobals(const std::string& source) {
  const std::string code = CodeOnly(source);
  std::vector<std::string> names;
  std::vector<bool> blocks;  // true for a namespace's or extern "C" braces
  std::string statement;
  size_t i = 0;
  auto AtNamespaceScope = [&blocks] { return std::all_of(blocks.begin(), blocks.end(), [](bool b) { return b; }); };
  while (i < code.size()) {
    const char c = code[i++];
    if (!AtNamespaceScope()) {
      // Inside a function or a type: only a static variable matters.
      if (c == '{') blocks.push_back(false);
      if (c == '}') blocks.pop_back();
      if (c == ';' || c == '{' || c == '}') {
        const std::string inner = Trimmed(statement);
        if (StartsWithWord(inner, "static")) {
          const std::string name = DefinedVariable(inner);
          if (!name.empty()) names.push_back(name);
        }
        statement.clear();
      } else {
        statement += c;
      }
      continue;
    }
    if (c == '{') {
      const std::string head = Trimmed(statement);
      if (StartsWithWord(head, "namespace") || StartsWithWord(head, "extern")) {
        blocks.push_back(true);
        statement.clear();
        continue;
      }
      const bool assigned = !head.empty() && head.back() == '=';
      const bool type = StartsWithWord(head, "struct") || StartsWithWord(head, "class") ||
                        StartsWithWord(head, "enum") || StartsWithWord(head, "union");
      if (assigned || (!head.empty() && head.find('(') == std::string::npos && !type)) {
        // A variable's braced initialiser: skip to its end, keep the head.
        int depth = 1;
        while (i < code.size() && depth > 0) {
          if (code[i] == '{') ++depth;
          if (code[i] == '}') --depth;
          ++i;
        }
        continue;
      }
      blocks.push_back(false);
      statement.clear();
      continue;
    }
    if (c == '}') {
      if (!blocks.empty()) blocks.pop_back();
      statement.clear();
      continue;
    }
    if (c == ';') {
      const std::string name = DefinedVariable(statement);
      if (!name.empty()) names.push_back(name);
      statement.clear();
      continue;
    }
    statement += c;
  }
  return names;
}

TEST(ProgramReset, KnowsEveryGlobalTheProgramDefines) {
  const fs::path app = fs::path(MURANTIX_SOURCE_DIR) / "app";
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(app)) {
    if (entry.path().extension() != ".cpp") continue;
    for (const std::string& name : DefinedGlobals(ReadSource(entry.path()))) {
      found.insert(name);
      EXPECT_EQ(kGlobalsTheResetCovers.count(name), 1U)
          << name << " (" << entry.path().filename().string()
          << ") is a global the reset does not know: reset it in ResetProgramForTest and list it here";
    }
  }
  for (const std::string& name : kGlobalsTheResetCovers) {
    EXPECT_EQ(found.count(name), 1U) << name << " is listed but no longer defined in app/";
  }
}

TEST(ProgramReset, TheSourceScanFindsEachKindOfDefinition) {
  const std::string source =
      "#include \"x.h\"\n"
      "// int commented;\n"
      "int nPlain;\n"
      "char szText[80] = \"a;b{\";\n"
      "const char szConstant[] = \"x\";\n"
      "constexpr int kLimit = 3;\n"
      "extern int nElsewhere;\n"
      "struct dirent* pEntry;\n"
      "const Shape* pShown = nullptr;\n"
      "const char* const szFixed = \"y\";\n"
      "int (*Runner)(const char* program, int n) =\n    Default;\n"
      "void Declared(int n = 2);\n"
      "bool operator==(const Shape& a, const Shape& b) {\n  return a.nField == b.nField;\n}\n"
      "struct Shape { int nField; };\n"
      "namespace {\n"
      "std::vector<std::string> vNames;  // sorted\n"
      "Stamp stamp{1, {2}};\n"
      "int Count() {\n  static int nCalls = 0;\n  int local = 0;\n  return ++nCalls + local;\n}\n"
      "}  // namespace\n";
  const std::vector<std::string> expected = {"nPlain", "szText", "pEntry", "pShown", "Runner", "vNames", "stamp", "nCalls"};
  EXPECT_EQ(DefinedGlobals(source), expected);
}

TEST(ProgramReset, PutsTheReachableGlobalsBackAsAtLoad) {
  TempDir dir;
  dir.Write("ABC.ANS", "x");
  nScreenLines = 23;
  std::snprintf(szCurrentDir, sizeof szCurrentDir, "/somewhere");
  nSysop = 1;
  lMaxZipSize = 9;
  lMaxUploadSize = 1;
  std::snprintf(szAnsiDir, sizeof szAnsiDir, "art");
  nNumberArchivers = 2;
  nNumberProtocols = 3;
  nTagged = 4;
  nDescriptionsRead = 1;
  LastSeenCatalogue.bValid = true;
  std::snprintf(szArchiveFile, sizeof szArchiveFile, "a.zip");
  std::snprintf(szTransferDir, sizeof szTransferDir, "t1");
  nNextTransferNumber = 7;
  struct dirent entry {};
  DirEntry = &entry;
  ReadArtDirectoryNames(dir.path().c_str());
  ASSERT_TRUE(ArtNameTaken("abc.ans"));
  lViewSpeed = 2400;

  ResetProgramForTest();

  EXPECT_EQ(nScreenLines, 24);
  EXPECT_STREQ(szCurrentDir, "");
  EXPECT_EQ(nSysop, 0);
  EXPECT_EQ(lMaxZipSize, 0);
  EXPECT_EQ(lMaxUploadSize, kDefaultMaxUploadSize);
  EXPECT_STREQ(szAnsiDir, "");
  EXPECT_EQ(nNumberArchivers, 0);
  EXPECT_EQ(nNumberProtocols, 0);
  EXPECT_EQ(nTagged, 0);
  EXPECT_EQ(nDescriptionsRead, 0);
  EXPECT_FALSE(LastSeenCatalogue.bValid);
  EXPECT_EQ(LOGFILE, nullptr);
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_STREQ(szArchiveFile, "");
  EXPECT_STREQ(szTransferDir, "");
  EXPECT_EQ(nNextTransferNumber, 1);
  EXPECT_EQ(nTransferLockHandle, -1);
  EXPECT_EQ(DirEntry, nullptr);
  EXPECT_EQ(pTransferCleanUpProcess, nullptr);
  EXPECT_EQ(RunArchiver, RunArchiverWithLauncher);
  EXPECT_EQ(lViewSpeed, 0U);
  // The names cache is gone: with no directory read, the question goes to
  // the (empty) path, which cannot be read and so answers taken.
  EXPECT_TRUE(ArtNameTaken("anything.ans"));
  ReadArtDirectoryNames(dir.path().c_str());
  EXPECT_FALSE(ArtNameTaken("other.ans"));
  ResetProgramForTest();
}

}  // namespace
}  // namespace door_test
