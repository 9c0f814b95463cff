// Case folding of code page 437 text: the ASCII letters and the accented
// capitals that have a small letter in the code page.
#pragma once

#include <array>
#include <cstdint>

namespace text_fold {

constexpr std::array<uint8_t, 256> MakeFoldTable() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 'a');
  // Capital and small letter pairs of code page 437.
  constexpr uint8_t kPairs[][2] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
                                   {0x92, 0x91}, {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4}};
  for (const auto& pair : kPairs) table[pair[0]] = pair[1];
  return table;
}

inline constexpr std::array<uint8_t, 256> kFold = MakeFoldTable();

}  // namespace text_fold

// The small letter for a capital, any other byte as it is.
inline uint8_t FoldCase(uint8_t byte) { return text_fold::kFold[byte]; }
