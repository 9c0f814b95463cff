// A line for tests: what the door sends collects in sent(); what the test
// injects arrives as if from the caller; the carrier is switched by hand.
#pragma once

#include <string>

#include "door/drivers/line.h"

namespace door {

class LoopbackLine final : public Line {
 public:
  const std::string& sent() const { return sent_; }
  std::string TakeSent() {
    std::string s;
    s.swap(sent_);
    return s;
  }
  void Inject(std::string_view bytes) { incoming_.append(bytes); }
  void set_carrier(bool on) { carrier_ = on; }
  // Limits how many bytes one pump writes (0: no limit), to model a slow caller.
  void set_write_limit(size_t n) { write_limit_ = n; }
  // While set, the line takes nothing: a caller who stopped reading, whose
  // buffers are full, with the connection still open.
  void set_refusing(bool on) { refusing_ = on; }
  bool dtr() const { return dtr_; }
  int dtr_drops = 0;
  void SetDtr(bool on) override {
    if (!on && dtr_) ++dtr_drops;
    dtr_ = on;
  }

 protected:
  ssize_t RawWrite(const uint8_t* data, size_t n) override {
    if (refusing_) return 0;
    if (write_limit_ != 0 && n > write_limit_) n = write_limit_;
    sent_.append(reinterpret_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
  }
  ssize_t RawRead(uint8_t* data, size_t n) override {
    size_t take = incoming_.size() < n ? incoming_.size() : n;
    incoming_.copy(reinterpret_cast<char*>(data), take);
    incoming_.erase(0, take);
    return static_cast<ssize_t>(take);
  }
  bool RawCarrier() override { return carrier_; }

 private:
  std::string sent_;
  std::string incoming_;
  size_t write_limit_ = 0;
  bool refusing_ = false;
  bool carrier_ = true;
  bool dtr_ = true;
};

}  // namespace door
