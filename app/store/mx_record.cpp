// The catalogue record format: serialisation field by field and the packed
// date of addition.
#include <cstring>

#include "app/store/mx_record.h"

namespace {

void PutLittle32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutLittle16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t GetLittle32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

uint16_t GetLittle16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Copies text into a field of width bytes, up to its NUL, zero-filling the rest.
void PutText(uint8_t* at, int width, const char* text, int capacity) {
  const size_t length = strnlen(text, static_cast<size_t>(capacity < width ? capacity : width));
  std::memset(at, 0, static_cast<size_t>(width));
  std::memcpy(at, text, length);
}

// Copies a whole field of width bytes into a buffer of at least width bytes
// and terminates it in the buffer's last byte: the text is the field up to
// its NUL or its end, cut to fit. One fixed-size copy, no scan; what follows
// the NUL in the buffer is the field's own filling and is never read.
template <size_t kCapacity>
void GetText(char (&text)[kCapacity], const uint8_t* at, size_t width) {
  static_assert(kCapacity > 0);
  std::memcpy(text, at, width < kCapacity ? width : kCapacity);
  text[kCapacity - 1] = '\0';
}

}  // namespace

void EncodeRecord(const DescriptionRecord& record, uint8_t* bytes) {
  PutLittle32(bytes + kOffsetSize, static_cast<uint32_t>(record.lSize));
  PutText(bytes + kOffsetFileName, kFileNameField, record.szFileName, sizeof record.szFileName);
  PutLittle32(bytes + kOffsetAdded, record.ftAdded);
  PutText(bytes + kOffsetUploader, kUploaderField, record.szUploader, sizeof record.szUploader);
  PutText(bytes + kOffsetDescription, kDescriptionField, record.szDescription, sizeof record.szDescription);
  PutLittle16(bytes + kOffsetDownloads, static_cast<uint16_t>(record.nDownloads));
  PutLittle16(bytes + kOffsetMinBaud, record.nMinBaud);
}

void DecodeRecord(const uint8_t* bytes, DescriptionRecord& record) {
  record.lSize = static_cast<int32_t>(GetLittle32(bytes + kOffsetSize));
  GetText(record.szFileName, bytes + kOffsetFileName, kFileNameField);
  record.ftAdded = GetLittle32(bytes + kOffsetAdded);
  GetText(record.szUploader, bytes + kOffsetUploader, kUploaderField);
  GetText(record.szDescription, bytes + kOffsetDescription, kDescriptionField);
  record.nDownloads = static_cast<int16_t>(GetLittle16(bytes + kOffsetDownloads));
  record.nMinBaud = GetLittle16(bytes + kOffsetMinBaud);
}

bool RecordHasFileName(const uint8_t* bytes, const char* name) {
  const char* field = reinterpret_cast<const char*>(bytes + kOffsetFileName);
  const size_t length = strnlen(field, kFileNameField);
  return std::strlen(name) == length && std::memcmp(field, name, length) == 0;
}

uint32_t PackAdded(const door::LocalTime& when) {
  const auto bits = [](int value, uint32_t mask, int shift) { return (static_cast<uint32_t>(value) & mask) << shift; };
  return bits(when.hour, 0x1F, 0) | bits(when.minute, 0x3F, 5) | bits(when.year % 128, 0x7F, 11) |
         bits(when.month, 0x0F, 18) | bits(when.day, 0x1F, 22);
}

door::LocalTime UnpackAdded(uint32_t ftAdded) {
  door::LocalTime when{};
  when.hour = static_cast<int>(ftAdded & 0x1F);
  when.minute = static_cast<int>(ftAdded >> 5 & 0x3F);
  when.year = static_cast<int>(ftAdded >> 11 & 0x7F);  // modulo 128: the century is not stored
  when.month = static_cast<int>(ftAdded >> 18 & 0x0F);
  when.day = static_cast<int>(ftAdded >> 22 & 0x1F);
  return when;
}
