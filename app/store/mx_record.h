// The catalogue record: a 98-byte entry of Murantix.dat (little-endian
// numbers, no padding), its serialisation and the packed date of addition.
#pragma once

#include <cstdint>

#include "door/drivers/clock.h"

inline constexpr int kRecordSize = 98;
inline constexpr int kFileNameField = 13;     // 8.3 name, at most 12 characters and a NUL
inline constexpr int kUploaderField = 33;     // at most 32 characters and a NUL
inline constexpr int kDescriptionField = 40;  // 1 to 40 characters; a full field has no NUL

// Byte offsets of the fields in a record.
inline constexpr int kOffsetSize = 0;
inline constexpr int kOffsetFileName = 4;
inline constexpr int kOffsetAdded = 17;
inline constexpr int kOffsetUploader = 21;
inline constexpr int kOffsetDescription = 54;
inline constexpr int kOffsetDownloads = 94;
inline constexpr int kOffsetMinBaud = 96;

// One catalogue entry in memory. Records are written to and read from the
// file field by field; the layout of this struct is not the file's. The
// numbers come first so that the struct has no padding inside (100 bytes).
struct DescriptionRecord {
  int32_t lSize;          // size of the art file in bytes
  uint32_t ftAdded;       // see PackAdded
  int16_t nDownloads;
  uint16_t nMinBaud;      // lowest speed allowed to view it, 0 for any
  char szFileName[kFileNameField];
  char szUploader[kUploaderField];
  // 40 characters in the file; the extra byte keeps a full description
  // terminated in memory.
  char szDescription[kDescriptionField + 1];
};

// Serialises a record into kRecordSize bytes: text fields up to their NUL,
// the rest of each field zero.
void EncodeRecord(const DescriptionRecord& record, uint8_t* bytes);
// Reads kRecordSize bytes; each text field up to its NUL or the field's end
// (cut to fit where a damaged field has no NUL).
void DecodeRecord(const uint8_t* bytes, DescriptionRecord& record);
// True when the record's file name is exactly name (case-sensitive).
bool RecordHasFileName(const uint8_t* bytes, const char* name);

// ftAdded: hour in bits 0-4, minute 5-10, year modulo 128 in 11-17, month
// 18-21, day 22-26, bits 27-31 zero.
uint32_t PackAdded(const door::LocalTime& when);
door::LocalTime UnpackAdded(uint32_t ftAdded);
