// The catalogue file as the tool reads and writes it, under the door's lock
// on Murantix.lck: shared for reading, exclusive from reading the current
// records to renaming the new file into place, so an update of another node
// or tool run is never lost. The records are checked to load again as they
// are, then the door's store (app/store/mx_catstore.h) replaces the file as
// the door does: Murantix.new made afresh, flushed and read back, and only
// then the old file becomes mxansdat.bak and the new one takes its name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/store/mx_record.h"

namespace cattool {

using Records = std::vector<DescriptionRecord>;

struct CatalogueContents {
  Records records;
  bool bExists = false;     // the file was there
  size_t nTrailingBytes = 0;  // a partial record at its end, left out as the door leaves it out
};

// Reads every whole record. False with the reason when the file is there
// but cannot be read or is not a plain file.
bool ReadCatalogue(CatalogueContents* contents, std::string* error);
// ReadCatalogue for the commands that need a catalogue: false after saying
// why when it cannot be read or is not there yet.
bool ReadExistingCatalogue(CatalogueContents* contents);

// Changes the records and writes them back, all under the exclusive lock.
// change gets the current contents (an empty catalogue when there is none
// yet); when it returns false nothing is written and *error is its reason.
using CatalogueChange = std::function<bool(CatalogueContents& contents, std::string* error)>;
bool ChangeCatalogue(const CatalogueChange& change, std::string* error);

}  // namespace cattool
