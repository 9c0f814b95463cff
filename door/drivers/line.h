// The line to the caller. The door keeps its own transmit queue and never
// blocks on the line: Pump() moves bytes both ways as far as the system takes
// them, and the supervisor calls it. Received bytes wait in a small queue
// until the supervisor takes them into the key queue.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace door {

// A fixed-size ring of bytes.
template <size_t N>
class ByteRing {
 public:
  size_t size() const { return count_; }
  size_t room() const { return N - count_; }
  bool empty() const { return count_ == 0; }
  void clear() { head_ = tail_ = count_ = 0; }
  bool push(uint8_t b) {
    if (count_ == N) return false;
    data_[head_] = b;
    head_ = (head_ + 1) % N;
    ++count_;
    return true;
  }
  // Appends as many of the n bytes as fit; returns how many.
  size_t push_run(const uint8_t* data, size_t n) {
    if (n > room()) n = room();
    const size_t first = n < N - head_ ? n : N - head_;
    std::memcpy(data_.data() + head_, data, first);
    if (first < n) std::memcpy(data_.data(), data + first, n - first);
    head_ = (head_ + n) % N;
    count_ += n;
    return n;
  }
  int pop() {
    if (count_ == 0) return -1;
    uint8_t b = data_[tail_];
    tail_ = (tail_ + 1) % N;
    --count_;
    return b;
  }
  // The longest run of queued bytes that lies in one piece of memory.
  std::string_view front_run() const {
    size_t run = count_ == 0 ? 0 : (tail_ < head_ ? head_ - tail_ : N - tail_);
    return {reinterpret_cast<const char*>(data_.data() + tail_), run};
  }
  void drop_front(size_t n) {
    if (n > count_) n = count_;
    tail_ = (tail_ + n) % N;
    count_ -= n;
    // Empty: start again at the front, so the next bytes lie in one piece.
    if (count_ == 0) head_ = tail_ = 0;
  }

 private:
  // Left uninitialised: only the part a queue ever uses is touched.
  std::array<uint8_t, N> data_;
  size_t head_ = 0, tail_ = 0, count_ = 0;
};

enum class LineOpenResult { kOk, kNoDevice, kNotATerminal };

class Line {
 public:
  // Large enough that a long display is written in a few large system calls
  // rather than many small ones.
  static constexpr size_t kTransmitSize = 256 * 1024;
  static constexpr size_t kReceiveSize = 4096;

  virtual ~Line() = default;

  // Queues as many bytes as fit, encoded for the wire (a telnet line doubles
  // 255). Returns how many of the given bytes were taken.
  size_t Send(const uint8_t* data, size_t n) {
    const int special = EncodedByte();
    // A line that passes every byte unchanged takes them in one copy.
    if (special < 0) return tx_.push_run(data, n);
    return SendEncoded(data, n, special);
  }
  // Bytes still waiting in the transmit queue.
  size_t Pending() const { return tx_.size(); }
  size_t Room() const { return tx_.room(); }
  // Writes what the system takes and reads what has arrived; never blocks.
  void Pump();
  // The same, but on a line that batches its writes a queue holding less than
  // kBatchSize is left for a later pump: a supervisor pass between small
  // pieces of output then costs no system call to write. Whoever waits
  // afterwards pumps in full first. After a flush the system cut short it
  // writes nothing until a full pump (a wait for room makes one). Such a line
  // may also look for input less often (ReadDue), as now_ms tells: the
  // clock's millisecond the supervisor pass read.
  static constexpr size_t kBatchSize = 128 * 1024;
  void PumpBatched(int64_t now_ms) {
    if (lost_ || !BatchesWrites()) {
      Pump();
      return;
    }
    // Once the system took less than it was given, it is full until someone
    // waits for room: writing again between pieces would only be refused.
    if (tx_.size() >= kBatchSize && !system_full_) Flush();
    if (ReadDue(now_ms)) ReadArrived();
  }
  // Received bytes waiting to be read.
  size_t Available() const { return rx_.size(); }
  // The next received byte, or -1.
  int ReadByte() { return rx_.pop(); }
  void DiscardInput() { rx_.clear(); }
  // Empties the receive queue and throws away what has arrived on the line
  // but not been read yet: what a caller typed ahead. The bytes still pass
  // the decoder, so a telnet command split across the discard is taken
  // whole. At most kDiscardLimit bytes are read: a caller who never stops
  // sending cannot hold the door here.
  static constexpr size_t kDiscardLimit = 65536;
  void DiscardWaitingInput();
  virtual void DiscardOutput() {
    tx_.clear();
    system_full_ = false;
  }
  // False once the caller is gone (hang-up, end of file, write error).
  bool Carrier() {
    if (!lost_ && !RawCarrier()) MarkLost();
    return !lost_;
  }
  virtual void SetDtr(bool /*on*/) {}
  // Descriptors to poll: input readable; output writable while bytes wait. -1: none.
  virtual int InputFd() const { return -1; }
  virtual int OutputFd() const { return -1; }
  // True when the line speaks telnet (255 doubled out, commands stripped in),
  // so a child program cannot be handed its descriptors as they are.
  virtual bool Telnet() const { return false; }
  // Lets a child program use the line for a while, and takes it back.
  virtual void Release() {}
  virtual void Reacquire() {}
  virtual void Close() {}

 protected:
  // Writes up to n bytes without blocking: the count written, 0 when the system
  // takes nothing now, -1 when the line is gone.
  virtual ssize_t RawWrite(const uint8_t* data, size_t n) = 0;
  // Reads up to n bytes without blocking: the count, 0 when nothing is there,
  // -1 when the line is gone.
  virtual ssize_t RawRead(uint8_t* data, size_t n) = 0;
  // Extra carrier test (modem status); the base already tracks lost lines.
  virtual bool RawCarrier() { return true; }
  // Wire encoding of one outgoing byte into out (at most 2 bytes); returns count.
  virtual size_t Encode(uint8_t b, uint8_t out[2]) {
    out[0] = b;
    return 1;
  }
  // True when PumpBatched may leave a short queue for later (the real lines;
  // a test line shows every pass's output at once).
  virtual bool BatchesWrites() const { return false; }
  // On such a line: true when PumpBatched at the clock's millisecond now_ms
  // is to look for input. Lets a line look less often than every pass; a
  // wait reads at once what arrives.
  virtual bool ReadDue(int64_t /*now_ms*/) { return true; }
  // The one byte value Encode does not pass through unchanged, or -1 when it
  // passes every byte: runs without it are queued in one copy.
  virtual int EncodedByte() const { return -1; }
  // Filters received bytes in place (telnet commands removed); returns new count.
  virtual size_t Decode(uint8_t* /*data*/, size_t n) { return n; }

  void MarkLost() { lost_ = true; }
  // The two halves of a pump.
  void Flush();
  void ReadArrived();
  bool lost() const { return lost_; }

 private:
  // Send for a line that encodes special: runs without it in one copy each.
  size_t SendEncoded(const uint8_t* data, size_t n, int special);

  ByteRing<kTransmitSize> tx_;
  ByteRing<kReceiveSize> rx_;
  bool lost_ = false;
  bool system_full_ = false;  // the last flush was cut short
};

// No line: a local session. Nothing is sent, nothing arrives, the carrier stays.
class NullLine final : public Line {
 protected:
  ssize_t RawWrite(const uint8_t*, size_t n) override { return static_cast<ssize_t>(n); }
  ssize_t RawRead(uint8_t*, size_t) override { return 0; }
};

// Factories for the real lines (line_*.cpp).
std::unique_ptr<Line> MakeStdioLine(int in_fd, int out_fd);
std::unique_ptr<Line> MakeSocketLine(int fd, LineOpenResult* result);
std::unique_ptr<Line> MakeTcpLine(std::string_view host_port, LineOpenResult* result);
std::unique_ptr<Line> MakeTtyLine(const char* device, uint32_t bps, LineOpenResult* result);

}  // namespace door
