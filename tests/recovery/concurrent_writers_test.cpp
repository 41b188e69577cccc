// Scans writing into one folder at the same time: every image each of them reports as
// written is there, with its own bytes, whatever the order in which they ran.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "recovery/program_files.h"

namespace tapirex::recovery {
namespace {

constexpr int kWriters = 4;
constexpr int kRounds = 200;
constexpr int kCannotHideProc = 6;

// A program without a header, named "r<round>_1.bad.mzt"; its body tells writer and round.
std::vector<TapeProgram> ProgramOf(int writer, int round) {
  TapeProgram program;
  program.Body.emplace();
  program.Body->Data = {static_cast<std::uint8_t>(writer), static_cast<std::uint8_t>(round),
                        static_cast<std::uint8_t>(round >> 8)};
  return {program};
}

// Each round, every writer puts an image of the same name into the folder. A writer
// reports each file it wrote on `report`, one path per line.
[[noreturn]] void RunWriter(int writer, const std::string& folder, bool hideProc, int start, int report) {
  // A chroot or sandbox without /proc: the writer falls back to named temporaries.
  if (hideProc &&
      (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
       ::mount("tapirex-no-proc", "/proc", "tmpfs", 0, nullptr) != 0))
    ::_exit(kCannotHideProc);
  char go = 0;
  if (::read(start, &go, 1) < 0) ::_exit(3);  // all writers begin together
  std::string written;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<ProgramFile> files =
        WriteProgramFiles(ProgramOf(writer, round), folder, "r" + std::to_string(round));
    if (files.size() != 1 || files[0].Outcome != FileOutcome::Written) ::_exit(4);
    written += files[0].Path + "\n";
  }
  const bool sent = ::write(report, written.data(), written.size()) == static_cast<ssize_t>(written.size());
  ::_exit(sent ? 0 : 5);
}

class ConcurrentWriters : public ::testing::TestWithParam<bool> {};

TEST_P(ConcurrentWriters, FourScansWritingTheSameNamesIntoOneFolderLoseNothing) {
  const bool hideProc = GetParam();
  tapirex::testing::TemporaryFolder folder;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<int> reports;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      ::close(report[0]);
      RunWriter(writer, folder.Path().string(), hideProc, start[0], report[1]);
    }
    ::close(report[1]);
    reports.push_back(report[0]);
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);  // the writers' reads return: go

  std::map<std::string, int> writerOf;  // path -> writer that reported it
  for (int writer = 0; writer < kWriters; ++writer) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(reports[static_cast<std::size_t>(writer)], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    ::close(reports[static_cast<std::size_t>(writer)]);
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const std::string path = text.substr(begin, end - begin);
      EXPECT_TRUE(writerOf.emplace(path, writer).second) << path << " reported by two writers";
    }
  }
  bool procHidden = true;
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotHideProc) {
      procHidden = false;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed: " << status;
  }
  if (!procHidden) GTEST_SKIP() << "cannot hide /proc here (needs root and a mount namespace)";

  EXPECT_EQ(writerOf.size(), static_cast<std::size_t>(kWriters * kRounds));
  EXPECT_EQ(tapirex::testing::EntriesOf(folder.Path()).size(), static_cast<std::size_t>(kWriters * kRounds));
  std::set<std::pair<int, int>> found;  // (writer, round) of every file's bytes
  for (const auto& [path, writer] : writerOf) {
    const std::vector<std::uint8_t> bytes = tapirex::testing::ReadBytes(path);
    ASSERT_EQ(bytes.size(), 131u) << path;
    const int round = bytes[129] | bytes[130] << 8;
    EXPECT_EQ(bytes[128], writer) << path << " holds another writer's image";
    EXPECT_EQ(path.substr(path.rfind('/') + 1, path.find('_', path.rfind('/')) - path.rfind('/') - 1),
              "r" + std::to_string(round))
        << path;
    found.emplace(bytes[128], round);
  }
  EXPECT_EQ(found.size(), static_cast<std::size_t>(kWriters * kRounds));
}

INSTANTIATE_TEST_SUITE_P(Proc, ConcurrentWriters, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithoutProc" : "WithProc";
                         });

}  // namespace
}  // namespace tapirex::recovery
