// Thumbnails through libpng: the top rows of a render decoded to RGB, block
// averaged, and encoded again.
#include "cattool/web/web_png.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace cattool {
namespace {

// Shrinks the top of a PNG held in memory into a smaller PNG, and reads an image's size from its
// first bytes alone. MakeThumbnail drives the path: ReadPngSize gives the dimensions,
// DecodeTopRows fills a packed RGB buffer through a MemoryReader, Shrink averages it and EncodeRgb
// compresses the result. The buffer is sized from the header before libpng sees the image, so
// DecodeTopRows compares libpng's width and row length with it before writing any row.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kHeaderEnd = 24;  // signature, chunk length and type, width, height
constexpr uint32_t kLargestSide = 1u << 20;

// PNG stores numbers high byte first: 00 00 02 80 gives 2 * 256 + 128 = 640. The casts precede the
// shifts because a uint8_t promotes to int, which a high byte shifted by 24 can overflow.
uint32_t Big32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 |
         static_cast<uint32_t>(at[3]);
}

struct MemoryReader {
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

// libpng calls this for more input. The cursor stays within size, so the subtraction cannot wrap;
// on a short buffer png_error jumps to the setjmp in DecodeTopRows and does not return.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->size - reader->at < count) png_error(png, "the image ends early");
  std::memcpy(out, reader->bytes + reader->at, count);
  reader->at += count;
}

// Decodes the first rows of the image into pixels (rows x width RGB
// triples). libpng reports errors by a long jump back here, so nothing in
// this function has a destructor.
bool DecodeTopRows(MemoryReader* reader, uint32_t width, uint32_t rows, uint8_t* pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, reader, ReadFromMemory);
  png_set_user_limits(png, kLargestSide, kLargestSide);
  png_read_info(png, info);
  // Palette, grey and 16-bit images become 8-bit RGB without alpha, three bytes a pixel. The row
  // length shows this only after png_read_update_info.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  const bool interlaced = png_set_interlace_handling(png) != 1;
  png_read_update_info(png, info);
  // An interlaced image spreads its rows over several passes, so one sweep would not complete the
  // top rows; it is refused.
  const bool fits = !interlaced && png_get_image_width(png, info) == width &&
                    png_get_rowbytes(png, info) == static_cast<size_t>(width) * 3;
  if (fits) {
    for (uint32_t row = 0; row < rows; ++row) png_read_row(png, pixels + static_cast<size_t>(row) * width * 3, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return fits;
}

// Each output pixel is the mean of the block of source pixels it covers.
std::vector<uint8_t> Shrink(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t rows, uint32_t outWidth,
                            uint32_t outRows) {
  std::vector<uint8_t> out(static_cast<size_t>(outWidth) * outRows * 3);
  for (uint32_t y = 0; y < outRows; ++y) {
    for (uint32_t x = 0; x < outWidth; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      uint32_t count = 0;
      // The bounds cut blocks at the right and bottom edges: with width 5 the third output column
      // averages source column 4 alone. MakeThumbnail rounds the output size up, so every block
      // has at least one pixel and count is not zero.
      for (uint32_t sy = y * kThumbnailScale; sy < std::min(rows, (y + 1) * kThumbnailScale); ++sy) {
        for (uint32_t sx = x * kThumbnailScale; sx < std::min(width, (x + 1) * kThumbnailScale); ++sx) {
          const uint8_t* pixel = pixels.data() + (static_cast<size_t>(sy) * width + sx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
          ++count;
        }
      }
      uint8_t* target = out.data() + (static_cast<size_t>(y) * outWidth + x) * 3;
      // Adding half of count rounds to nearest: 10 + 11 + 11 + 11 = 43 gives (43 + 2) / 4 = 11.
      for (int c = 0; c < 3; ++c) target[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

bool EncodeRgb(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t rows, std::vector<uint8_t>* png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = rows;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call only measures; the second writes, and the last resize fits the vector to the
  // bytes written.
  if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) return false;
  png->resize(size);
  if (!png_image_write_to_memory(&image, png->data(), &size, 0, pixels.data(), 0, nullptr)) return false;
  png->resize(size);
  return true;
}

}  // namespace

bool ReadPngSize(const uint8_t* bytes, size_t size, PngSize* found) {
  if (size < kHeaderEnd || std::memcmp(bytes, kSignature, sizeof kSignature) != 0 ||
      std::memcmp(bytes + 12, "IHDR", 4) != 0) {
    return false;
  }
  found->width = Big32(bytes + 16);
  found->height = Big32(bytes + 20);
  return found->width != 0 && found->height != 0;
}

bool MakeThumbnail(const std::vector<uint8_t>& png, std::vector<uint8_t>* thumbnail, std::string* error) {
  PngSize size;
  if (!ReadPngSize(png.data(), png.size(), &size) || size.width > kLargestSide || size.height > kLargestSide) {
    *error = "the render is no PNG image";
    return false;
  }
  // A shorter image gives fewer rows, so DecodeTopRows never asks for rows past its end.
  const uint32_t rows = std::min(size.height, kThumbnailSourceRows);
  std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * rows * 3);
  MemoryReader reader{png.data(), png.size(), 0};
  if (!DecodeTopRows(&reader, size.width, rows, pixels.data())) {
    *error = "the render does not decode";
    return false;
  }
  const uint32_t outWidth = (size.width + kThumbnailScale - 1) / kThumbnailScale;
  const uint32_t outRows = (rows + kThumbnailScale - 1) / kThumbnailScale;
  if (!EncodeRgb(Shrink(pixels, size.width, rows, outWidth, outRows), outWidth, outRows, thumbnail)) {
    *error = "the thumbnail cannot be encoded";
    return false;
  }
  return true;
}

}  // namespace cattool
