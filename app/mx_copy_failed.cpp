// What the upload and the import do when a described file cannot be copied
// into the gallery.
#include "app/murantix.h"
#include "app/mx_comm.h"

void CopyIntoGalleryFailed(const char* name) {
  LogPrintf("\nError copying %s into the gallery", name);
  FailureMessage("  Sorry.  Unable to copy file into the gallery.  (hit any key)  ");
}
