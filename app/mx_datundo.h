// Taking back a catalogue entry that was appended for an art file which then
// could not be put into the gallery, so the catalogue never names a file the
// gallery does not hold.
#pragma once

// Removes the record AppendDescription last wrote for AnsiFile, when it is
// still the catalogue's last record (byte for byte), and the matching entry
// at the tail of the list. Cutting the file shorter needs no free space.
// True when the record was removed; false when another node has appended
// since or the file cannot be opened (the record then stays).
bool TakeBackAppendedDescription();
