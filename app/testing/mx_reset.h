// Puts the program's globals back as at program load, so tests, fuzzers and
// benchmarks can run many sessions in one process. A new global of the
// program is reset here, in ResetProgramForTest, and named in the list of
// tests/app/reset_test.cpp, whose scan of app/ fails on a global it misses.
#pragma once

// Every global of the program: the streams closed, the catalogue list, the
// configuration, the transfer state with the default archiver runners, the
// start-up values (screen lines, start directory), the import's and the
// upload's file state, the break-in hooks' saved screen and the view speed.
void ResetProgramForTest();

// Only the catalogue list and what it noted of the file, as a second node
// or a fresh load would start; the configuration stays.
void ResetListForTest();

// Lets the list hold only n more entries than it holds now before the
// program runs out of memory; -1 takes the limit away.
void LimitListEntriesForTest(long n);
