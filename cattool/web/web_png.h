// PNG pieces the web command needs beyond libansilove's renders: the size in
// a header, and a thumbnail shrunk from the top of an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cattool {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The width and height a PNG's header gives; false when bytes do not start
// with a PNG signature and header.
bool ReadPngSize(const uint8_t* bytes, size_t size, PngSize* found);

// A thumbnail is the top kThumbnailSourceRows pixel rows of an image (30
// rows of text), each kThumbnailScale x kThumbnailScale block averaged.
inline constexpr uint32_t kThumbnailScale = 2;
inline constexpr uint32_t kThumbnailSourceRows = 480;

// The thumbnail of png as an RGB PNG; false with the reason when png does
// not decode. Only the rows the thumbnail needs are decoded.
bool MakeThumbnail(const std::vector<uint8_t>& png, std::vector<uint8_t>* thumbnail, std::string* error);

}  // namespace cattool
