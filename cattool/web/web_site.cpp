// web: the gallery as a static web site. The catalogue is read under the
// door's shared lock (and never written); each entry's art file is looked
// at, rendered again only when it or the render's inputs changed since the
// last run, and the pages are written where their text changed. Files of
// pieces no longer catalogued go; nothing else in the site's directory does.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/mx_config.h"
#include "cattool/cat_commands.h"
#include "cattool/cat_gallery.h"
#include "cattool/cat_io.h"
#include "cattool/cat_store.h"
#include "cattool/cat_text.h"
#include "cattool/web/web_html.h"
#include "cattool/web/web_jobs.h"
#include "cattool/web/web_output.h"
#include "cattool/web/web_state.h"
#include "door/drivers/file_system.h"
#include "door/drivers/whole_io.h"
#include "door/terminal/art_kind.h"

namespace cattool {
namespace {

// Brings a site directory up to date with the catalogue, doing again only what changed. MakeSite
// drives it: it takes the run lock, loads the state of the last run, and MakePieces looks at each
// entry's art. PlanRenders splits the pieces into those kept and those handed to RenderPieces, and
// ShareRenders passes the results to duplicate entries. Files of names that left the catalogue are
// then removed, pages written and the new state saved last. If a page cannot be written, the old
// state stands and the next run compares against it again.
constexpr char kRunLockName[] = ".murantix-web.lock";
constexpr size_t kLargestState = size_t{16} << 20;

// The counts overlap: a piece handed to RenderPieces that got no image is in both rendered and
// failed, and a kept one without an image is in both kept and failed.
struct Tally {
  size_t rendered = 0, kept = 0, missing = 0, failed = 0, removed = 0, pagesWritten = 0;
};

// Device and inode are compared, so "site", "./site" and a link to it are all the same directory.
// A path that cannot be looked up matches nothing, which lets a site directory that does not exist
// yet pass.
bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The site may not be the art or the home directory: its folders and pages
// would mix with the gallery's files.
bool CheckSiteRoot(const std::string& root, std::string* error) {
  if (SameDirectory(root, ".") || SameDirectory(root, szAnsiBaseDir[0] != '\0' ? szAnsiBaseDir : ".")) {
    *error = root + " is the gallery's own directory; name a directory for the site";
    return false;
  }
  return true;
}

bool IsPlaceholderName(const std::string& name) {
  const door::ArtKind kind = door::ArtKindOfName(name);
  return kind == door::ArtKind::kRip || kind == door::ArtKind::kAvatar;
}

// The comment lines the record announces, read from before it.
std::vector<std::string> SauceComments(int fd, const SauceRecord& sauce, off_t fileSize) {
  std::vector<std::string> lines;
  // SAUCE puts the comment lines right before its record, 64 bytes each before 128. A 1000-byte
  // file with 2 lines has them at 744 and 808 and the record at 872. A count too large for the
  // file makes start negative, and no line is read.
  const off_t start = fileSize - static_cast<off_t>(kSauceRecordSize + sauce.nCommentLines * kSauceCommentLineSize);
  for (unsigned i = 0; i < sauce.nCommentLines && start >= 0; ++i) {
    char line[kSauceCommentLineSize];
    if (!door::ReadFullyAt(fd, line, sizeof line, start + static_cast<off_t>(i * kSauceCommentLineSize))) break;
    // A full line has no terminating zero, so strnlen stops at the buffer's end.
    std::string text(line, strnlen(line, sizeof line));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

// What the art file of piece is: there or not, its stamp and SAUCE record.
void LookAtArt(Piece* piece) {
  mode_t kind = 0;
  // The bare name is opened, so the working directory must be the art directory by now.
  door::OwnedFile file(door::OpenPlainFile(door::files(), piece->name.c_str(), 0, &kind));
  struct stat status {};
  // kind starts at 0; a value without a descriptor means that something is there but is not a
  // plain file. This is tested before errno is consulted.
  if (file.get() < 0 && kind != 0) {
    piece->absence = "not a plain file";
    return;
  }
  if (file.get() < 0) {
    piece->absence = errno == ENOENT ? "not in the art directory" : std::string("cannot be read: ") + std::strerror(errno);
    return;
  }
  if (fstat(file.get(), &status) != 0) {
    piece->absence = std::string("cannot be read: ") + std::strerror(errno);
    return;
  }
  piece->bPresent = true;
  // The stamp and the SAUCE record come from the same open descriptor, so they describe one file
  // even if the name is replaced meanwhile.
  piece->stamp = FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  piece->bHasSauce = ReadSauce(file.get(), &piece->sauce);
  if (piece->bHasSauce) piece->comments = SauceComments(file.get(), piece->sauce, status.st_size);
  piece->bPlaceholder = IsPlaceholderName(piece->name);
}

std::vector<Piece> MakePieces(const Records& records) {
  // The vector gets its full size at once and must not grow later, because PlanRenders hands out
  // pointers into it.
  std::vector<Piece> pieces(records.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < records.size(); ++i) {
    Piece& piece = pieces[i];
    piece.record = records[i];
    piece.name = records[i].szFileName;
    std::string reason;
    piece.bSafeName = CheckFileName(piece.name, &reason);
    // For A.ANS, B.ANS, A.ANS the first two are owners and the third is not. An unsafe name never
    // enters seen, and the continue below keeps it from being opened as a path.
    piece.bOwner = piece.bSafeName && seen.insert(piece.name).second;
    if (!piece.bSafeName) {
      piece.absence = "its name is no DOS file name";
      continue;
    }
    LookAtArt(&piece);
  }
  return pieces;
}

// Whether the last run's images and copy of piece still stand for it.
bool StillCurrent(const Piece& piece, const SiteState& old, const SiteDirectory& site) {
  const auto found = old.find(piece.name);
  if (found == old.end()) return false;
  const PieceState& last = found->second;
  // A piece that was absent last time has no images to keep, so it counts as changed even if the
  // stamps were equal.
  if (!last.bPresent || !(last.stamp == piece.stamp)) return false;
  if (last.bCopied && !site.Exists(ArtCopyPath(piece.name))) return false;
  // A piece that got no image last time is current too while its stamp is the same: its recorded
  // problem is shown again, and it is not retried unless the run is forced.
  return !last.render.bRendered ||
         (site.Exists(ImagePath(piece.name)) && site.Exists(ThumbnailPath(piece.name)));
}

// Every file of a piece the tool made.
size_t RemovePieceFiles(const SiteDirectory& site, const std::string& name, bool withPage) {
  size_t removed = 0;
  for (const std::string& relative : {ImagePath(name), ThumbnailPath(name), ArtCopyPath(name), PagePath(name)}) {
    // The page is spared when the entry is still catalogued but its art is gone, since WritePages
    // still writes a page for it.
    if (!withPage && relative == PagePath(name)) continue;
    if (site.Exists(relative) && site.Remove(relative)) ++removed;
  }
  return removed;
}

// An unsafe name is counted as missing and then skipped, as it is never an owner. A duplicate of
// an absent piece adds nothing to the count.
void PlanRenders(std::vector<Piece>& pieces, const SiteState& old, const SiteDirectory& site, bool force,
                 std::vector<Piece*>* toRender, Tally* tally) {
  for (Piece& piece : pieces) {
    if (!piece.bSafeName) ++tally->missing;
    if (!piece.bOwner) continue;
    if (!piece.bPresent) {
      ++tally->missing;
      RemovePieceFiles(site, piece.name, false);
      continue;
    }
    if (!force && StillCurrent(piece, old, site)) {
      const PieceState& last = old.at(piece.name);
      // RenderPieces does not get this piece, so its results must be carried over here for the
      // pages and the next state.
      piece.render = last.render;
      piece.bCopied = last.bCopied;
      ++tally->kept;
    } else {
      toRender->push_back(&piece);
    }
  }
}

// Non-owners show what the first entry of their name shows.
void ShareRenders(std::vector<Piece>& pieces) {
  // This must run after RenderPieces, when the owners' results are final. A duplicate with a safe
  // name has an owner earlier in the list, so the search finds one.
  for (Piece& piece : pieces) {
    if (piece.bOwner || !piece.bSafeName) continue;
    for (const Piece& owner : pieces) {
      if (owner.bOwner && owner.name == piece.name) {
        piece.render = owner.render;
        piece.bCopied = owner.bCopied;
        break;
      }
    }
  }
}

// Absent owners are recorded as well, with bPresent false: their names stay known, so their pages
// can be removed once the entry leaves the catalogue.
SiteState NewState(const std::vector<Piece>& pieces) {
  SiteState state;
  for (const Piece& piece : pieces) {
    if (!piece.bOwner) continue;
    PieceState& entry = state[piece.name];
    entry.stamp = piece.stamp;
    entry.recordHex = RecordHex(piece.record);
    entry.bPresent = piece.bPresent;
    entry.render = piece.render;
    entry.bCopied = piece.bCopied;
  }
  return state;
}

// Stops at the first failure, leaving the pages already written in place. The count covers piece
// pages and the index, not the stylesheet.
bool WritePages(const std::vector<Piece>& pieces, const SiteDirectory& site, Tally* tally, std::string* error) {
  bool changed = false;
  for (const Piece& piece : pieces) {
    if (!piece.bOwner) continue;
    if (!site.WriteText(PagePath(piece.name), PiecePage(piece), &changed, error)) return false;
    tally->pagesWritten += changed ? 1 : 0;
  }
  if (!site.WriteText("style.css", StyleSheet(), &changed, error)) return false;
  if (!site.WriteText("index.html", IndexPage(pieces), &changed, error)) return false;
  tally->pagesWritten += changed ? 1 : 0;
  return true;
}

std::string Summary(size_t entries, const Tally& tally) {
  return std::to_string(entries) + (entries == 1 ? " entry: " : " entries: ") + std::to_string(tally.rendered) +
         " rendered, " + std::to_string(tally.kept) + " kept, " + std::to_string(tally.missing) + " missing, " +
         std::to_string(tally.failed) + " without an image, " + std::to_string(tally.removed) + " files removed, " +
         std::to_string(tally.pagesWritten) + " pages written";
}

int MakeSite(const std::string& root, const ToolOptions& options) {
  CatalogueContents contents;
  if (!ReadExistingCatalogue(&contents)) return kExitError;
  std::string error;
  SiteDirectory site;
  // The root is checked before Open, which would otherwise make the site's folders inside the
  // gallery.
  if (!CheckSiteRoot(root, &error) || !site.Open(root, &error)) {
    Complain(error);
    return kExitError;
  }
  // One run at a time makes a site: another's temporaries are not left overs.
  door::OwnedFile runLock(door::files().Open(site.PathOf(kRunLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  // LOCK_NB makes a second run fail at once instead of waiting. The lock lasts as long as runLock,
  // until this function returns.
  if (runLock.get() < 0 || flock(runLock.get(), LOCK_EX | LOCK_NB) != 0) {
    Complain(runLock.get() < 0 ? "cannot open " + site.PathOf(kRunLockName) + ": " + std::strerror(errno)
                               : "another run is making the site in " + root);
    return kExitError;
  }
  site.RemoveLeftTemporaries();
  std::string stateText;
  // Without a readable state file old is empty, so each owner whose art is present is rendered.
  const SiteState old = site.ReadText(kStateName, kLargestState, &stateText) ? ParseState(stateText) : SiteState{};

  std::vector<Piece> pieces = MakePieces(contents.records);
  Tally tally;
  std::vector<Piece*> toRender;
  PlanRenders(pieces, old, site, options.bForce, &toRender, &tally);
  RenderPieces(toRender, site, JobsToUse(options.nJobs));
  tally.rendered = toRender.size();
  ShareRenders(pieces);

  // Owners whose art is absent count as owned too, so the clean-up below leaves their pages alone.
  std::set<std::string> owned;
  for (const Piece& piece : pieces) {
    if (piece.bOwner) owned.insert(piece.name);
    if (piece.bOwner && piece.bPresent && !piece.render.bRendered) ++tally.failed;
  }
  // Names to clean up come from the last state alone, so files the tool did not record stay. An
  // entry renamed from A.ANS to B.ANS loses up to four files of A.ANS here.
  for (const auto& [name, last] : old) {
    if (owned.count(name) == 0) tally.removed += RemovePieceFiles(site, name, true);
  }
  bool changed = false;
  if (!WritePages(pieces, site, &tally, &error) ||
      !site.WriteText(kStateName, StateText(NewState(pieces)), &changed, &error)) {
    Complain(error);
    return kExitError;
  }
  Say(Summary(pieces.size(), tally));
  for (const Piece& piece : pieces) {
    // An absent piece may have an unsafe name with any code page 437 bytes, hence the conversion;
    // the other branch deals with owners, whose names passed CheckFileName.
    if (!piece.bPresent) Say(Cp437ToUtf8Text(piece.name) + ": " + piece.absence);
    else if (piece.bOwner && !piece.render.bRendered) Say(piece.name + ": " + piece.render.problem);
  }
  // One missing or imageless piece is enough for kExitProblems, though the site itself has been
  // written in full.
  return tally.missing + tally.failed == 0 ? kExitOk : kExitProblems;
}

}  // namespace

int RunWeb(const ToolOptions& options) { return MakeSite(FromStartDirectory(options.args[0]), options); }

}  // namespace cattool
