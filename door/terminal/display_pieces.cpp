// Cutting a displayed file into the pieces the display sends.
#include "door/terminal/display_pieces.h"

#include <cstring>

namespace door {

void PieceReader::Refill() {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBlockBytes);
  const size_t rest = end_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, rest);
  begin_ = 0;
  end_ = rest;
  size_t want = kBlockBytes - rest;
  if (want > unread_) want = static_cast<size_t>(unread_);
  const size_t got = want == 0 ? 0 : std::fread(buffer_.get() + rest, 1, want, file_);
  end_ += got;
  unread_ -= got;
  if (got < want || unread_ == 0) ended_ = true;  // the end of the file or the limit, or a read error
}

}  // namespace door
