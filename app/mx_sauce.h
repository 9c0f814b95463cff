// SAUCE: the 128-byte description record that art editors append to an art
// file ("SAUCE" "00", title, author, group, date, sizes and display flags),
// usually after a Ctrl-Z and an optional block of 64-byte comment lines
// ("COMNT" first). Texts are code page 437, padded with blanks or NULs.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kSauceRecordSize = 128;
inline constexpr size_t kSauceCommentLineSize = 64;
inline constexpr size_t kSauceCommentIdSize = 5;  // "COMNT"
// The most of a file's end the record and its comment block can take, with
// the Ctrl-Z before them.
inline constexpr size_t kSauceLongestTail = 1 + kSauceCommentIdSize + 255 * kSauceCommentLineSize + kSauceRecordSize;

inline constexpr uint8_t kSauceCharacter = 1;   // data type: ANSI, ASCII, RIP...
inline constexpr uint8_t kSauceBinaryText = 5;  // data type: raw character/attribute pairs
inline constexpr uint8_t kSauceXBin = 6;

struct SauceRecord {
  // Texts with their padding trimmed, NUL-terminated.
  char szTitle[36];
  char szAuthor[21];
  char szGroup[21];
  char szDate[9];         // CCYYMMDD as stored
  char szTInfoS[23];      // font name for character files
  uint32_t lFileSize;     // the size the record gives for the art before it
  uint8_t nDataType;
  uint8_t nFileType;
  uint16_t nTInfo[4];     // TInfo1..TInfo4
  uint8_t nComments;      // comment lines the record announces
  uint8_t nFlags;         // TFlags
  // Derived from the above and the file:
  uint16_t nWidth;        // characters a row; 0 when the record does not say
  bool bIceColour;        // the blink bit selects bright backgrounds
  uint8_t nCommentLines;  // lines of the comment block found before the record, whatever
                          // nComments says; 0 when there is none
  uint64_t lDataSize;     // bytes of art before the comment block, the record and the Ctrl-Z
};

// Parses the record at the end of a file of fileSize bytes whose last size
// bytes are tail (the whole file or its last kSauceLongestTail bytes). False,
// with *sauce zeroed, when there is no record of version 00.
bool ParseSauce(const uint8_t* tail, size_t size, uint64_t fileSize, SauceRecord* sauce);
// Reads the end of the open regular file fd (its position is not used) and
// parses it. False when it has no record or cannot be read.
bool ReadSauce(int fd, SauceRecord* sauce);
// Opens an art file for reading its record (through the file-system
// driver); -1 when it cannot be opened or is no regular file.
int OpenArtForSauce(const char* szFileName);
// ReadSauce of the named file.
bool ReadSauceOfFile(const char* szFileName, SauceRecord* sauce);
