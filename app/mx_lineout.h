// Positioned, coloured text output, and the bottom-line messages built on it.
#pragma once

// Shows a text as data: without colour codes, and with every byte the
// caller's terminal would act on (below 32, and 127) shown as a blank, so a
// description or file name holding Escape or a form feed cannot move the
// cursor, clear the screen or start a sequence. Nothing when text is null.
void ShowText(const char* text);

// Attribute fg + 16 * bg (fg 0-15, bg 0-7). Moves the cursor to row, col only
// when both are nonzero, sets the attribute, clears to the end of the line
// when clear is nonzero, then shows text with ShowText (nothing when it is null).
void LineOut(int fg, int bg, int row, int col, const char* text, int clear);

// Clears the bottom row (nScreenLines), all 80 columns, in attribute and
// writes text from its first column, at most 79 characters of it: prompts in
// 0x17, failures in 0x47, neutral texts in 0x07.
void BottomLineMessage(int attribute, const char* text);

// A failure message on the bottom line in grey on red, then a wait for a key.
void FailureMessage(const char* text);

struct DescriptionRecord;

// Shows text at a column of a row in the attribute in force, with ShowText:
// a description may hold characters that formatted output would take as
// colour codes, or controls of the caller's terminal.
void ShowAt(int row, int col, const char* text);

// Columns of a catalogue entry's row, as the listing, the download, the
// import and the description entry show it.
inline constexpr int kRowNameColumn = 7;
inline constexpr int kRowSizeColumn = 20;
inline constexpr int kRowSpeedColumn = 27;
inline constexpr int kRowDownloadsColumn = 35;
inline constexpr int kRowDescriptionColumn = 39;

// A catalogue entry's name, size, minimum speed, downloads and description
// in the attribute in force.
void CatalogueRowOut(int row, const DescriptionRecord& record);

// A file's row: its name in white from nameColumn with the rest of the row
// cleared, its size in grey at sizeColumn.
void FileRowOut(int row, int nameColumn, int sizeColumn, const char* name, long size);
