// Catalogue files built by hand for tests, byte by byte from the record
// layout (offsets and widths), independent of the program's own encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door_test {

struct HandRecord {
  int32_t size = 0;
  std::string fileName;
  uint32_t added = 0;
  std::string uploader;
  std::string description;  // up to 40 characters; 40 leaves no terminator
  int16_t downloads = 0;
  uint16_t minBaud = 0;
};

// 98 bytes: size at 0 (4), name at 4 (13), added at 17 (4), uploader at 21
// (33), description at 54 (40), downloads at 94 (2), minimum speed at 96 (2).
std::string HandRecordBytes(const HandRecord& r);
std::string HandCatalogue(const std::vector<HandRecord>& records);
// A simple record named name, for tests that need many.
HandRecord NamedRecord(const std::string& name, int16_t downloads = 0);
// A name and what its file holds.
struct HandFile {
  std::string name;
  std::string bytes;
};
// The catalogue of NamedRecord entries for the files, each with its file's size.
std::string CatalogueOfFiles(const std::vector<HandFile>& files);

// The file names of a catalogue's whole records, in order.
std::vector<std::string> CatalogueNames(const std::string& bytes);
// The download counter of record i.
int16_t CatalogueDownloads(const std::string& bytes, size_t i);
// The description of record i (up to its NUL or 40 characters).
std::string CatalogueDescription(const std::string& bytes, size_t i);

}  // namespace door_test
