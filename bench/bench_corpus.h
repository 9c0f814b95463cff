// The corpora the benchmarks draw. The demo corpus: the demo art and the
// harbour scene, each up to its end-of-file mark (what a display draws),
// repeated to about 4 MiB. The real-art corpus: the example art of the Debian
// package ansilove (art packs' files with SAUCE records), each up to its
// Ctrl-Z, concatenated over and over and cut to the size asked for. The
// wild-art corpus: what tools/make-wild-art writes, made the same way.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline constexpr size_t kCorpusBytes = 4u << 20;

inline const char* const kArtFiles[] = {
    "demo/art/AQUARIUM.ANS", "demo/art/CAT.ANS",    "demo/art/LOGO.ANS",
    "demo/art/MOUNTAIN.ANS", "demo/art/SKYLINE.ANS", "demo/art/SPACESHP.ANS",
    "demo/art/SUNSET.ANS",   "tests/terminal/fixtures/scene.ans",
};

// The bytes of a file before its Ctrl-Z, so that a SAUCE record does not stop
// the drawing in the middle of the corpus.
inline std::string DrawnPartOfPath(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.substr(0, bytes.find('\x1a'));
}

inline std::string DrawnPart(const char* relative) {
  return DrawnPartOfPath(std::string(MURANTIX_SOURCE_DIR) + "/" + relative);
}

// round repeated and cut to exactly bytes.
inline std::string Repeated(const std::string& round, size_t bytes) {
  std::string all;
  all.reserve(bytes + round.size());
  while (all.size() < bytes) all += round;
  all.resize(bytes);
  return all;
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

// Where the real art is: MURANTIX_REAL_ART names a directory (tools/run-benchmarks
// sets it where it had to unpack the package), else the installed examples.
inline std::string RealArtDirectory() {
  const char* named = std::getenv("MURANTIX_REAL_ART");
  return named != nullptr && named[0] != '\0' ? named : "/usr/share/doc/ansilove/examples";
}

// Every *.ans file below dir (one level of subdirectories), sorted by path.
inline std::vector<std::string> AnsFilesBelow(const std::string& dir) {
  std::vector<std::string> found;
  std::vector<std::string> dirs{dir};
  for (size_t i = 0; i < dirs.size(); ++i) {
    DIR* listing = opendir(dirs[i].c_str());
    if (listing == nullptr) continue;
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dirs[i] + "/" + name;
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".ans") == 0) {
        found.push_back(path);
      } else if (i == 0 && entry->d_type == DT_DIR) {
        dirs.push_back(path);
      }
    }
    closedir(listing);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The art of every *.ans file below dir, each up to its Ctrl-Z, repeated to
// the given size; exits with advice when there is none.
inline const std::string& ArtCorpusOf(const std::string& dir, size_t bytes, const char* advice) {
  static std::map<std::pair<std::string, size_t>, std::string> made;
  auto it = made.find({dir, bytes});
  if (it != made.end()) return it->second;
  std::string round;
  for (const std::string& path : AnsFilesBelow(dir)) round += DrawnPartOfPath(path);
  if (round.empty()) {
    std::fprintf(stderr, "no art in %s: %s\n", dir.c_str(), advice);
    std::exit(1);
  }
  return made.emplace(std::make_pair(dir, bytes), Repeated(round, bytes)).first->second;
}

// The real-art corpus of the given size.
inline const std::string& RealArtCorpus(size_t bytes) {
  return ArtCorpusOf(RealArtDirectory(), bytes, "install the Debian package ansilove or set MURANTIX_REAL_ART");
}

// Where the wild-art corpus is: MURANTIX_WILD_ART names a directory, else the
// one the build writes with tools/make-wild-art.
inline std::string WildArtDirectory() {
  const char* named = std::getenv("MURANTIX_WILD_ART");
  return named != nullptr && named[0] != '\0' ? named : MURANTIX_WILD_ART_DIR;
}

// The wild-art corpus of the given size: theme screens and art-pack pieces
// as BBSes carry them (bare line feeds, control glyphs, bells, homes).
inline const std::string& WildArtCorpus(size_t bytes) {
  return ArtCorpusOf(WildArtDirectory(), bytes, "run tools/make-wild-art DIR and set MURANTIX_WILD_ART=DIR");
}

}  // namespace bench
