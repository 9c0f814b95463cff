// The renders of a run, side by side: a bounded pool of threads, each
// running the tool's render command as a child process per piece (under the
// bounds of web_limits.h) and giving the images their names in the site.
#pragma once

#include <vector>

#include "cattool/web/web_output.h"
#include "cattool/web/web_piece.h"

namespace cattool {

// Copies the art of each piece into the site and renders it, jobs at once;
// fills in each piece's render and bCopied.
void RenderPieces(const std::vector<Piece*>& pieces, const SiteDirectory& site, int jobs);

// The threads a run uses: jobs when given, else one a core, at most
// kMostDefaultJobs.
int JobsToUse(int64_t given);

}  // namespace cattool
