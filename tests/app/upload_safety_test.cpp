// What an upload may never do to the gallery: take a name the art directory
// has (in any case), add a name another node added meanwhile, unpack past
// its bounds (size, number of files, time), catalogue a size the record
// cannot hold, or leave a file in the gallery that no entry describes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/mx_unpack_bounds.h"
#include "support/other_node.h"
#include "support/transfer_fixture.h"
#include "door/testing/test_clock.h"

namespace door_test {
namespace {

// Plays the archiver: writes the files the test chose into the current
// directory, then runs the test's extra action.
struct Unpacker {
  static inline std::vector<std::pair<std::string, std::string>> files;
  static inline std::function<void()> also;
  static int Run(const char*, const char*, const door::ExecWatch*) {
    for (const auto& [name, content] : files) {
      if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
      }
    }
    if (also) also();
    return 0;
  }
};

class UploadSafetyTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    Unpacker::files.clear();
    Unpacker::also = nullptr;
    RunArchiver = Unpacker::Run;
    child.during = [] {
      if (FILE* f = std::fopen(szArchiveFile, "wb")) {
        std::fputs("PK", f);
        std::fclose(f);
      }
    };
    dir.Write("ansiinfo.ANS", "INFO");
    Start();
    std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", "Jane Doe");
    WriteCatalogue({NamedRecord("OLD.ANS")});
    dir.Write("art/OLD.ANS", "OLD");
    SetArchivers({{"pkzip", dir / "bin"}});
    SetProtocols({{"Zmodem", "/bbs/proto.sh"}});
  }
  std::vector<std::string> CatalogueNow() const { return CatalogueNames(dir.Read("Murantix.dat")); }
  // The bottom line of the last screen a key was given on.
  std::string LastBottomLine(size_t length) const {
    return keys.shots.empty() ? "" : Cells(keys.shots.back(), 24, 1, static_cast<int>(length));
  }
  // Runs action once, at the first wait for a key at which shows() holds.
  void WhenScreen(std::function<bool()> shows, std::function<void()> action) {
    keys.DoAtNextWait([this, shows, action] {
      if (shows()) {
        action();
      } else {
        WhenScreen(shows, action);
      }
    });
  }
  bool DescriptionAsked() const {
    return ScreenRowText(24, 41, 34) == "Empty description aborts the entry";
  }
  std::string ScreenRowText(int row, int col, int length) const { return Cells(screen, row, col, length); }
};

// Art the sysop has in the art directory, catalogued or not, in whatever
// case, is never offered again nor touched: the upload's file is deleted
// unseen and only its name is logged, as a catalogued duplicate's is.
TEST_F(UploadSafetyTest, NamesTheArtDirectoryHasAreDuplicates) {
  dir.Write("art/SECRET.ANS", "SYSOP'S OWN");
  dir.Write("art/Shared.Ans", "SHARED ART");
  Unpacker::files = {{"SECRET.ANS", "caller's"}, {"SHARED.ANS", "caller's"}, {"old.ans", "caller's"},
                     {"NEW.ANS", "new art"}};
  keys.Type("UP.ZIP\r11y\rNew one\r");
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(Count(AllSent(), "   Add this file?   (Y)es  (N)o  (Q)uit"), 1);
  EXPECT_EQ(CatalogueNow(), (std::vector<std::string>{"OLD.ANS", "NEW.ANS"}));
  EXPECT_EQ(dir.Read("art/SECRET.ANS"), "SYSOP'S OWN");
  EXPECT_EQ(dir.Read("art/Shared.Ans"), "SHARED ART");
  EXPECT_EQ(dir.Read("art/OLD.ANS"), "OLD");
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"NEW.ANS", "OLD.ANS", "SECRET.ANS", "Shared.Ans"}));
  EXPECT_EQ(LogSinceStart(),
            "Files Uploaded :  UP.ZIP\r\nNEW.ANS\r\n               :  NEW.ANS\r\nSECRET.ANS\r\nSHARED.ANS\r\nold.ans");
}

// The name comes to be taken while the caller describes the file: another
// node adds it, or the sysop puts a file of that name in. The duplicate tests
// made again when the entry goes in refuse it; what is there stays.
TEST_F(UploadSafetyTest, ANameTakenWhileDescribingIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> meanwhile;
    std::vector<std::string> catalogue;
    const char* artName;
  } cases[] = {
      {"another node added it",
       [](const TempDir& home) {
         home.Write("Murantix.dat", home.Read("Murantix.dat") + HandRecordBytes(NamedRecord("SAME.ANS")));
         home.Write("art/SAME.ANS", "THEIRS");
       },
       {"OLD.ANS", "SAME.ANS"}, "SAME.ANS"},
      {"the sysop put it in", [](const TempDir& home) { home.Write("art/same.ans", "THEIRS"); }, {"OLD.ANS"},
       "same.ans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"SAME.ANS", "same.ans"}) unlink((art + "/" + name).c_str());  // from the case before
    Unpacker::files = {{"SAME.ANS", "MINE"}};
    WhenScreen([this] { return DescriptionAsked(); }, [this, &c] { c.meanwhile(dir); });
    keys.Type("UP.ZIP\r11y\rMine\r ");
    Upload();
    EXPECT_EQ(keys.left(), 0u);
    const std::string refused = "  Sorry.  SAME.ANS is in the gallery already - not added.  (hit any key)";
    EXPECT_EQ(LastBottomLine(refused.size()), refused);
    EXPECT_EQ(CatalogueNow(), c.catalogue);
    EXPECT_EQ(dir.Read(std::string("art/") + c.artName), "THEIRS");
    EXPECT_EQ(DirectoryEntries(art).size(), 2u);
    EXPECT_EQ(LogSinceStart(),
              "Files Uploaded :  UP.ZIP\r\nSAME.ANS\r\nFile SAME.ANS was added to the gallery meanwhile.  SAME.ANS "
              "not added!");
    EXPECT_TRUE(TransferDirectoriesLeft().empty());
    Restart();
  }
}

// Past a bound nothing is offered: the caller is told in one line, the log
// says so, and everything unpacked goes with the transfer directory.
TEST_F(UploadSafetyTest, AnUnpackPastItsBoundsIsNotTaken) {
  struct Case {
    const char* what;
    int32_t maxUpload;
    std::function<void()> unpack;
    std::string message;
    std::string log;
  } cases[] = {
      {"size", 2,
       [] {
         Unpacker::files = {{"A.ANS", std::string(1200, 'a')}, {"B.ANS", std::string(900, 'b')}};
       },
       "  Sorry.  Upload unpacks to more than 2 kb - not taken.  (hit any key)",
       "\r\nUpload UP.ZIP stopped: it unpacks to more than 2 kb\r\n"},
      {"files", 65536,
       [] {
         for (int i = 0; i <= 1000; ++i) Unpacker::files.emplace_back("F" + std::to_string(i) + ".ANS", "");
       },
       "  Sorry.  Upload holds more than 1000 files - not taken.  (hit any key)",
       "\r\nUpload UP.ZIP stopped: it holds more than 1000 files\r\n"},
      {"files in directories", 65536,
       [] {
         Unpacker::also = [] {
           std::string deep = ".";
           for (int i = 0; i < 40; ++i) mkdir((deep += "/D").c_str(), 0755);
         };
       },
       "  Sorry.  Upload holds more than 1000 files - not taken.  (hit any key)",
       "\r\nUpload UP.ZIP stopped: it holds more than 1000 files\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lMaxUploadSize = c.maxUpload;
    c.unpack();
    keys.Type("UP.ZIP\r11 ");
    Upload();
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(LastBottomLine(c.message.size()), c.message);
    EXPECT_EQ(keys.shots.back().At(24, 1).attr, 0x47);
    EXPECT_EQ(Count(AllSent(), "Add this file?"), 0);
    EXPECT_EQ(LogSinceStart(), c.log);
    EXPECT_EQ(CatalogueNow(), std::vector<std::string>{"OLD.ANS"});
    EXPECT_EQ(DirectoryEntries(art), std::vector<std::string>{"OLD.ANS"});
    Restart();
  }
}

// The same number of files and bytes exactly is within the bounds.
TEST_F(UploadSafetyTest, AnUnpackAtItsBoundsIsTaken) {
  lMaxUploadSize = 1;
  Unpacker::files = {{"A.ANS", std::string(600, 'a')}, {"B.ANS", std::string(400, 'b')}};
  keys.Type("UP.ZIP\r11nn");
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(Count(AllSent(), "Add this file?"), 2);
}

// A file whose size the record's 32-bit field cannot hold is deleted unseen.
TEST_F(UploadSafetyTest, AFileTooBigForTheRecordIsNeverCatalogued) {
  lMaxUploadSize = INT32_MAX;
  Unpacker::files = {{"SMALL.ANS", "small"}};
  Unpacker::also = [] {
    const int fd = open("BIG.ANS", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + 5), 0);  // sparse: takes no room
    close(fd);
  };
  keys.Type("UP.ZIP\r11y\rSmall\r");
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(Count(AllSent(), "Add this file?"), 1);
  EXPECT_EQ(CatalogueNow(), (std::vector<std::string>{"OLD.ANS", "SMALL.ANS"}));
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"OLD.ANS", "SMALL.ANS"}));
  EXPECT_EQ(LogSinceStart(),
            "Files Uploaded :  UP.ZIP\r\nBIG.ANS\r\nFile BIG.ANS is too big for the catalogue.  BIG.ANS deleted!"
            "\r\nSMALL.ANS\r\n               :  SMALL.ANS");
}

// An archiver that never ends by itself. While it "runs" the clock moves on
// by every wait; the stop it is sent ends it.
class HangingArchiver final : public door::Spawner {
 public:
  explicit HangingArchiver(door::TestClock* clock) : clock_(clock) {}
  // The protocol: the archive arrives.
  int Run(const char*, char* const[], char* const[], const door::ChildStdio&) override {
    if (FILE* f = std::fopen(szArchiveFile, "wb")) {
      std::fputs("PK", f);
      std::fclose(f);
    }
    return 0;
  }
  // The archiver hangs; the protocol, started the same way, runs as above.
  std::unique_ptr<door::RunningChild> Start(const char* path, char* const argv[], char* const envp[],
                                            const door::ChildStdio& stdio) override {
    if (std::string_view(path).find("pkunzip") == std::string_view::npos) {
      return door::Spawner::Start(path, argv, envp, stdio);
    }
    started = clock_->Millis();
    saved_ = clock_->on_wait;
    clock_->on_wait = [](void*, int) { return true; };
    return std::make_unique<Child>(this);
  }
  int64_t started = -1;
  int64_t ended = -1;
  std::vector<int> signals;

 private:
  class Child final : public door::RunningChild {
   public:
    explicit Child(HangingArchiver* owner) : owner_(owner) {}
    int EndFd() const override { return -1; }
    bool Ended(door::ChildEnd* end) override {
      if (owner_->signals.empty() || owner_->signals.back() != SIGKILL) return false;
      *end = door::ChildEnd{door::ChildEnd::Kind::kSignaled, SIGKILL};
      if (owner_->ended < 0) {
        owner_->ended = owner_->clock_->Millis();
        owner_->clock_->on_wait = owner_->saved_;
      }
      return true;
    }
    // SIGTERM to the group, the grace time, SIGKILL: the real child's stop.
    door::ChildEnd Stop(int grace_ms) override {
      owner_->signals.push_back(SIGTERM);
      owner_->clock_->Advance(grace_ms);
      owner_->signals.push_back(SIGKILL);
      door::ChildEnd end;
      Ended(&end);
      return end;
    }

   private:
    HangingArchiver* owner_;
  };
  door::TestClock* clock_;
  bool (*saved_)(void*, int) = nullptr;
};

// The unpack may take the caller's time left, ten minutes at most; then the
// archiver's group gets SIGTERM and, the grace time later, SIGKILL. With
// more than ten minutes left the caller is told; with less, the time is up
// once the archiver is stopped and the session ends for it, the transfer
// directory going at the exit.
TEST_F(UploadSafetyTest, AnUnpackThatTakesTooLongIsStopped) {
  struct Case {
    int16_t minutesLeft;
    int64_t allowedMs;
    int exitCode;  // -1: the upload returns
  } cases[] = {{45, 10 * 60 * 1000, -1}, {2, 2 * 60 * 1000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutesLeft);
    HangingArchiver archiver(&clock);
    door::drivers().spawner = &archiver;
    RunArchiver = RunArchiverWithLauncher;
    mkdir((dir / "bin").c_str(), 0755);
    dir.Write("bin/pkunzip", "#!/bin/sh\nexit 0\n");  // looked up, never run
    chmod((dir / "bin/pkunzip").c_str(), 0755);
    od_control.time_left = c.minutesLeft;
    keys.Type("UP.ZIP\r11 ");
    EXPECT_EQ(ExitCode([] { Upload(); }), c.exitCode);
    EXPECT_EQ(archiver.signals, (std::vector<int>{SIGTERM, SIGKILL}));
    const int64_t took = archiver.ended - archiver.started;
    EXPECT_GE(took, c.allowedMs + door::kChildStopGraceMillis);
    EXPECT_LE(took, c.allowedMs + 200 + door::kChildStopGraceMillis);
    if (c.exitCode < 0) {
      EXPECT_EQ(keys.left(), 0u);
      const std::string stopped = "  Sorry.  Upload took too long to unpack - not taken.  (hit any key)";
      EXPECT_EQ(LastBottomLine(stopped.size()), stopped);
      EXPECT_EQ(LogSinceStart(), "\r\nUpload UP.ZIP stopped: it took too long to unpack\r\n");
    } else {
      ASSERT_NE(process.at_exit, nullptr);
      process.at_exit();
    }
    EXPECT_TRUE(TransferDirectoriesLeft().empty());
    door::drivers().spawner = &child;
    Restart();
  }
}

// The record that cannot be written after the file went in takes the file
// out again before the fatal exit: the gallery has no file its catalogue
// does not describe. The record's write is made to fail by a file size limit
// that the small art file is under and the catalogue is at.
TEST_F(UploadSafetyTest, ARecordThatCannotBeWrittenTakesItsFileBackOut) {
  dir.Write("up.ans", "tiny");
  const std::string before = dir.Read("Murantix.dat");
  const int status = RunAsOtherNode([this, &before] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{before.size(), before.size()};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    AnsiFile = DescriptionRecord{};
    std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "UP.ANS");
    static std::string from, to;
    from = dir / "up.ans";
    to = art + "/UP.ANS";
    const NewArtPlacement placement{[](const char*) {
                                      return FileCopy(from.c_str(), to.c_str()) == 0 ? NewArtResult::kAdded
                                                                                     : NewArtResult::kNotPlaced;
                                    },
                                    [](const char*) { unlink(to.c_str()); }};
    keys.Type(" ");
    AppendNewArtDescription(placement);
    return true;
  });
  EXPECT_EQ(status, 11);  // the fatal exit
  EXPECT_EQ(dir.Read("Murantix.dat"), before);
  EXPECT_EQ(DirectoryEntries(art), std::vector<std::string>{"OLD.ANS"});
}

}  // namespace
}  // namespace door_test
