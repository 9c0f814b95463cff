// The viewer's canvas: tall art scrolls (Up, Down, PgUp, PgDn, Home, End),
// art wider than the screen pans (Left, Right) and is shown 80 columns at a
// time, and art whose SAUCE record asks for iCE colours gets them.
#pragma once

#include <cstdint>
#include <memory>

#include "door/terminal/art_canvas.h"
#include "door/terminal/whole_keys.h"

struct PieceView {
  const char* szFileName = nullptr;
  std::unique_ptr<door::ArtCanvas> canvas;  // drawn when first needed
  door::CanvasView shown;                   // the part rows 1 to nScreenLines - 1 show
  uint16_t nWidth = 0;                      // characters a row by the SAUCE record; 0 when it does not say
  bool bIceColour = false;
  bool bMoves = false;                      // the keys apply to this piece and this caller
  bool bSentRaw = false;                    // the caller's terminal laid out what rows 1 to nScreenLines - 1 show
};

// Clears the screen and shows the piece: as it is sent, or, when its rows
// are wider than the screen, the top left of its canvas. iCE colours are
// switched on first when the piece asks for them.
void ShowPiece(const char* szFileName, PieceView* view);
// Moves the view by the key, sending only what changes on rows 1 to
// nScreenLines - 1; nothing when it cannot move that way.
void MovePieceView(PieceView* view, door::NavigationKey key);
// Leaves the piece: iCE colours go off again.
void LeavePiece(PieceView* view);
