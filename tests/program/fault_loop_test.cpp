// Every flow that writes the gallery, run again and again with one of its
// file-system calls failing: the Nth call (N = 1, 2, ... until a run reaches
// its end without a fault) fails with ENOSPC or EIO, or the process is
// killed there. The door runs as murantix_faulty, the catalogue tool as
// murantix-catalogue-faulty: the same programs with the fault double of the
// file-system driver linked in (support/fault_files.h).
//
// After every fault: the program ended by itself (or was killed, for a
// kill), the catalogue is exactly as before the flow or as the flow leaves it
// without a fault, every art file is as before or as the flow leaves it
// (nothing partial, nothing lost), the drop file is whole and one of those
// two (the old one told on standard error when the flow changes it),
// nothing is left beside them but what a kill leaves (and a transfer
// directory whose removal was the call that failed), a tool that said it
// succeeded did what it said, and the next session on the gallery edits the
// catalogue and ends normally.
//
// MURANTIX_FAULT_FLOW=NAME runs only the flows whose name starts with NAME.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cattool/cattool_runner.h"
#include "support/parallel_runs.h"
#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/scripted_session.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/fault_files.h"

namespace {

using door_test::FaultKind;
using door_test::Printable;
using door_test::RunParallel;
using door_test::Workers;
using door_test::TempDir;
using fault_test::FaultGallery;
using fault_test::ScriptStep;
using program_test::ProgramRun;
using Clock = std::chrono::steady_clock;

constexpr int kFaultStepMs = 4000;  // a step after a fault, which may never come
constexpr char kNextText[] = "THE NEXT SESSION";
constexpr char kHitAnyKey[] = "hit any key";
constexpr size_t kRecord = 98;
constexpr size_t kAddedOffset = 17;
constexpr FaultKind kKinds[] = {FaultKind::kNoSpace, FaultKind::kIoError, FaultKind::kKill};

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --- The flows ---

const std::vector<ScriptStep> kToMenu = {{"", "Rip  Ansi  Quit"}, {"a", fault_test::kMenuMark}};

std::vector<ScriptStep> FromMenu(std::vector<ScriptStep> steps) {
  steps.insert(steps.begin(), kToMenu.begin(), kToMenu.end());
  steps.push_back({"q", ""});
  return steps;
}

// The sysop deletes the gallery's second entry, answering the question with
// answer: "y" from the catalogue, "b" from the catalogue and the disk.
std::vector<ScriptStep> DeleteSecondEntry(const char* answer) {
  return FromMenu({{"s", fault_test::kSysopMark},
                   {"d", "ERASE HELP SCREEN"},
                   {" ", fault_test::kPromptBar},
                   {"d", "", 0, 0, 10},
                   {" ", "", 0, 0, 11},
                   {"\r", "Delete this file?"},
                   {answer, fault_test::kSysopMark},
                   {"q", fault_test::kMenuMark}});
}

struct Flow {
  const char* name;
  std::function<void(const FaultGallery&)> setup;  // may be null
  std::function<std::vector<ScriptStep>(const FaultGallery&)> script;  // a door session; null for the tool
  std::vector<std::string> tool_args;  // the tool's command line
  const char* added;  // the art file the flow catalogues (its date differs from run to run), or null
};

// More records than the store reads in one piece.
void LargeCatalogue(const FaultGallery& gallery) {
  std::vector<door_test::HandRecord> records;
  for (const char* name : {"ART01.ANS", "ART02.ANS", "ART03.ANS"}) records.push_back(door_test::NamedRecord(name));
  for (int i = 0; records.size() < 1500; ++i) records.push_back(door_test::NamedRecord("F" + std::to_string(i) + ".ANS"));
  gallery.dir().Write("Murantix.dat", door_test::HandCatalogue(records));
}

std::vector<Flow> Flows() {
  return {
      {"edit rewrite", nullptr,
       [](const FaultGallery&) {
         return FromMenu({{"t", fault_test::kPromptBar},
                          {"e", "", 9, 27},
                          {"1\r", "", 9, 39},
                          {"EDITED ONE\r", "", 9, 1},
                          {"\r", fault_test::kMenuMark}});
       },
       {}, nullptr},
      {"edit rewrite, large catalogue", LargeCatalogue,
       [](const FaultGallery&) {
         return FromMenu({{"t", fault_test::kPromptBar},
                          {"e", "", 9, 27},
                          {"1\r", "", 9, 39},
                          {"EDITED ONE\r", "", 9, 1},
                          {"q", fault_test::kMenuMark}});
       },
       {}, nullptr},
      {"deletion", nullptr,
        [](const FaultGallery&) { return DeleteSecondEntry("y"); },
       {}, nullptr},
      {"deletion from the disk", nullptr,
        [](const FaultGallery&) { return DeleteSecondEntry("b"); },
       {}, nullptr},
      {"upload append and copy", nullptr,
       [](const FaultGallery&) {
         return FromMenu({{"u", "Enter name of file to upload: "},
                          {"NEWART.ZIP\r", "1 ZMODEM"},
                          {"1", "1 pkzip"},
                          {"1", "Add this file?"},
                          {"y", "Enter minimum baud rate"},
                          {"\r", "Empty description aborts the entry"},
                          {"UPLOADED CAT\r", fault_test::kMenuMark}});
       },
       {}, "CAT.ANS"},
      {"import append and copy",
       [](const FaultGallery& g) {
         mkdir((g.dir() / "import").c_str(), 0755);
         g.dir().Write("import/NEW.ANS", "\x1b[0;32m" + fault_test::ArtText("NEW.ANS"));
       },
       [](const FaultGallery& g) {
         return FromMenu({{"s", fault_test::kSysopMark},
                          {"a", " 1  Import from another directory "},
                          {"1", "Enter path to import from: "},
                          {g.dir() / "import" + "\r", "Add this file?"},
                          {"y", "Enter minimum baud rate"},
                          {"\r", "Empty description aborts the entry"},
                          {"IMPORTED\r", "No ANSI files to import into Murantix!"},
                          {" ", fault_test::kSysopMark},
                          {"q", fault_test::kMenuMark}});
       },
       {}, "NEW.ANS"},
      {"download copies and counter", nullptr,
       [](const FaultGallery&) {
         return FromMenu({{"t", fault_test::kPromptBar},
                          {" ", "", 0, 0, 10},
                          {"\r", fault_test::kMenuMark},
                          {"d", "1 pkzip"},
                          {"1", "Download archived ansi files (y/n)"},
                          {"y", "1 ZMODEM"},
                          {"1", fault_test::kMenuMark}});
       },
       {}, nullptr},
      {"drop-file write back", nullptr,
       [](const FaultGallery&) {
         // RIP changes the graphics line of DOOR.SYS.
         return std::vector<ScriptStep>{{"", "Rip  Ansi  Quit"}, {"r", fault_test::kMenuMark}, {"q", ""}};
       },
       {}, nullptr},
      {"murantix-catalogue add", nullptr, nullptr,
       {"add", "--description=ADDED BY THE TOOL", "send/CAT.ANS"}, "CAT.ANS"},
      {"murantix-catalogue remove", nullptr, nullptr, {"remove", "--delete-files", "ART02.ANS"}, nullptr},
  };
}

// --- What a gallery holds ---

struct GalleryState {
  std::string catalogue;                   // the added file's date zeroed
  bool catalogue_plain = false;            // a plain file of whole records
  std::map<std::string, std::string> art;  // the art directory; a directory as "NAME/"
  std::string drop_file;
  std::set<std::string> home;              // names in the gallery directory
};

std::string WithoutDateOf(std::string catalogue, const char* name) {
  if (name == nullptr) return catalogue;
  const std::string field = std::string(name) + std::string(13 - std::string(name).size(), '\0');
  for (size_t at = 0; at + kRecord <= catalogue.size(); at += kRecord) {
    if (catalogue.compare(at + 4, 13, field) == 0) catalogue.replace(at + kAddedOffset, 4, std::string(4, '\0'));
  }
  return catalogue;
}

GalleryState Snapshot(const FaultGallery& gallery, const Flow& flow) {
  const TempDir& dir = gallery.dir();
  GalleryState state;
  struct stat st {};
  const std::string catalogue = dir / "Murantix.dat";
  state.catalogue_plain = lstat(catalogue.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size % kRecord == 0;
  state.catalogue = WithoutDateOf(dir.Read("Murantix.dat"), flow.added);
  for (const std::string& name : program_test::DirectoryEntries(dir / "art")) {
    if (IsDirectory(dir / ("art/" + name))) {
      state.art[name + "/"] = "";
    } else {
      state.art[name] = dir.Read("art/" + name);
    }
  }
  state.drop_file = dir.Read("DOOR.SYS");
  for (const std::string& name : program_test::DirectoryEntries(dir.path())) state.home.insert(name);
  return state;
}

// ANSI, edit the first entry's speed and description, leave the listing
// (on any page), quit.
std::vector<ScriptStep> NextSession() {
  return FromMenu({{"t", fault_test::kPromptBar},
                   {"e", "", 9, 27},
                   {"2\r", "", 9, 39},
                   {std::string(kNextText) + "\r", "", 9, 1},
                   {"q", fault_test::kMenuMark}});
}

// The catalogue as the next session's edit leaves it: the first record's
// speed 2 and description text.
std::string EditedFirstRecord(std::string catalogue, const std::string& text) {
  if (catalogue.size() < kRecord) return catalogue;
  std::string field(40, '\0');
  field.replace(0, text.size(), text);
  catalogue.replace(54, 40, field);
  catalogue[96] = 2;
  catalogue[97] = 0;
  return catalogue;
}

// --- One run ---

struct RunResult {
  std::string fired;       // the trace line of the call that failed; empty when none did
  long calls = -1;         // for a counting run: the calls made
  bool killed = false;     // ended by SIGKILL
  int exit_code = -1;      // when it ended by itself
  bool said_ok = false;    // the tool's exit code was 0
  std::string errors;      // standard error
  std::string script_failure;
  GalleryState after;
  std::vector<std::string> problems;
};

std::vector<std::string> FaultEnvironment(FaultKind kind, long at, const std::string& trace) {
  const std::string fault = kind == FaultKind::kNone ? "count" : std::string(door_test::FaultKindName(kind)) + ":" + std::to_string(at);
  return {"MURANTIX_FAULT=" + fault, "MURANTIX_FAULT_TRACE=" + trace};
}

void ReadTrace(const TempDir& scratch, RunResult* result) {
  const std::string trace = scratch.Read("trace");
  for (size_t at = 0; at < trace.size();) {
    const size_t end = trace.find('\n', at);
    const std::string line = trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind("calls ", 0) == 0) {
      result->calls = std::strtol(line.c_str() + 6, nullptr, 10);
    } else if (!line.empty()) {
      result->fired = line;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

// The door session of the flow, with the fault; once the fault has fired the
// session is wound down: a failure the door shows ("hit any key") is
// answered, and the caller hangs up.
void RunDoor(const Flow& flow, const FaultGallery& gallery, FaultKind kind, long at, const TempDir& scratch,
             RunResult* result) {
  ProgramRun run;
  run.SetProgram("/usr/bin/env");
  std::vector<std::string> args = FaultEnvironment(kind, at, scratch / "trace");
  args.insert(args.end(), {MURANTIX_FAULTY_BINARY, "--stdio", gallery.dir() / "DOOR.SYS"});
  if (!program_test::StartOnStdio(run, program_test::Transport::kSocketPair, gallery.dir().path(), args)) {
    result->script_failure = "the door did not start";
    return;
  }
  struct stat st {};
  const std::string trace = scratch / "trace";
  bool fired = false;
  size_t fired_at = 0;  // the output up to here came before the fault
  bool failure_shown = false;
  auto stop = [&] {
    if (!fired) {
      if (lstat(trace.c_str(), &st) != 0) {
        fired_at = run.output().size();
        return false;
      }
      fired = true;
    }
    failure_shown = program_test::PlainText(run.output().substr(fired_at)).find(kHitAnyKey) != std::string::npos;
    return failure_shown;
  };
  const auto script = fault_test::PlayScript(run, flow.script(gallery), kind == FaultKind::kNone ? kStepMs : kFaultStepMs,
                                             kind == FaultKind::kNone ? std::function<bool()>() : stop);
  if (!script.failure.empty() && (kind == FaultKind::kNone || (!fired && lstat(trace.c_str(), &st) != 0))) {
    result->script_failure = script.failure;
  }
  if (!run.exited()) {
    if (failure_shown) run.Send(" ");
    run.CloseKeys();
  }
  if (!run.WaitForExit(kStepMs)) result->script_failure += " the door did not end after the caller hung up";
  result->killed = run.exited() && WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == SIGKILL;
  result->exit_code = run.ExitCode();
  result->errors = run.output(ProgramRun::kStderr);
}

void RunTool(const Flow& flow, const FaultGallery& gallery, FaultKind kind, long at, const TempDir& scratch,
             RunResult* result) {
  std::vector<std::string> argv = {"env"};
  const std::vector<std::string> environment = FaultEnvironment(kind, at, scratch / "trace");
  argv.insert(argv.end(), environment.begin(), environment.end());
  argv.push_back(MURANTIX_CATALOGUE_FAULTY_BINARY);
  argv.insert(argv.end(), flow.tool_args.begin(), flow.tool_args.end());
  // With a program given, the tool runner runs argv as it is, from PATH.
  cattool_test::ToolProcess tool;
  if (!tool.Start(gallery.dir().path(), argv, "", "env")) {
    result->script_failure = "the tool did not start";
    return;
  }
  const cattool_test::ToolResult ran = tool.Finish(kStepMs);
  result->exit_code = ran.code;
  result->killed = ran.code == -1;
  result->said_ok = ran.code == 0;
  result->errors = ran.err;
}

// The next session on the gallery, with the real door: edits the first
// entry and ends normally.
void RunNextSession(const FaultGallery& gallery, const std::string& catalogue, RunResult* result) {
  ProgramRun next;
  if (!program_test::StartOnStdio(next, program_test::Transport::kSocketPair, gallery.dir().path(),
                                  {"--stdio", gallery.dir() / "DOOR.SYS"})) {
    result->problems.push_back("the next session did not start");
    return;
  }
  const auto script = fault_test::PlayScript(next, NextSession(), kStepMs);
  if (!script.failure.empty()) result->problems.push_back("the next session failed: " + script.failure);
  if (!next.WaitForExit(kStepMs) || next.ExitCode() != 0) {
    result->problems.push_back("the next session ended with " + std::to_string(next.ExitCode()));
  }
  const std::string edited = gallery.dir().Read("Murantix.dat");
  if (edited != EditedFirstRecord(catalogue, kNextText)) {
    result->problems.push_back("the next session's edit gave " + Printable(edited));
  }
  struct stat st {};
  if (lstat((gallery.dir() / "Murantix.new").c_str(), &st) == 0) {
    result->problems.push_back("a Murantix.new is left after the next session");
  }
}

// --- The checks ---

bool LeftByAKill(const std::string& name) {
  // A replacement, a temporary drop file, a copy on its way into the gallery.
  return name == "Murantix.new" || name.rfind(".DOOR.SYS.", 0) == 0 || name.find(".$$$") != std::string::npos ||
         name.find(".mxcat") != std::string::npos;
}

// The call that failed ("N kind call path") was the removal of name (a file,
// or a directory given as "NAME/"), or of something inside that directory.
bool RemovalFailed(const std::string& fired, const std::string& name) {
  const size_t kind_end = fired.find(' ', fired.find(' ') + 1);
  const size_t call_end = fired.find(' ', kind_end + 1);
  if (kind_end == std::string::npos || call_end == std::string::npos) return false;
  const std::string call = fired.substr(kind_end + 1, call_end - kind_end - 1);
  const std::string path = "/" + fired.substr(call_end + 1);
  if (call != "unlink" && call != "rmdir") return false;
  const bool directory = name.back() == '/';
  const std::string bare = "/" + (directory ? name.substr(0, name.size() - 1) : name);
  const bool named = path.size() >= bare.size() && path.compare(path.size() - bare.size(), bare.size(), bare) == 0;
  return named || (directory && path.find(bare + "/") != std::string::npos);
}

bool IsTransferDirectory(const std::string& name) {
  return name.rfind("TMP", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".$$$/") == 0;
}

// Standard error holds nothing, or only the line telling the sysop that
// the drop file could not be written back.
bool OnlyWriteBackTold(const std::string& errors) {
  size_t start = 0;
  while (start < errors.size()) {
    size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    const std::string line = errors.substr(start, end - start);
    if (line.rfind("Door kit: cannot write the drop file ", 0) != 0 || line.find("/DOOR.SYS back (") == std::string::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

void CheckAfterFault(const GalleryState& before, const GalleryState& ref, bool door, RunResult* r) {
  auto problem = [&](const std::string& text) { r->problems.push_back(text); };
  const bool kill = r->fired.find(" kill ") != std::string::npos;
  if (kill && !r->killed) problem("the kill did not end the program");
  if (!kill) {
    if (r->killed || (r->exit_code != 0 && r->exit_code != 1 && r->exit_code != 2)) {
      problem("the program ended with " + std::to_string(r->exit_code));
    }
    if (door && !OnlyWriteBackTold(r->errors)) problem("the door wrote errors: " + r->errors);
    // A drop file left as it was, when the session changed it, is told.
    const bool drop_file_kept = r->after.drop_file == before.drop_file && ref.drop_file != before.drop_file;
    if (door && drop_file_kept && r->errors.empty()) problem("the drop file was not written back and nothing told why");
  }
  const GalleryState& now = r->after;
  if (!now.catalogue_plain) problem("the catalogue is not a plain file of whole records");
  const bool old_catalogue = now.catalogue == before.catalogue;
  if (!old_catalogue && now.catalogue != ref.catalogue) problem("a catalogue the flow cannot produce: " + Printable(now.catalogue));
  if (r->said_ok && now.catalogue != ref.catalogue) problem("the tool said it succeeded but the catalogue is the old one");
  // No art file goes while the catalogue still names it.
  if (old_catalogue) {
    for (const auto& [name, content] : before.art) {
      const auto is = now.art.find(name);
      if (is == now.art.end() || is->second != content) problem("the catalogue is the old one but art file " + name + " went");
    }
  }

  std::set<std::string> names;
  for (const auto& [name, content] : before.art) names.insert(name);
  for (const auto& [name, content] : ref.art) names.insert(name);
  for (const auto& [name, content] : now.art) names.insert(name);
  for (const std::string& name : names) {
    const auto was = before.art.find(name);
    const auto will = ref.art.find(name);
    const auto is = now.art.find(name);
    if (is == now.art.end()) {
      if (was != before.art.end() && will != ref.art.end()) problem("art file " + name + " is gone");
      continue;
    }
    if (was != before.art.end() && is->second == was->second) continue;
    if (will != ref.art.end() && is->second == will->second) continue;
    if (was == before.art.end() && will == ref.art.end()) {
      if ((kill && (LeftByAKill(name) || IsTransferDirectory(name))) || RemovalFailed(r->fired, name)) continue;
      problem("art directory holds " + name + " (" + std::to_string(is->second.size()) + " bytes)");
      continue;
    }
    problem("art file " + name + " is neither as it was nor as the flow leaves it: " + std::to_string(is->second.size()) + " bytes");
  }
  // Every catalogued file is in the gallery, a kill included: a new file is
  // copied in before its entry is written.
  const std::vector<std::string> had = door_test::CatalogueNames(before.catalogue);
  for (const std::string& name : door_test::CatalogueNames(now.catalogue)) {
    if (std::find(had.begin(), had.end(), name) != had.end()) continue;
    if (now.art.count(name) == 0) problem("the catalogue names " + name + ", which the gallery does not hold");
  }

  if (now.drop_file != before.drop_file && now.drop_file != ref.drop_file) problem("the drop file is damaged: " + Printable(now.drop_file));
  for (const std::string& name : now.home) {
    if (before.home.count(name) != 0 || ref.home.count(name) != 0) continue;
    if ((kill && LeftByAKill(name)) || RemovalFailed(r->fired, name)) continue;
    problem("the gallery directory holds " + name);
  }
}

struct Job {
  size_t flow;
  FaultKind kind;
  long at;
};

RunResult RunOne(const Flow& flow, FaultKind kind, long at, const GalleryState* before, const GalleryState* ref) {
  RunResult result;
  FaultGallery gallery;
  fault_test::AddDeletionScreens(gallery);
  if (flow.setup) flow.setup(gallery);
  TempDir scratch;
  if (flow.script) {
    RunDoor(flow, gallery, kind, at, scratch, &result);
  } else {
    RunTool(flow, gallery, kind, at, scratch, &result);
  }
  ReadTrace(scratch, &result);
  result.after = Snapshot(gallery, flow);
  if (before == nullptr || ref == nullptr) return result;
  if (!result.script_failure.empty()) result.problems.push_back(result.script_failure);
  if (result.fired.empty()) {
    // The run that reaches the end: it is the fault-free flow.
    if (result.after.catalogue != ref->catalogue || result.after.art != ref->art || result.after.drop_file != ref->drop_file) {
      result.problems.push_back("a run without a fault ended unlike the flow's own run");
    }
    return result;
  }
  CheckAfterFault(*before, *ref, flow.script != nullptr, &result);
  RunNextSession(gallery, gallery.dir().Read("Murantix.dat"), &result);
  return result;
}

TEST(FaultLoop, EveryFileCallOfEveryFlowFailsOnceAndNothingIsLost) {
  const char* only = std::getenv("MURANTIX_FAULT_FLOW");
  std::vector<Flow> flows;
  for (const Flow& flow : Flows()) {
    if (only == nullptr || std::string(flow.name).rfind(only, 0) == 0) flows.push_back(flow);
  }
  const auto started = Clock::now();

  // Each flow once without a fault, counting its calls: what it leaves is
  // the "new" state, and a gallery before it the "old" one.
  std::vector<GalleryState> before(flows.size());
  std::vector<RunResult> refs(flows.size());
  RunParallel(flows.size(), [&](size_t i) {
    FaultGallery gallery;
    fault_test::AddDeletionScreens(gallery);
    if (flows[i].setup) flows[i].setup(gallery);
    before[i] = Snapshot(gallery, flows[i]);
    refs[i] = RunOne(flows[i], FaultKind::kNone, 0, nullptr, nullptr);
  });
  std::vector<Job> jobs;
  for (size_t i = 0; i < flows.size(); ++i) {
    SCOPED_TRACE(flows[i].name);
    ASSERT_EQ(refs[i].script_failure, "");
    ASSERT_GT(refs[i].calls, 0) << "no calls counted";
    ASSERT_EQ(refs[i].exit_code, 0) << refs[i].errors;
    ASSERT_NE(refs[i].after.catalogue == before[i].catalogue && refs[i].after.art == before[i].art &&
                  refs[i].after.drop_file == before[i].drop_file,
              true)
        << "the flow changes nothing";
    // Every call fails once, and one run more reaches the end.
    for (FaultKind kind : kKinds) {
      for (long at = 1; at <= refs[i].calls + 1; ++at) jobs.push_back(Job{i, kind, at});
    }
  }

  std::vector<RunResult> results(jobs.size());
  RunParallel(jobs.size(), [&](size_t j) {
    results[j] = RunOne(flows[jobs[j].flow], jobs[j].kind, jobs[j].at, &before[jobs[j].flow], &refs[jobs[j].flow].after);
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  size_t faults = 0;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const Job& job = jobs[j];
    const RunResult& r = results[j];
    const std::string where = std::string(flows[job.flow].name) + ", " + door_test::FaultKindName(job.kind) + " at call " +
                              std::to_string(job.at) + (r.fired.empty() ? "" : " (" + r.fired + ")");
    const bool last = job.at == refs[job.flow].calls + 1;
    if (last) {
      EXPECT_EQ(r.fired, "") << where << ": the run past the last call still met a fault";
    } else {
      EXPECT_NE(r.fired, "") << where << ": the fault did not fire";
      ++faults;
    }
    for (const std::string& problem : r.problems) ADD_FAILURE() << where << ": " << problem;
  }
  std::printf("  %zu runs in %.1f s on %u workers, %zu of them with a fault:\n", jobs.size(), seconds, Workers(), faults);
  for (size_t i = 0; i < flows.size(); ++i) {
    std::printf("    %-32s %3ld calls x 3 kinds\n", flows[i].name, refs[i].calls);
  }
}

}  // namespace
