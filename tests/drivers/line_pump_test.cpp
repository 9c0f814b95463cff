#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "door/drivers/line.h"
#include "door/testing/loopback_line.h"
#include "tests/drivers/line_test_util.h"

namespace {

using namespace line_test;

TEST(LinePump, SlowCallerTakesOnlyWhatFitsPerPump) {
  door::LoopbackLine line;
  line.set_write_limit(10);
  SendText(line, std::string(25, 'a'));
  line.Pump();
  EXPECT_EQ(line.sent().size(), 10u);
  line.Pump();
  line.Pump();
  EXPECT_EQ(line.sent(), std::string(25, 'a'));
  EXPECT_EQ(line.Pending(), 0u);
}

TEST(LinePump, WrappedQueueGoesOutInOrder) {
  door::LoopbackLine line;
  std::string first(door::Line::kTransmitSize - 100, 'x');
  SendText(line, first);
  line.Pump();
  // The queue now starts near its end, so the next text wraps around.
  std::string second;
  for (int i = 0; i < 1000; ++i) second.push_back(static_cast<char>('0' + i % 10));
  SendText(line, second);
  line.TakeSent();
  line.Pump();
  EXPECT_EQ(line.TakeSent(), second);
}

TEST(LinePump, NearlyFullReceiveQueueStillReads) {
  door::LoopbackLine line;
  line.Inject(std::string(door::Line::kReceiveSize - 3, 'a'));
  line.Pump();
  line.Inject("bcdef");
  line.Pump();  // room for three more: they are taken, the rest waits
  EXPECT_EQ(line.Available(), door::Line::kReceiveSize);
  std::string got = TakeReceived(line);
  EXPECT_EQ(got.substr(got.size() - 3), "bcd");
  line.Pump();
  EXPECT_EQ(TakeReceived(line), "ef");
}

TEST(LinePump, CommandFloodDoesNotHoldThePump) {
  // A caller sending nothing but telnet no-ops: every read filters down to
  // nothing, so the receive queue never fills; one pump must still end.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  door::LineOpenResult result;
  auto line = door::MakeSocketLine(pair[0], &result);
  ASSERT_TRUE(line);
  std::string flood;
  for (size_t i = 0; i < door::Line::kReceiveSize * 2; ++i) flood += "\xff\xf1";
  WriteAll(pair[1], flood + "k");
  line->Pump();
  EXPECT_EQ(line->Available(), 0u);
  pollfd p{pair[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1);  // the rest waits for the next pumps
  EXPECT_EQ(ReceiveBytes(*line, 1), "k");
  close(pair[1]);
}

// A descriptor line looks for input once a millisecond of the pass's clock:
// not again within the same one, at once in the next.
TEST(LinePump, BatchedPumpLooksForInputOnceAMillisecond) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  auto line = door::MakeStdioLine(pair[0], pair[0]);
  WriteAll(pair[1], "a");
  line->PumpBatched(5000);
  EXPECT_EQ(TakeReceived(*line), "a");
  WriteAll(pair[1], "b");
  line->PumpBatched(5000);
  EXPECT_EQ(line->Available(), 0u) << "the same millisecond";
  line->PumpBatched(5001);
  EXPECT_EQ(TakeReceived(*line), "b");
  line->Close();
  close(pair[0]);
  close(pair[1]);
}

// A line that batches its writes, whose system takes at most take bytes a write.
class CountingLine final : public door::Line {
 public:
  int writes = 0;
  size_t take = 0;

 protected:
  ssize_t RawWrite(const uint8_t*, size_t n) override {
    ++writes;
    return static_cast<ssize_t>(n < take ? n : take);
  }
  ssize_t RawRead(uint8_t*, size_t) override { return 0; }
  bool BatchesWrites() const override { return true; }
};

// A slow caller: once the system took less than it was given, the passes
// between pieces write nothing (each write would only be refused) until a
// pump after a wait for room; then a full queue is written again as a batch.
TEST(LinePump, AFullSystemIsNotWrittenAgainUntilAPump) {
  CountingLine line;
  line.take = 1000;
  SendText(line, std::string(door::Line::kBatchSize + 5000, 'a'));
  line.PumpBatched(0);
  EXPECT_EQ(line.writes, 1);
  for (int piece = 0; piece < 100; ++piece) {
    SendText(line, "more");
    line.PumpBatched(0);
  }
  EXPECT_EQ(line.writes, 1) << "no write between pieces while the system is full";
  line.take = 1u << 30;
  line.Pump();
  EXPECT_EQ(line.Pending(), 0u);
  const int after_pump = line.writes;
  SendText(line, std::string(door::Line::kBatchSize, 'b'));
  line.PumpBatched(0);
  EXPECT_GT(line.writes, after_pump) << "a full batch goes out again";
  EXPECT_EQ(line.Pending(), 0u);
}

}  // namespace
