// The one file writer: owner-only files, failures by kind with the old file
// kept and a toast per kind, writes killed half-way, and the start-up's
// removal of the temporary files those leave.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikLang.h"
#include "framework/tavikHelper.h"
#include "platform/files.h"
#include "support/testdirs.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

// The tests work on real files: each takes a new documents folder, drives the writer through
// platform::writeFile or saveFile, and judges the disk by modes, contents and the sorted list of
// names. FreshDocuments has to come first in a test, since relative names resolve against the
// folder it sets; its destructor also switches off injected write errors, which would otherwise
// leak into the next test. Toasts collects what saveFile tells the player. The last two tests
// cover leftovers: temporaries of processes that are gone, and writes cut off by SIGKILL.
struct FreshDocuments {
  std::string dir = vmtest::freshDir("writer");
  FreshDocuments() { setDocumentsDir(dir); }
  ~FreshDocuments() {
    platform::failWritesForTests(0);
    setDocumentsDir("");
  }
  fs::path at(const std::string& name) const { return fs::path(dir) / name; }
};

// Told failures are forgotten at both ends, because a kind told in an earlier test would give no
// toast here. The sink captures this object's address, so it must be unset before the vector goes
// away.
struct Toasts {
  std::vector<std::string> shown;
  Toasts() {
    forgetSaveFailures();
    setToastSink([this](std::string_view t) { shown.emplace_back(t); });
  }
  ~Toasts() {
    setToastSink(nullptr);
    forgetSaveFailures();
  }
};

// If stat fails, the zeroed struct gives mode 0, which matches none of the expected modes.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Directory iteration has no fixed order, hence the sort. A leftover temporary shows up here as an
// extra name.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(FileWriter, OwnerOnlyFilesAndNoTemporaryLeft) {
  FreshDocuments docs;
  ::umask(022);
  ASSERT_TRUE(platform::writeFile("plain.json", "{}"));
  ASSERT_TRUE(platform::writeFile("secret.json", "{}", platform::Documents, true));
  // 0644 is 0666 without the bits of the umask 022 set above, so the result does not depend on the
  // caller's shell.
  EXPECT_EQ(modeOf(docs.at("plain.json")), 0644u);
  EXPECT_EQ(modeOf(docs.at("secret.json")), 0600u);
  // Replacing a plain file with a secret one narrows it.
  ASSERT_TRUE(platform::writeFile("plain.json", "{\"t\":1}", platform::Documents, true));
  EXPECT_EQ(modeOf(docs.at("plain.json")), 0600u);
  // Nothing here creates cache/, so the write has to make the folder itself.
  ASSERT_TRUE(platform::writePath(docs.at("cache/x.png").string(), "png"));
  EXPECT_EQ(*platform::readPath(docs.at("cache/x.png").string()), "png");
  EXPECT_EQ(namesIn(docs.dir), (std::vector<std::string>{"cache/x.png", "plain.json", "secret.json"}));
}

TEST(FileWriter, FailuresKeepTheOldFileAndToastOncePerKind) {
  FreshDocuments docs;
  ASSERT_TRUE(saveFile("save04.json", "old"));
  Toasts toasts;
  struct Case {
    int err;
    platform::WriteFailure kind;
    const char* toast;  // the text id, or nullptr when none is due
  };
  // Order matters: the second error of a kind expects no toast only because the first has already
  // used it up.
  const Case cases[] = {
      {EROFS, platform::WriteFailure::ReadOnly, "save_failed_readonly"},
      {EACCES, platform::WriteFailure::ReadOnly, nullptr},  // that kind was told already
      {ENOSPC, platform::WriteFailure::DiskFull, "save_failed_full"},
      {EDQUOT, platform::WriteFailure::DiskFull, nullptr},
      {EIO, platform::WriteFailure::Other, "save_failed"},
  };
  std::vector<std::string> lines;
  LogSink old = setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // The injected error stays on until it is reset to 0, so it hits both the direct write and
    // saveFile below.
    platform::failWritesForTests(c.err);
    platform::WriteFailure why = platform::WriteFailure::None;
    EXPECT_FALSE(platform::writeFile("save04.json", "new", platform::Documents, false, &why));
    EXPECT_EQ(why, c.kind);
    // Counted after the direct write, so the difference is what saveFile alone has shown.
    std::size_t before = toasts.shown.size();
    lines.clear();
    EXPECT_FALSE(saveFile("save04.json", "new"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Saving(save04.json): fail!");
    if (c.toast) {
      ASSERT_EQ(toasts.shown.size(), before + 1);
      EXPECT_EQ(toasts.shown.back(), get_txt(c.toast));
      EXPECT_TRUE(get_txt_force(c.toast, true)) << "an English text";
    } else {
      EXPECT_EQ(toasts.shown.size(), before);
    }
    platform::failWritesForTests(0);
    EXPECT_EQ(*loadFile("save04.json"), "old");
  }
  setLogSink(old);
  // Ten writes have failed by now, two per case, and none may leave a temporary.
  EXPECT_EQ(namesIn(docs.dir), (std::vector<std::string>{"save04.json"}));

  // A real refusal of the system: a file stands where a folder should be.
  forgetSaveFailures();
  // EIO has already used up the toast of the general kind; without the reset above, the failure
  // below would be silent.
  toasts.shown.clear();
  ASSERT_TRUE(saveFile("blocker", "x"));
  EXPECT_FALSE(saveFile("blocker/x.json", "data"));
  EXPECT_EQ(toasts.shown, (std::vector<std::string>{get_txt("save_failed")}));
  // A name that is no file of ours is the caller's fault: console only.
  EXPECT_FALSE(saveFile("../outside.json", "x"));
  EXPECT_FALSE(saveFile("data/x.txt", "x", Dir::Resource));
  EXPECT_EQ(toasts.shown.size(), 1u);
}

TEST(FileWriter, StaleTemporaryFilesOfCutWritesAreRemoved) {
  FreshDocuments docs;
  const std::string me = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  const std::string gone = "999999999";  // above any pid the system gives
  struct Case {
    std::string name;
    bool removed;
    bool old = false;  // last written an hour ago
  };
  // A temporary is the target's name, ".tmp", a pid, "_" and a number. It goes when that process
  // is gone or the file is old. The last four names each lack one part: the number, the pid, a
  // numeric pid, the target's name.
  const std::vector<Case> cases = {
      {"save04.json.tmp" + gone + "_3", true},
      {"runs/save_red.json.tmp" + gone + "_0", true},  // subfolders too
      {"settings.json.tmp" + parent + "_1", false},   // another instance still writing
      {"settings.json.tmp" + parent + "_2", true, true},  // no write lasts an hour
      {"lang.settings.tmp" + me + "_7", false},
      {"save04.json", false},
      {"notes.tmp", false},
      {"save04.json.tmp12_", false},
      {"save04.json.tmp_3", false},
      {"save04.json.tmpx_3", false},
      {".tmp12_3", false},
  };
  for (const Case& c : cases) {
    fs::create_directories(docs.at(c.name).parent_path());
    ASSERT_TRUE(platform::writeFile(c.name, "x"));
    if (c.old) fs::last_write_time(docs.at(c.name), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  int expected = 0;
  for (const Case& c : cases) expected += c.removed;
  EXPECT_EQ(platform::removeStaleTempFiles(platform::Documents), expected);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(docs.at(c.name)), !c.removed) << c.name;
}

TEST(FileWriter, AWriteKilledHalfWayLeavesTheOldOrTheNewFile) {
  FreshDocuments docs;
  // A megabyte makes a kill in mid-write likely, and two different letters expose a mixture of
  // both contents.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  ASSERT_TRUE(platform::writeFile("save04.json", a));
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed, so it never returns into the test runner.
    if (child == 0) {
      for (;;) {
        platform::writeFile("save04.json", b);
        platform::writeFile("save04.json", a);
      }
    }
    ::usleep(2000 + 1500 * (round % 7));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Read only after waitpid, when the child can no longer change the file.
    auto text = platform::readFile("save04.json");
    ASSERT_TRUE(text);
    EXPECT_TRUE(*text == a || *text == b) << "round " << round << ": " << text->size() << " bytes";
  }
  // The children have been reaped, so the pids in their temporaries count as gone and just the
  // save remains.
  platform::removeStaleTempFiles(platform::Documents);
  EXPECT_EQ(namesIn(docs.dir), (std::vector<std::string>{"save04.json"}));
}
