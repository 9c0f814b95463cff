// Putting a described new art file into the gallery with its entry, and
// what the upload and the import show when that cannot be done.
#include "app/murantix.h"
#include "app/mx_comm.h"

#include <cstdio>

bool AddNewArtFile(const NewArtPlacement& placement) {
  char szName[kFileNameField];
  std::snprintf(szName, sizeof szName, "%s", AnsiFile.szFileName);
  switch (AppendNewArtDescription(placement)) {
    case NewArtResult::kAdded:
      return true;
    case NewArtResult::kNameTaken: {
      LogPrintf("\nFile %s was added to the gallery meanwhile.  %s not added!", szName, szName);
      char szMessage[96];
      std::snprintf(szMessage, sizeof szMessage, "  Sorry.  %s is in the gallery already - not added.  (hit any key)",
                    szName);
      FailureMessage(szMessage);
      return false;
    }
    case NewArtResult::kNotPlaced:
      break;
  }
  CopyIntoGalleryFailed(szName);
  return false;
}

void CopyIntoGalleryFailed(const char* name) {
  LogPrintf("\nError copying %s into the gallery", name);
  FailureMessage("  Sorry.  Unable to copy file into the gallery.  (hit any key)  ");
}
