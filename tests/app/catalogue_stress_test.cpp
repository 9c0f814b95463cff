// Eight nodes raise counters, append, edit and delete on one catalogue at
// once. Afterwards the file must be whole, every record intact, nothing
// another node added lost, and every counter equal to the raises that
// succeeded.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "support/other_node.h"
#include "app/testing/mx_reset.h"

namespace door_test {
namespace {

constexpr int kNodes = 8;
constexpr int kDefaultStressSeconds = 20;
// No node deletes a seed, so the list is never meant to run empty, and the modulo by ListLength in
// the edit branch relies on that.
constexpr int kSeeds = 10;

// How long the nodes run: MURANTIX_STRESS_SECONDS when it is a whole number
// of seconds from 1 to a day, else the default.
int StressSeconds() {
  const char* text = std::getenv("MURANTIX_STRESS_SECONDS");
  // Unset and empty both mean the default without complaint. A value that is present but unusable
  // fails the test, yet the run still goes on with the default.
  if (text == nullptr || *text == '\0') return kDefaultStressSeconds;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  // The whole text has to be consumed: "20s" stops at the s and is refused. Text without digits
  // yields 0 and falls below the range, and an overflowing number is clamped by strtol far above
  // it.
  if (*end != '\0' || seconds < 1 || seconds > 24 * 60 * 60) {
    ADD_FAILURE() << "MURANTIX_STRESS_SECONDS=" << text << " is no number of seconds from 1 to 86400";
    return kDefaultStressSeconds;
  }
  return static_cast<int>(seconds);
}

std::string SeedName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "SEED%02d.ANS", i);
  return name;
}

// Every field of a record follows from its name, so a torn or mixed-up
// record shows.
int32_t SizeFor(const std::string& name) {
  // Unsigned arithmetic, because long names wrap round and signed overflow would be undefined.
  // "AB" gives 65 * 31 + 66 = 2081.
  uint32_t size = 0;
  for (char c : name) size = size * 31u + static_cast<unsigned char>(c);
  return static_cast<int32_t>(size);
}

std::string UploaderFor(const std::string& name) { return "Uploader of " + name; }

HandRecord StressRecord(const std::string& name) {
  HandRecord r;
  r.size = SizeFor(name);
  r.fileName = name;
  r.added = PackAdded({2024, 5, 17, 12, 30, 0});
  r.uploader = UploaderFor(name);
  // The description starts with the name and a space. Edits keep that start, and the final check
  // compares only that much, since any node may have changed the rest.
  r.description = name + " new";
  r.minBaud = 1200;
  return r;
}

struct NodeReport {
  std::vector<std::string> added, deleted;
  // Successful raises per name, without the names this node has deleted. The added list, in
  // contrast, keeps deleted names, and the parent subtracts them.
  std::map<std::string, int> raised;
};

DescriptionEntry* Find(const std::string& name) {
  // Walks the current list and compares the whole name with regard to case; null means the list
  // has no such entry.
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
    if (name == EntryRecord(e).szFileName) return e;
  }
  return nullptr;
}

DescriptionEntry* EntryAt(size_t index) {
  DescriptionEntry* e = FirstListEntry;
  while (e != nullptr && index-- > 0) e = NextListEntry(e);
  // Null when index is past the end, so callers reduce it modulo ListLength first.
  return e;
}

size_t ListLength() {
  size_t n = 0;
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) ++n;
  return n;
}

// One node's session; false when the door misbehaved as seen from inside.
bool RunNode(int node, std::chrono::steady_clock::time_point end, const std::string& reportPath) {
  // The seed depends on the node alone: node 0 starts from 1, node 1 from 7920. Each node draws
  // its own sequence and the same one in every run, though how the nodes interleave still varies.
  std::mt19937 random(static_cast<unsigned>(node) * 7919u + 1u);
  NodeReport report;
  std::vector<std::string> own;  // added here and not deleted
  ReadDescriptions();
  int sequence = 0;
  while (std::chrono::steady_clock::now() < end) {
    // Of 100 draws, 0 to 34 download, 35 to 64 upload, 65 to 84 edit and 85 to 99 delete. A delete
    // draw while own is empty does nothing and the loop goes round again.
    const unsigned op = random() % 100;
    if (op < 35) {  // a download of up to three entries
      // A set, because the same name may be drawn twice. It is then raised once, and the size
      // still matches the number of entries tagged.
      std::set<std::string> picked;
      const int want = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < want; ++i) {
        const size_t pool = kSeeds + own.size();
        const size_t pick = random() % pool;
        // Places 0 to 9 are the seeds and the rest index own, so pick 12 is own[2]. Other nodes'
        // uploads are left out because their owner may delete them at any moment, and a missing
        // name counts as a failure here.
        picked.insert(pick < kSeeds ? SeedName(static_cast<int>(pick)) : own[pick - kSeeds]);
      }
      for (const std::string& name : picked) {
        DescriptionEntry* e = Find(name);
        if (e == nullptr) return false;
        SetEntryTagged(e, true);
        SetEntryDownloads(e, static_cast<int16_t>(EntryDownloads(e) + 1));
      }
      // The raises go into the report only after the update has confirmed as many as were tagged,
      // so the report holds nothing but raises that succeeded.
      if (UpdateDownloadCounts() != static_cast<int>(picked.size())) return false;
      for (const std::string& name : picked) {
        ++report.raised[name];
        SetEntryTagged(Find(name), false);
      }
    } else if (op < 65) {  // an upload
      char name[32];  // node and sequence keep it to 12 characters; the buffer fits any int
      // Node 3 at sequence 42 gives "P300042.ANS". The node digit keeps names apart between nodes,
      // and the sequence, which edits advance too, never repeats within one.
      std::snprintf(name, sizeof name, "P%d%05d.ANS", node, sequence++);
      if (CatalogueHasFileName(name) != 0) return false;
      const HandRecord r = StressRecord(name);
      // The global record is cleared first so that no field of the previous upload carries over
      // into this one.
      AnsiFile = DescriptionRecord{};
      AnsiFile.lSize = r.size;
      std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "%.12s", name);
      AnsiFile.ftAdded = r.added;
      std::snprintf(AnsiFile.szUploader, sizeof AnsiFile.szUploader, "%s", r.uploader.c_str());
      std::snprintf(AnsiFile.szDescription, sizeof AnsiFile.szDescription, "%s", r.description.c_str());
      AnsiFile.nMinBaud = r.minBaud;
      AppendDescription();
      if (CatalogueHasFileName(name) != 1) return false;
      own.push_back(name);
      report.added.push_back(name);
    } else if (op < 85) {  // a sysop edit of any entry
      // The entry may belong to another node, which may have deleted it in the file meanwhile.
      // Rewriting must not bring it back: the parent would then find a record it doesn't expect.
      DescriptionEntry* e = EntryAt(random() % ListLength());
      SetEntryDescriptionForTest(e, "%s e%d.%d", EntryRecord(e).szFileName, node,
                    sequence++);
      SetEntryEdited(e, true);
      RewriteDescriptions();
    } else if (!own.empty()) {  // a deletion of an entry added here
      // Only names from own are deleted, so each name has a single node that can remove it and the
      // reports can't contradict each other.
      const size_t pick = random() % own.size();
      const std::string name = own[pick];
      DescriptionEntry* e = Find(name);
      if (e == nullptr) return false;
      DeleteListEntry(e);
      RewriteDescriptions({name});
      own.erase(own.begin() + static_cast<long>(pick));
      report.deleted.push_back(name);
      // The raises vanish with the record, so they are dropped from the report and from the total
      // printed at the end.
      report.raised.erase(name);
    }
  }
  // The node is a forked process, so the parent sees none of its variables and the results travel
  // through this file. The stream closes when this function returns, ahead of the child's _exit,
  // which would flush nothing.
  std::ofstream out(reportPath);
  for (const std::string& name : report.added) out << "A " << name << "\n";
  for (const std::string& name : report.deleted) out << "D " << name << "\n";
  for (const auto& [name, count] : report.raised) out << "C " << name << " " << count << "\n";
  return static_cast<bool>(out);
}

class StressTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetHome(dir.path());
  }
};

TEST_F(StressTest, EightNodesForTwentySeconds) {
  std::vector<HandRecord> seeds;
  for (int i = 0; i < kSeeds; ++i) seeds.push_back(StressRecord(SeedName(i)));
  dir.Write("Murantix.dat", HandCatalogue(seeds));

  // One deadline, taken before the first fork and copied into each child, so that all nodes stop
  // at the same moment however late they started.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(StressSeconds());
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    const std::string report = dir / ("report." + std::to_string(node));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 2;
      try {
        // The child inherits the parent's memory, so it begins with an empty list of its own
        // before RunNode reads the catalogue.
        ResetListForTest();
        status = RunNode(node, end, report) ? 0 : 1;
      } catch (const ExitCalled& e) {
        // An exit by the door itself shows as 10 plus its code, for example 11 for code 1, apart
        // from the 1 of a RunNode that returned false.
        status = 10 + e.code;
      }
      // Leaves without returning into the test framework. Otherwise the child would run the
      // fixture's teardown and the remaining tests as a second copy of the parent.
      _exit(status);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    // Every child is waited for before any report or the catalogue is read, so nothing below races
    // with a writer.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node status " << status;
  }

  std::set<std::string> expected, deleted;
  std::map<std::string, long> raised;
  for (int i = 0; i < kSeeds; ++i) expected.insert(SeedName(i));
  for (int node = 0; node < kNodes; ++node) {
    std::istringstream report(dir.Read("report." + std::to_string(node)));
    std::string kind, name;
    long count = 0;
    while (report >> kind >> name) {
      if (kind == "A") expected.insert(name);
      if (kind == "D") deleted.insert(name);
      // Only a C line has a third field. Reading the count here keeps the next kind and name
      // aligned.
      if (kind == "C" && report >> count) raised[name] += count;
    }
  }
  // Deletions are taken off after all reports are in, so the order of the reports makes no
  // difference.
  for (const std::string& name : deleted) expected.erase(name);

  const std::string file = dir.Read("Murantix.dat");
  ASSERT_EQ(file.size() % 98, 0u);
  std::set<std::string> present;
  for (size_t i = 0; i < file.size() / 98; ++i) {
    DescriptionRecord r;
    DecodeRecord(reinterpret_cast<const uint8_t*>(file.data()) + i * 98, r);
    const std::string name = r.szFileName;
    SCOPED_TRACE("record " + std::to_string(i) + " " + name);
    EXPECT_TRUE(present.insert(name).second) << "twice";
    EXPECT_EQ(r.lSize, SizeFor(name));
    EXPECT_EQ(r.szUploader, UploaderFor(name));
    EXPECT_EQ(std::string(r.szDescription).rfind(name + " ", 0), 0u) << r.szDescription;
    EXPECT_EQ(r.nMinBaud, 1200);
    // A name nobody raised gets a zero from the map. The total is narrowed to 16 bits just as
    // RunNode narrows each raise, so both sides agree even past 32767.
    EXPECT_EQ(r.nDownloads, static_cast<int16_t>(raised[name]));
  }
  // Equality catches both directions: an upload that another node's rewrite lost, and a deleted
  // record that came back.
  EXPECT_EQ(present, expected);
  // Without at least one surviving upload the checks above would say little about concurrent
  // appends.
  EXPECT_GT(expected.size(), static_cast<size_t>(kSeeds));
  long raises = 0;
  for (const auto& [name, count] : raised) raises += count;
  std::printf("%zu records, %zu deleted, %ld counter raises\n", present.size(), deleted.size(), raises);
}

}  // namespace
}  // namespace door_test
