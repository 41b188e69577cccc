// Output files that cannot be written: a clear error naming the path and the reason, no
// temporary file left behind, and whatever already had that name unchanged. Root ignores
// permission bits, so the faults are made of things root cannot write through either: a
// folder in the way, a file where a folder should be, a device, a full or read-only mount.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/file_bytes.h"
#include "common/temporary_cleanup.h"
#include "common/temporary_folder.h"
#include "decoder/decode_run.h"
#include "decoder/recording_report.h"
#include "decoder/tape_signal.h"

namespace tapirex::stress {
namespace {

using testing::EntriesOf;
using testing::ReadBytes;
using testing::WriteBytes;

using Bytes = std::vector<std::uint8_t>;
using tapirex::testing::TemporaryFolder;

const Bytes kOldContent = {'o', 'l', 'd', '\n'};
const Bytes kNewContent(1000, 0x5A);

bool IsTemporaryLeftOver(const std::string& name) { return name.starts_with(".tapirex-"); }

void ExpectFailureNaming(const common::Status& written, const std::string& path, const std::string& reason) {
  ASSERT_FALSE(written) << "writing " << path << " should have failed";
  EXPECT_EQ(written.Failure().Message, "Cannot write " + path + ": " + reason);
}

TEST(OutputFaults, TargetsThatCannotBeWrittenAreRefusedAndLeaveEverythingAsItWas) {
  TemporaryFolder folder;
  const std::string inTheWay = (folder.Path() / "recording_HED.dat").string();
  std::filesystem::create_directory(inTheWay);
  WriteBytes((folder.Path() / "recording_HED.dat" / "kept").string(), kOldContent);
  const std::string plainFile = (folder.Path() / "plain").string();
  WriteBytes(plainFile, kOldContent);

  const struct {
    const char* Name;
    std::string Path;
    const char* Reason;
  } cases[] = {
      {"a folder has the name", inTheWay, "it is a folder"},
      {"the parent is a file", plainFile + "/recording_HED.dat", "Not a directory"},
      {"the parent does not exist", (folder.Path() / "gone" / "recording_HED.dat").string(),
       "No such file or directory"},
      {"a device has the name", "/dev/full", "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::string> before = EntriesOf(folder.Path());
    ExpectFailureNaming(common::WriteFileAtomically(c.Path, kNewContent), c.Path, c.Reason);
    EXPECT_EQ(EntriesOf(folder.Path()), before);
  }
  EXPECT_EQ(ReadBytes((folder.Path() / "recording_HED.dat" / "kept").string()), kOldContent);
  EXPECT_EQ(ReadBytes(plainFile), kOldContent);
  struct stat device {};
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
  const std::vector<std::string> devices = EntriesOf("/dev");
  EXPECT_EQ(std::count_if(devices.begin(), devices.end(), IsTemporaryLeftOver), 0);
}

TEST(OutputFaults, AWriteReplacesAnOlderLongerFileWholeAndKeepsItsPermissions) {
  TemporaryFolder folder;
  const std::string path = (folder.Path() / "recording_DAT.dat").string();
  WriteBytes(path, Bytes(5000, 0x11));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(common::WriteFileAtomically(path, kNewContent));
  EXPECT_EQ(ReadBytes(path), kNewContent);
  EXPECT_EQ(EntriesOf(folder.Path()), std::vector<std::string>{"recording_DAT.dat"});
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(OutputFaults, ANameAtTheLengthLimitCanBeWritten) {
  TemporaryFolder folder;
  // 80 characters of three bytes each, as a Japanese title, plus the suffix: 248 bytes.
  std::string name;
  for (int i = 0; i < 80; ++i) name += "\xE3\x83\x86";
  name += "_DAT.dat";
  const std::string path = (folder.Path() / name).string();
  ASSERT_TRUE(common::WriteFileAtomically(path, kNewContent));
  EXPECT_EQ(ReadBytes(path), kNewContent);
  EXPECT_EQ(EntriesOf(folder.Path()), std::vector<std::string>{name});
}

// What stands at the target before the write, and the mode the new file must have.
TEST(OutputFaults, AReplacedFileKeepsOnlyPermissionBitsANewFileMayHave) {
  const struct {
    const char* Name;
    mode_t Umask;
    mode_t Before;
    bool Link;  // the target is a symbolic link to a file with mode Before
    mode_t After;
  } cases[] = {
      {"plain", 022, 0640, false, 0640},
      {"executable", 022, 0755, false, 0755},
      {"setuid dropped", 022, 04755, false, 0755},
      {"setgid dropped", 022, 02775, false, 0755},
      {"sticky dropped", 022, 01777, false, 0755},
      {"umask narrows", 077, 0664, false, 0600},
      {"link to a setuid file is replaced as a new file", 022, 04755, true, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TemporaryFolder folder;
    const std::string path = (folder.Path() / "HELLO.mzt").string();
    const std::string linked = (folder.Path() / "victim").string();
    WriteBytes(c.Link ? linked : path, kOldContent);
    ASSERT_EQ(::chmod((c.Link ? linked : path).c_str(), c.Before), 0);
    if (c.Link) std::filesystem::create_symlink("victim", path);

    const mode_t previousUmask = ::umask(c.Umask);
    const common::Status written = common::WriteFileAtomically(path, kNewContent);
    ::umask(previousUmask);
    ASSERT_TRUE(written) << written.Failure().Message;

    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, c.After);
    EXPECT_EQ(ReadBytes(path), kNewContent);
    if (c.Link) {
      // What the link pointed to is untouched, bytes and bits.
      EXPECT_EQ(ReadBytes(linked), kOldContent);
      ASSERT_EQ(::stat(linked.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.Before);
    }
  }
}

TEST(OutputFaults, AReadOnlyFileIsKeptUnlessReplacingItIsAsked) {
  TemporaryFolder folder;
  const std::string path = (folder.Path() / "tape_HED.dat").string();
  WriteBytes(path, kOldContent);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

  ExpectFailureNaming(common::WriteFileAtomically(path, kNewContent), path, "the file is read-only");
  EXPECT_EQ(ReadBytes(path), kOldContent);
  EXPECT_EQ(EntriesOf(folder.Path()), std::vector<std::string>{"tape_HED.dat"});

  ASSERT_TRUE(common::WriteFileAtomically(path, kNewContent, {.ReplaceReadOnly = true}));
  EXPECT_EQ(ReadBytes(path), kNewContent);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// In a container the PID repeats from run to run, so names made of it are not unique.
TEST(OutputFaults, LeftoversOfAnEarlierProcessWithTheSamePidDoNotBlockAWrite) {
  TemporaryFolder folder;
  for (int counter = 0; counter < 200; ++counter) {
    WriteBytes(
        folder.Path() / (".tapirex-" + std::to_string(::getpid()) + "-" + std::to_string(counter) + ".tmp"),
        kOldContent);
  }
  const std::size_t leftovers = EntriesOf(folder.Path()).size();
  for (const char* name : {"new.mzt", "new.mzt"}) {  // made, then replaced
    const std::string path = (folder.Path() / name).string();
    const common::Status written = common::WriteFileAtomically(path, kNewContent);
    ASSERT_TRUE(written) << written.Failure().Message;
    EXPECT_EQ(ReadBytes(path), kNewContent);
  }
  EXPECT_EQ(EntriesOf(folder.Path()).size(), leftovers + 1);
}

// A program killed outright (kill -9, a power cut on a system without anonymous files)
// leaves its temporary behind; the next write into the folder removes it, but never one
// that a live writer still holds.
TEST(OutputFaults, LeftoverTemporariesNobodyHoldsAreRemovedByTheNextWrite) {
  TemporaryFolder folder;
  const std::string abandoned = (folder.Path() / ".tapirex-0123456789abcdef.tmp").string();
  const std::string held = (folder.Path() / ".tapirex-fedcba9876543210.tmp").string();
  const std::string unrelated = (folder.Path() / ".tapirex-notes.tmp").string();
  for (const std::string& path : {abandoned, held, unrelated}) WriteBytes(path, kOldContent);
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  ASSERT_TRUE(common::WriteFileAtomically((folder.Path() / "new.mzt").string(), kNewContent));
  std::vector<std::string> entries = EntriesOf(folder.Path());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries,
            (std::vector<std::string>{".tapirex-fedcba9876543210.tmp", ".tapirex-notes.tmp", "new.mzt"}));
  ::close(holder);
}

TEST(OutputFaults, KeepingOtherContentsRefusesThemAndLeavesTheSameBytesAlone) {
  TemporaryFolder folder;
  const common::WriteOptions keep{.KeepOtherContents = true};
  const std::string other = (folder.Path() / "other.wav").string();
  const std::string same = (folder.Path() / "same.wav").string();
  const std::string fresh = (folder.Path() / "fresh.wav").string();
  WriteBytes(other, kOldContent);
  WriteBytes(same, kNewContent);
  ASSERT_EQ(::chmod(same.c_str(), 0444), 0);  // not written to, so read-only does not matter

  ExpectFailureNaming(common::WriteFileAtomically(other, kNewContent, keep), other,
                      std::string(common::kOtherContentsReason));
  EXPECT_EQ(ReadBytes(other), kOldContent);
  EXPECT_TRUE(common::WriteFileAtomically(same, kNewContent, keep));
  EXPECT_TRUE(common::WriteFileAtomically(fresh, kNewContent, keep));
  EXPECT_EQ(ReadBytes(fresh), kNewContent);
  EXPECT_EQ(EntriesOf(folder.Path()).size(), 3u);
}

TEST(OutputFaults, ATerminatingSignalRemovesTheTemporaryFilesBeingWritten) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    TemporaryFolder folder;
    const std::string temporary = (folder.Path() / ".tapirex-0123456789abcdef.tmp").string();
    const std::string finished = (folder.Path() / "finished.mzt").string();
    EXPECT_EXIT(
        {
          common::InstallTemporaryCleanup();
          WriteBytes(finished, kOldContent);
          WriteBytes(temporary, kOldContent);
          common::LiveTemporary live(temporary);
          {
            common::LiveTemporary done(finished);  // listed once, no longer
          }
          ::raise(signalNumber);
        },
        ::testing::KilledBySignal(signalNumber), "");
    EXPECT_EQ(EntriesOf(folder.Path()), std::vector<std::string>{"finished.mzt"});
  }
}

struct SyncCounts {
  int Files = 0;
  int Folders = 0;
};
SyncCounts syncCounts;

}  // namespace
}  // namespace tapirex::stress

// The test program is linked with --wrap=fsync, so that every sync the writer asks for
// passes here first.
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0)
    ++(S_ISDIR(info.st_mode) ? tapirex::stress::syncCounts.Folders : tapirex::stress::syncCounts.Files);
  return __real_fsync(fd);
}

namespace tapirex::stress {
namespace {

TEST(OutputFaults, ABatchSyncsEachFileOnceAndEachFolderOnceAtTheEnd) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder.Path() / "other");
  syncCounts = {};
  {
    common::AtomicWriter writer;
    for (const char* name : {"A.mzt", "B.mzt", "C.mzt", "A.mzt", "other/D.mzt"})
      ASSERT_TRUE(writer.Write((folder.Path() / name).string(), kNewContent));
    EXPECT_EQ(syncCounts.Files, 5);
    EXPECT_EQ(syncCounts.Folders, 0);
    writer.SyncFolders();
    EXPECT_EQ(syncCounts.Folders, 2);
  }
  EXPECT_EQ(syncCounts.Folders, 2);  // nothing more to sync when the writer goes

  syncCounts = {};
  ASSERT_TRUE(common::WriteFileAtomically((folder.Path() / "single.mzt").string(), kNewContent));
  EXPECT_EQ(syncCounts.Files, 1);
  EXPECT_EQ(syncCounts.Folders, 1);
}

// A small tmpfs of its own, for the faults only a file system can make. Needs root and a
// kernel that lets this process mount; the tests that need it skip otherwise.
class SmallMount {
 public:
  explicit SmallMount(const std::filesystem::path& at) : path_(at) {
    std::filesystem::create_directory(path_);
    mounted_ = ::mount("tapirex-stress", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallMount() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;

  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return ::mount("tapirex-stress", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }
  std::string operator/(const char* name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

TEST(OutputFaults, AFullFileSystemLeavesTheOldFileAndNoTemporary) {
  TemporaryFolder folder;
  SmallMount mount(folder.Path() / "small");
  if (!mount.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root, or no mount namespace rights)";
  const std::string path = mount / "recording.mzt";
  WriteBytes(path, kOldContent);

  ExpectFailureNaming(common::WriteFileAtomically(path, Bytes(1 << 20, 0x5A)), path,
                      "No space left on device");
  EXPECT_EQ(ReadBytes(path), kOldContent);
  EXPECT_EQ(EntriesOf(mount.Path()), std::vector<std::string>{"recording.mzt"});
}

TEST(OutputFaults, AReadOnlyFileSystemLeavesTheOldFile) {
  TemporaryFolder folder;
  SmallMount mount(folder.Path() / "readonly");
  if (!mount.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root, or no mount namespace rights)";
  const std::string path = mount / "recording_HED.dat";
  WriteBytes(path, kOldContent);
  ASSERT_TRUE(mount.MakeReadOnly());

  ExpectFailureNaming(common::WriteFileAtomically(path, kNewContent), path, "Read-only file system");
  EXPECT_EQ(ReadBytes(path), kOldContent);
  EXPECT_EQ(EntriesOf(mount.Path()), std::vector<std::string>{"recording_HED.dat"});
}

// The decoder's own path to the file system: a verified block whose output name is taken
// by a folder is reported through the dialog, and the verified pass still counts.
TEST(OutputFaults, ADecodeWhoseOutputCannotBeWrittenSaysSo) {
  TemporaryFolder folder;
  state::Module1 module;
  std::vector<std::uint8_t> header(128, 0);
  header[0] = 0x01;
  tapirex::testing::TapeSignal signal;
  signal.Silence(20).Block(header, true).LoadInto(module);
  module.BaseName = (folder.Path() / "tape").string();
  const std::string output = module.BaseName + "_HED.dat";
  std::filesystem::create_directory(output);

  decoder::DecodeSettings settings;
  settings.SelWidth = static_cast<float>(signal.Samples.size());
  tapirex::testing::RecordingReport report;
  std::int32_t errorPosition = 0;
  ASSERT_EQ(decoder::RunDecoder(module, settings, report, errorPosition), decoder::RunOutcome::ChecksumOk);
  EXPECT_TRUE(report.Files.empty());
  EXPECT_EQ(report.Failures, std::vector<std::string>{"Cannot write " + output + ": it is a folder"});
  EXPECT_EQ(module.PassOk[decoder::kInfoPass], 1);
  EXPECT_EQ(EntriesOf(folder.Path()), std::vector<std::string>{"tape_HED.dat"});
}

}  // namespace
}  // namespace tapirex::stress
