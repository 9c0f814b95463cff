// The viewer's canvas keys: scrolling tall art, panning wide art, iCE colours.
#include "app/mx_view_canvas.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "app/murantix.h"
#include "app/mx_sauce.h"
#include "app/mx_view_speed.h"
#include "door/drivers/drivers.h"
#include "door/terminal/art_kind.h"
#include "door/terminal/ice_colours.h"
#include "door/terminal/od_terminal.h"

namespace {

constexpr int kScreenColumns = 80;
constexpr int kPanColumns = 8;
constexpr uint8_t kSauceRipFile = 3;

bool IsRipName(const char* szFileName) { return door::ArtKindOfName(szFileName) == door::ArtKind::kRip; }

// Scrolling and panning need cursor moves on a plain text screen: ANSI or
// AVATAR, not RIP's text window, and character art.
bool CanvasKeysApply(const char* szFileName) {
  return (od_control.caller_ansi != 0 || od_control.caller_avatar != 0) && od_control.caller_rip == 0 &&
         !IsRipName(szFileName);
}

void ReadPieceSauce(PieceView* view) {
  SauceRecord sauce;
  if (!ReadSauceOfFile(view->szFileName, &sauce)) return;
  view->bIceColour = sauce.bIceColour;
  if (sauce.nDataType == kSauceCharacter && sauce.nFileType != kSauceRipFile) view->nWidth = sauce.nWidth;
}

int ViewRows() { return nScreenLines - 1; }

bool LoadCanvas(PieceView* view) {
  if (view->canvas) return true;
  auto canvas = std::make_unique<door::ArtCanvas>();
  if (!canvas->Load(view->szFileName, view->nWidth)) {
    view->bMoves = false;
    return false;
  }
  view->canvas = std::move(canvas);
  return true;
}

door::CanvasView ViewAfterKey(const door::CanvasView& shown, door::NavigationKey key) {
  door::CanvasView view = shown;
  switch (key) {
    case door::NavigationKey::kUp:
      --view.top;
      break;
    case door::NavigationKey::kDown:
      ++view.top;
      break;
    case door::NavigationKey::kPageUp:
      view.top -= ViewRows();
      break;
    case door::NavigationKey::kPageDown:
      view.top += ViewRows();
      break;
    case door::NavigationKey::kHome:
      view.top = 1;
      break;
    case door::NavigationKey::kEnd:
      view.top = INT_MAX / 2;
      break;
    case door::NavigationKey::kLeft:
      view.left -= kPanColumns;
      break;
    case door::NavigationKey::kRight:
      view.left += kPanColumns;
      break;
    case door::NavigationKey::kNone:
      break;
  }
  return view;
}

}  // namespace

void ShowPiece(const char* szFileName, PieceView* view) {
  *view = PieceView{};
  view->szFileName = szFileName;
  view->bMoves = CanvasKeysApply(szFileName);
  if (!IsRipName(szFileName)) ReadPieceSauce(view);
  od_clr_scr();
  if (view->bIceColour) od_ice_colours(true);
  // An 80-column terminal would wrap wider rows into noise: such a piece is
  // drawn from its canvas, its first 80 columns.
  if (view->bMoves && view->nWidth > kScreenColumns && LoadCanvas(view)) {
    ViewSpeedPace pace;
    door::ShowCanvasView(*view->canvas, view->shown, view->shown, ViewRows());
    return;
  }
  SendViewedArt(szFileName);
  view->bSentRaw = true;
}

void MovePieceView(PieceView* view, door::NavigationKey key) {
  if (!view->bMoves) return;
  if (!view->canvas) {
    // A piece sent as it is: the screen shows where its display scrolled to.
    if (!LoadCanvas(view)) return;
    view->shown = door::ViewAfterDisplay(*view->canvas, door::screen().WindowRows());
  }
  const door::CanvasView wanted = door::ClampView(*view->canvas, ViewAfterKey(view->shown, key), ViewRows());
  if (wanted == view->shown) return;
  // The caller's terminal may have wrapped and scrolled the piece sent as it
  // is otherwise than the canvas did: the first move draws the rows whole.
  const door::CallerRows callerRows = view->bSentRaw ? door::CallerRows::kUnknown : door::CallerRows::kKnown;
  ViewSpeedPace pace;
  door::ShowCanvasView(*view->canvas, view->shown, wanted, ViewRows(), callerRows);
  view->shown = wanted;
  view->bSentRaw = false;
}

void LeavePiece(PieceView* view) {
  if (view->bIceColour) od_ice_colours(false);
  view->canvas.reset();
}
