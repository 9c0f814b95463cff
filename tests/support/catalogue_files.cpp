/*
 * Builds catalogue files as raw bytes and reads single fields back, so that tests can compare them
 * without the program's encoder. A record starts as 98 zero bytes and its fields are written over
 * them at fixed offsets. Records follow one another with no header, so record i starts at i * 98.
 */
#include "support/catalogue_files.h"

#include <cstring>

namespace door_test {

namespace {
void PutLe(std::string& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}
// Replaces as many bytes as it writes, so the record keeps its length and the rest of the field
// stays zero. Text that fills the field leaves no terminator.
void PutText(std::string& bytes, size_t at, const std::string& text, size_t width) {
  bytes.replace(at, text.size() < width ? text.size() : width, text.substr(0, width));
}
std::string Field(const std::string& bytes, size_t at, size_t width) {
  std::string field = bytes.substr(at, width);
  // With no zero byte, find returns npos and the whole width is kept, as for a 40-character
  // description.
  return field.substr(0, field.find('\0'));
}
}  // namespace

std::string HandRecordBytes(const HandRecord& r) {
  std::string bytes(98, '\0');
  PutLe(bytes, 0, static_cast<uint32_t>(r.size), 4);
  PutText(bytes, 4, r.fileName, 13);
  PutLe(bytes, 17, r.added, 4);
  PutText(bytes, 21, r.uploader, 33);
  PutText(bytes, 54, r.description, 40);
  PutLe(bytes, 94, static_cast<uint16_t>(r.downloads), 2);
  PutLe(bytes, 96, r.minBaud, 2);
  return bytes;
}

std::string HandCatalogue(const std::vector<HandRecord>& records) {
  std::string bytes;
  for (const HandRecord& r : records) bytes += HandRecordBytes(r);
  return bytes;
}

HandRecord NamedRecord(const std::string& name, int16_t downloads) {
  HandRecord r;
  r.size = static_cast<int32_t>(name.size() * 1000);
  r.fileName = name;
  r.added = 0x0557B1C5;
  r.uploader = "Uploader of " + name;
  r.description = "About " + name;
  r.downloads = downloads;
  r.minBaud = 2400;
  return r;
}

std::vector<std::string> CatalogueNames(const std::string& bytes) {
  std::vector<std::string> names;
  // A partial record at the end is left out: 200 bytes give two names.
  for (size_t at = 0; at + 98 <= bytes.size(); at += 98) names.push_back(Field(bytes, at + 4, 13));
  return names;
}

int16_t CatalogueDownloads(const std::string& bytes, size_t i) {
  // Unsigned bytes keep a value above 127 from being sign-extended before the two are joined. FF
  // FF becomes 65535 and then -1. Record i must be whole.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i * 98 + 94);
  return static_cast<int16_t>(p[0] | p[1] << 8);
}

std::string CatalogueDescription(const std::string& bytes, size_t i) { return Field(bytes, i * 98 + 54, 40); }

std::string CatalogueOfFiles(const std::vector<HandFile>& files) {
  std::vector<HandRecord> records;
  for (const HandFile& file : files) {
    HandRecord record = NamedRecord(file.name);
    // Replaces the size that NamedRecord made up from the length of the name.
    record.size = static_cast<int32_t>(file.bytes.size());
    records.push_back(record);
  }
  return HandCatalogue(records);
}

}  // namespace door_test
