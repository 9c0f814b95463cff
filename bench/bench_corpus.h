// The corpus the benchmarks draw: the demo art and the harbour scene, each up
// to its end-of-file mark (what a display draws), repeated to about 4 MiB.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

inline constexpr size_t kCorpusBytes = 4u << 20;

inline const char* const kArtFiles[] = {
    "demo/art/AQUARIUM.ANS", "demo/art/CAT.ANS",    "demo/art/LOGO.ANS",
    "demo/art/MOUNTAIN.ANS", "demo/art/SKYLINE.ANS", "demo/art/SPACESHP.ANS",
    "demo/art/SUNSET.ANS",   "tests/terminal/fixtures/scene.ans",
};

// The bytes of a file in the source tree before its Ctrl-Z, so that a SAUCE
// record does not stop the drawing in the middle of the corpus.
inline std::string DrawnPart(const char* relative) {
  std::string path = std::string(MURANTIX_SOURCE_DIR) + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.substr(0, bytes.find('\x1a'));
}

inline const std::string& Corpus() {
  static const std::string corpus = [] {
    std::string round;
    for (const char* file : kArtFiles) round += DrawnPart(file);
    std::string all;
    all.reserve(kCorpusBytes + round.size());
    while (all.size() < kCorpusBytes) all += round;
    return all;
  }();
  return corpus;
}

}  // namespace bench
