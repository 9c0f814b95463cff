// Art with what art in the wild has, made here for the tests (never taken
// from anywhere): control bytes 1-31 drawn as pictures (Ctrl-V and Ctrl-Y
// among them, "DOWN" + Ctrl-Y + ESC [ as menus have it), bare line feeds, a
// bell, rows of exactly 80 glyphs ended by CR LF, pieces taller than the
// screen and wider than 80 columns (SAUCE width 160, and one past 1,024),
// iCE colours, and SAUCE records with honest comment counts and with counts
// that lie (larger than the comment block, or a count with no block).
// Also Debian's ansilove examples, real art-pack files, when installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door_test {

struct WildPiece {
  std::string name;  // 8.3, as the catalogue holds it
  std::string file;  // every byte of the file
  std::string art;   // what the door shows: the bytes before the SAUCE Ctrl-Z
  int width = 80;    // the SAUCE width, 80 when the record gives none
  bool ice = false;  // the SAUCE record asks for iCE colours
  std::string what;  // the features, for failure messages
};

// The made pieces, each with its features named.
std::vector<WildPiece> WildArtCorpus();

// Pieces of the ansilove examples directory (cattool_test::AnsiloveExamples)
// that end in a SAUCE record without comments, named for the catalogue;
// the ones missing from dir are left out.
std::vector<WildPiece> AnsiloveExamplePieces(const std::string& dir);

// The piece file with a SAUCE record whose comment count byte says count,
// whatever comment lines follow the Ctrl-Z.
std::string WithCommentCount(std::string file, uint8_t count);

}  // namespace door_test
