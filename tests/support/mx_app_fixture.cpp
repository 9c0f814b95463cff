/*
 * Edits a catalogue entry by copying its record out, changing one field and storing the whole
 * record back, and runs each test inside its own working directory between two program resets.
 */
#include "support/mx_app_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include "app/testing/mx_reset.h"

namespace door_test {

void SetEntryDescriptionForTest(DescriptionEntry* entry, const char* format, ...) {
  DescriptionRecord record = EntryRecord(entry);
  va_list args;
  va_start(args, format);
  std::vsnprintf(record.szDescription, sizeof record.szDescription, format, args);
  va_end(args);
  SetEntryRecord(entry, record);
}

void SetEntryNameForTest(DescriptionEntry* entry, const char* name) {
  DescriptionRecord record = EntryRecord(entry);
  std::snprintf(record.szFileName, sizeof record.szFileName, "%s", name);
  SetEntryRecord(entry, record);
}

void AppTest::SetUp() {
  DoorTest::SetUp();
  char cwd[PATH_MAX];
  startDir = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ResetProgramForTest();
  std::snprintf(szCurrentDir, sizeof szCurrentDir, "%s", dir.path().c_str());
}

void AppTest::TearDown() {
  ResetProgramForTest();
  // The process has to leave dir before the fixture is destroyed, since that removes the
  // directory.
  if (chdir(startDir.c_str()) != 0) ADD_FAILURE() << "cannot return to " << startDir;
  DoorTest::TearDown();
}

void AppTest::SetHome(const std::string& home) {
  // The base directory carries a trailing slash, so home comes without one: "/tmp/x" gives
  // "/tmp/x/" and "/tmp/x/Murantix.dat".
  std::snprintf(szAnsiBaseDir, sizeof szAnsiBaseDir, "%s/", home.c_str());
  std::snprintf(szAnsiDatFile, sizeof szAnsiDatFile, "%s", (home + "/Murantix.dat").c_str());
}

}  // namespace door_test
