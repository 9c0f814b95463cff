// The telnet command filter's state machine; the socket line feeds it.
#include "door/drivers/telnet_filter.h"

namespace door {

namespace {
constexpr uint8_t kSe = 240;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
constexpr uint8_t kCr = 13;
}  // namespace

bool TelnetFilter::Command(uint8_t b) {
  if (b == kIac) {
    state_ = State::kData;
    return true;
  }
  if (b >= kWill && b <= kDont) {
    state_ = State::kOption;
  } else if (b == kSb) {
    state_ = State::kSub;
    sub_length_ = 0;
  } else {
    // NOP, AYT, GA, a stray SE and the like: two bytes, nothing kept.
    state_ = State::kData;
  }
  return false;
}

size_t TelnetFilter::Filter(uint8_t* data, size_t n) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    bool is_data = false;
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else {
          is_data = true;
        }
        break;
      case State::kCommand:
        is_data = Command(b);
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (++sub_length_ > kMaxSubnegotiation) {
          state_ = State::kData;  // never ended: dropped, the keys go on
        } else if (b == kIac) {
          state_ = State::kSubCommand;
        }
        break;
      case State::kSubCommand:
        if (b == kSe) {
          state_ = State::kData;
        } else if (b == kIac) {
          state_ = State::kSub;  // an escaped 255 inside the subnegotiation
        } else {
          // A malformed subnegotiation: end it here and take the byte as the
          // command it names, so the rest of the input is not swallowed.
          Command(b);
        }
        break;
    }
    if (!is_data) continue;
    if (after_cr_ && b == 0) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = b == kCr;
    data[kept++] = b;
  }
  return kept;
}

size_t TelnetFilter::Encode(uint8_t b, uint8_t out[2]) {
  out[0] = b;
  if (b != kIac) return 1;
  out[1] = kIac;
  return 2;
}

}  // namespace door
