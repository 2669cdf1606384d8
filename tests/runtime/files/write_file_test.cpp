#include "runtime/files/write_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <csignal>
#include <string>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "runtime/files/file_channels.h"
#include "runtime/files/line_file.h"
#include "runtime/files/memory_files.h"
#include "temp_folder.h"

namespace {

class WriteFile : public TempFolderTest {};

// Saves "new" over shared/file.bin: 1, or 0 when the save fails. What it
// printed is flushed, so that a child's lines reach the captured output.
int save_shared_file() {
  FileStream stream;
  if (!open_write_file(stream, "shared/file.bin")) return 0;
  stream_write(stream, "new", 3);
  const int saved = close_write_file(stream);
  std::fflush(nullptr);
  return saved;
}

// Runs `body` in a child process that may not write to folders it does not
// own (as root, whom permissions do not stop, it becomes the user nobody);
// answers the child's exit status.
template <typename Body>
int run_as_another_user(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(WriteFile, ReplacesTheFileAtTheClose) {
  write("SAVE.DAT", "old contents");
  chmod("SAVE.DAT", 0640);
  FileStream stream;
  ASSERT_EQ(open_write_file(stream, "save.dat"), 1);
  EXPECT_EQ(stream.size, 0);
  EXPECT_EQ(stream.position, 0);
  EXPECT_EQ(stream_write(stream, "new", 3), 1);
  std::fputs("!", stream.file);
  EXPECT_EQ(read("SAVE.DAT"), "old contents");  // untouched until the close
  EXPECT_EQ(close_write_file(stream), 1);
  EXPECT_EQ(stream.file, nullptr);
  EXPECT_EQ(read("SAVE.DAT"), "new!");
  EXPECT_EQ(listing(), "SAVE.DAT ");  // the case variant kept, no temporary left
  struct stat info;
  ASSERT_EQ(stat("SAVE.DAT", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Only close_write_file puts a written file in place: a stream closed or
// dropped any other way keeps the old file (or makes none) and leaves no
// temporary file.
TEST_F(WriteFile, OnlyTheCloseAfterTheWholeWritePutsTheFileInPlace) {
  struct Case {
    const char* what;
    std::function<void(std::optional<FileStream>&)> end;
  };
  const Case cases[] = {
      {"closed as a stream", [](std::optional<FileStream>& s) { stream_close(*s); }},
      {"destroyed", [](std::optional<FileStream>& s) { s.reset(); }},
      {"opened again for another file", [](std::optional<FileStream>& s) { stream_open(*s, "other.dat"); }},
  };
  write("other.dat", "other");
  for (const bool old_file : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (old_file ? " over an old file" : " with no old file"));
      std::filesystem::create_directories("data");
      if (old_file) write("data/save.dat", "old contents");
      std::optional<FileStream> stream(std::in_place);
      ASSERT_EQ(open_write_file(*stream, "data/save.dat"), 1);
      stream_write(*stream, "half", 4);
      testing::internal::CaptureStdout();
      c.end(stream);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(listing("data"), old_file ? "save.dat " : "") << "a stream not closed leaves no file and no temporary";
      if (old_file) {
        EXPECT_EQ(read("data/save.dat"), "old contents") << "a stream not closed keeps the old file";
      }
      std::filesystem::remove_all("data");
    }
  }
}

TEST_F(WriteFile, FailuresKeepTheOldFile) {
  write("keep.dat", "precious");
  FileStream stream;
  // Abandoned by its writer.
  ASSERT_EQ(open_write_file(stream, "keep.dat"), 1);
  stream_write(stream, "half", 4);
  abandon_write_file(stream);
  EXPECT_EQ(read("keep.dat"), "precious");
  EXPECT_EQ(listing(), "keep.dat ");

  // A write that fails (the stream is read-only underneath) fails the close.
  ASSERT_EQ(open_write_file(stream, "keep.dat"), 1);
  FILE* reading = std::fopen("keep.dat", "rb");
  std::fclose(stream.file);
  stream.file = reading;
  EXPECT_EQ(stream_write(stream, "lost", 4), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(close_write_file(stream), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: keep.dat: bad file descriptor\n");
  EXPECT_EQ(read("keep.dat"), "precious");
  EXPECT_EQ(listing(), "keep.dat ");
}

TEST_F(WriteFile, FullDeviceFailsTheClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A write that the system refuses only shows at the flush.
  FileStream stream;
  write("keep.dat", "precious");
  ASSERT_EQ(open_write_file(stream, "keep.dat"), 1);
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::fclose(stream.file);
  stream.file = full;
  std::fputs("more than nothing", stream.file);
  testing::internal::CaptureStdout();
  EXPECT_EQ(close_write_file(stream), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read("keep.dat"), "precious");
}

// A writer stopped at its first write, in a child process (in a PID
// namespace of its own when asked): it holds its temporary file until it is
// told to go on, or killed.
class StoppedWriter {
  // What the child tells: the writer's word that it stands at its step, and
  // its pid as this process sees it. In a namespace of its own the writer's
  // pid means nothing here: the namespace's parent tells it, before or after
  // the writer's word, as the two happen to run.
  struct Word {
    bool at_step;
    pid_t pid;
  };

 public:
  StoppedWriter(const char* target, bool own_namespace) {
    if (pipe(at_step_) != 0 || pipe(go_on_) != 0) std::abort();
    std::fflush(nullptr);
    child_ = fork();
    if (child_ != 0) {
      close(at_step_[1]);
      close(go_on_[0]);
      Word word;
      for (int words = own_namespace ? 2 : 1; words > 0 && ::read(at_step_[0], &word, sizeof word) == sizeof word;
           --words) {
        reached_ = reached_ || word.at_step;
        if (!word.at_step || !own_namespace) writer_ = word.pid;
      }
      reached_ = reached_ && writer_ > 0;
      close(at_step_[0]);
      return;
    }
    close(at_step_[0]);
    close(go_on_[1]);
    if (own_namespace) {
      if (unshare(CLONE_NEWPID) != 0) _exit(100);
      const pid_t writer = fork();  // the namespace's first process
      if (writer != 0) {
        int status = 0;
        const Word word{false, writer};
        if (::write(at_step_[1], &word, sizeof word) != sizeof word) _exit(101);
        waitpid(writer, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
      }
    }
    static int signal_fd, wait_fd;
    signal_fd = at_step_[1];
    wait_fd = go_on_[0];
    write_file_step_hook = [](WriteStep step, int, const char*) {
      if (step != WriteStep::write) return 0;
      const Word word{true, getpid()};
      if (::write(signal_fd, &word, sizeof word) != sizeof word) _exit(102);
      char go;
      if (::read(wait_fd, &go, 1) != 1) _exit(103);
      write_file_step_hook = nullptr;
      return 0;
    };
    FileStream stream;
    if (!open_write_file(stream, target)) _exit(104);
    stream_write(stream, "the stopped writer's", 20);
    _exit(close_write_file(stream));
  }
  ~StoppedWriter() {
    if (child_ > 0) kill_it();
  }
  bool reached() const { return reached_; }
  // Lets it go on: its save's answer, or for a writer that could not start
  // (and reads no word) the status it ended with.
  int finish() {
    [[maybe_unused]] const ssize_t told = ::write(go_on_[1], "g", 1);
    close(go_on_[1]);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Kills the writer and waits until it is gone (in a namespace, the
  // process that waits for it ends once it is).
  void kill_it() {
    kill(writer_ > 0 ? writer_ : child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = 0;
  }

 private:
  int at_step_[2], go_on_[2];
  pid_t child_ = 0, writer_ = 0;
  bool reached_ = false;
};

// The temporary files of `target` in the current folder.
std::vector<std::string> temporaries_of(const std::string& target) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename();
    if (name.rfind("." + target + ".", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
      found.push_back(name);
    }
  }
  return found;
}

// A save removes the temporary files of its target that no writer holds,
// and only those: a writer in another process, or in another PID namespace
// (where the pid in a name means nothing), keeps its own; a killed writer's
// goes whatever its name says, a live pid in it included.
TEST_F(WriteFile, ASweepRemovesOnlyWhatNoWriterHolds) {
  std::signal(SIGPIPE, SIG_IGN);  // a writer that could not start reads no word
  // The sweeping save, here or in a PID namespace of its own (where no
  // process of this one's shows).
  const auto save = [](bool own_namespace) {
    const auto saved = [] {
      FileStream stream;
      if (!open_write_file(stream, "profile.cfg")) return 0;
      stream_write(stream, "the sweeper's", 13);
      return static_cast<int>(close_write_file(stream));
    };
    if (!own_namespace) return saved();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      if (unshare(CLONE_NEWPID) != 0) _exit(100);
      const pid_t sweeper = fork();
      if (sweeper == 0) _exit(saved());
      int status = 0;
      waitpid(sweeper, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
  };
  struct Case {
    const char* what;
    bool writer_apart, sweeper_apart;  // in a PID namespace of its own
  };
  const Case cases[] = {{"a writer in another process", false, false},
                        {"a writer in a PID namespace of its own", true, false},
                        {"a sweeper in a PID namespace of its own", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool own_namespace = c.writer_apart;
    write("profile.cfg", "old");
    {
      StoppedWriter writer("profile.cfg", own_namespace);
      if (own_namespace && !writer.reached() && writer.finish() == 100) {
        GTEST_SKIP() << "this process may not make a PID namespace (unshare needs root): the namespace case was not tried";
      }
      ASSERT_TRUE(writer.reached());
      ASSERT_EQ(temporaries_of("profile.cfg").size(), 1u);
      ASSERT_EQ(save(c.sweeper_apart), 1);
      EXPECT_EQ(temporaries_of("profile.cfg").size(), 1u) << "a sweep removed the temporary file a live writer holds";
      EXPECT_EQ(writer.finish(), 1) << "the held writer's save holds";
      EXPECT_EQ(read("profile.cfg"), "the stopped writer's");
    }
    {
      StoppedWriter writer("profile.cfg", own_namespace);
      ASSERT_TRUE(writer.reached());
      writer.kill_it();
      ASSERT_EQ(temporaries_of("profile.cfg").size(), 1u);
      ASSERT_EQ(save(c.sweeper_apart), 1);
      EXPECT_EQ(temporaries_of("profile.cfg").size(), 0u) << "a killed writer's temporary file stays";
    }
    EXPECT_EQ(listing(), "profile.cfg ");
    std::filesystem::remove("profile.cfg");
  }
}

// Every step of a save in its order, the file's sync before the rename and
// the folder's after it; a step that fails fails the save with the system's
// reason in its line, and before the rename leaves the old file and nothing
// beside it. A failed folder sync comes after the rename: the new file
// stands, and the save still answers that it may not last.
TEST_F(WriteFile, EveryStepInItsOrderAndAFailedOneFailsTheSave) {
  static std::vector<WriteStep> seen;
  static WriteStep failing;
  static bool fail;
  seen.clear();  // a repeated run starts afresh
  fail = false;
  write_file_step_hook = [](WriteStep step, int, const char*) {
    seen.push_back(step);
    return fail && step == failing ? EIO : 0;
  };
  const auto save = [] {
    FileStream stream;
    if (!open_write_file(stream, "save.dat")) return 0;
    stream_write(stream, "new", 3);
    return static_cast<int>(close_write_file(stream));
  };
  using S = WriteStep;
  write("save.dat", "old");
  ASSERT_EQ(save(), 1);
  EXPECT_EQ(seen, (std::vector<WriteStep>{S::create, S::owner, S::write, S::sync, S::close, S::rename, S::sync_folder}))
      << "a save takes its steps in this order, both syncs included";
  struct Case {
    WriteStep step;
    int answer;
    const char* after;
  };
  const Case cases[] = {{S::create, 0, "old"}, {S::write, 0, "old"},  {S::sync, 0, "old"},
                        {S::close, 0, "old"},  {S::rename, 0, "old"}, {S::sync_folder, 0, "new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    write("save.dat", "old");
    fail = true;
    failing = c.step;
    testing::internal::CaptureStdout();
    const int answer = save();
    fail = false;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: save.dat: input/output error\n");
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(read("save.dat"), c.after);
    EXPECT_EQ(listing(), "save.dat ");
  }
  write_file_step_hook = nullptr;
}

// A hostile user of a shared folder: a link planted under the names the
// temporary file would take, and a file made under such a name (held open
// to read what comes), neither of which a save writes through or into; a
// link planted under the name saved, which a save follows no more than the
// system would (in a sticky folder anyone writes, only its owner's or the
// saver's own link).
TEST_F(WriteFile, PlantedNamesAreNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as another user";
  chmod(".", 01777);
  write("save.dat", "old");
  chmod("save.dat", 0644);
  write("victim", "the victim's");
  // Another user plants, under the very name the save is about to take, a
  // file it holds open, then a link to the victim, then a link to the
  // victim under the target's own name.
  static int planted_file = -1;
  static int creates = 0;
  creates = 0;
  write_file_step_hook = [](WriteStep step, int, const char* temporary) {
    if (step != WriteStep::create || ++creates > 2) return 0;
    const std::string name = temporary;
    if (creates == 1) {
      planted_file = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (planted_file < 0 || fchown(planted_file, 65534, 65534) != 0) return EIO;
    } else if (symlink("victim", name.c_str()) != 0 || lchown(name.c_str(), 65534, 65534) != 0) {
      return EIO;
    }
    return 0;
  };
  ASSERT_EQ(symlink("victim", "linked.dat"), 0);
  ASSERT_EQ(lchown("linked.dat", 65534, 65534), 0);
  FileStream stream;
  ASSERT_EQ(open_write_file(stream, "save.dat"), 1);
  stream_write(stream, "new", 3);
  EXPECT_EQ(close_write_file(stream), 1);
  write_file_step_hook = nullptr;
  EXPECT_EQ(creates, 3) << "the save did not pass over both planted names";
  char got[64] = "";
  EXPECT_EQ(pread(planted_file, got, sizeof got, 0), 0) << "the planted file received bytes";
  close(planted_file);
  EXPECT_EQ(read("save.dat"), "new");
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_write_file(stream, "linked.dat"), 0) << "a save followed another user's link in a shared folder";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: linked.dat: permission denied\n");
  EXPECT_EQ(read("victim"), "the victim's") << "a save wrote through a planted link";
  struct stat info;
  ASSERT_EQ(stat("save.dat", &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Names planted where a save's next temporary files would go, as things no
// sweep removes (pipes of another user in a shared folder), refuse no save:
// the names cannot be told in advance.
TEST_F(WriteFile, PlantedNamesRefuseNoSave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as another user";
  chmod(".", 01777);
  static std::string last;
  write_file_step_hook = [](WriteStep step, int, const char* temporary) {
    if (step == WriteStep::create) last = temporary;
    return 0;
  };
  FileStream stream;
  ASSERT_EQ(open_write_file(stream, "save.dat"), 1);
  ASSERT_EQ(close_write_file(stream), 1);
  write_file_step_hook = nullptr;
  const std::string prefix = last.substr(0, last.rfind('-') + 1);
  const unsigned next = std::stoul(last.substr(last.rfind('-') + 1)) + 1;
  ASSERT_EQ(run_as_another_user([&] {
              for (unsigned n = next; n < next + 200; ++n) {
                if (mkfifo((prefix + std::to_string(n) + ".tmp").c_str(), 0600) != 0) return 1;
              }
              return 0;
            }),
            0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(open_write_file(stream, "save.dat"), 1) << testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStdout();
  stream_write(stream, "new", 3);
  EXPECT_EQ(close_write_file(stream), 1);
  EXPECT_EQ(read("save.dat"), "new");
}

// A program the writer starts while a save is open is handed neither the
// temporary file nor its lock: the lock would outlive a killed writer and
// keep the file from every sweep.
TEST_F(WriteFile, AStartedProgramGetsNoTemporaryFile) {
  write("save.dat", "old");
  FileStream stream;
  ASSERT_EQ(open_write_file(stream, "save.dat"), 1);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string to = std::filesystem::read_symlink(entry.path(), error).filename();
    if (error || to.find(".save.dat.") != 0) continue;
    const int fd = std::stoi(entry.path().filename());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd << " of " << to << " is inherited";
  }
  abandon_write_file(stream);
}

// A writer killed while it saved a file its owner may only write leaves a
// temporary file its owner may only write: the owner's next save removes it.
TEST_F(WriteFile, ASweepRemovesALeftoverItsOwnerMayOnlyWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::filesystem::create_directories("own");
  ASSERT_EQ(chown("own", 65534, 65534), 0);
  chmod(".", 0755);
  const int answer = run_as_another_user([] {
    for (const char* name : {"own/w.dat", "own/.w.dat.1-1.tmp"}) {
      const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0200);
      if (fd < 0) return 1;
      close(fd);
    }
    FileStream stream;
    if (!open_write_file(stream, "own/w.dat")) return 2;
    return close_write_file(stream) ? 0 : 3;
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(listing("own"), "w.dat ");
}

// A disk that fills while the old file's attributes are copied fails the
// save with its reason and keeps the old file: a save loses no attribute.
TEST_F(WriteFile, AFullDiskDuringTheAttributeCopyFailsTheSave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
  std::filesystem::create_directories("disk");
  std::fflush(nullptr);
  testing::internal::CaptureStdout();
  const pid_t child = fork();
  if (child == 0) {
    // A disk of this process's own, room for a few small files and 12
    // attributes of a kilobyte.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "disk", "tmpfs", 0, "size=64k,nr_inodes=16") != 0) {
      _exit(100);
    }
    write("disk/f", "old");
    write("disk/filler", "");
    if (setxattr("disk/f", "user.kept", std::string(100, 'k').data(), 100, 0) != 0) _exit(100);
    // Full, then room for one file but not its attribute.
    const std::string block(1024, 'x');
    for (int size : {1024, 16, 1}) {
      for (int i = 0; setxattr("disk/filler", ("user." + std::to_string(size) + "-" + std::to_string(i)).c_str(),
                               block.data(), static_cast<size_t>(size), 0) == 0;
           ++i) {
      }
    }
    if (removexattr("disk/filler", "user.1024-0") != 0) _exit(100);
    FileStream stream;
    int saved = open_write_file(stream, "disk/f");
    if (saved) {
      stream_write(stream, "new", 3);
      saved = close_write_file(stream);
    }
    char kept[128];
    const bool old_kept = read("disk/f") == "old" && getxattr("disk/f", "user.kept", kept, sizeof kept) == 100;
    std::fflush(nullptr);
    _exit(saved ? 1 : old_kept && listing("disk") == "f filler " ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 100) GTEST_SKIP() << "no small disk to be had";
  EXPECT_EQ(printed, "can't write to file: disk/f: no space left on device\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save answered " << status;
}

// What a sweep leaves: only temporary files of the target are candidates,
// and a name naming a live process (a pid reused) keeps none.
TEST_F(WriteFile, ASweepJudgesByTheLockNotByTheName) {
  const std::string live = std::to_string(getpid()), parent = std::to_string(getppid());
  std::filesystem::create_directories("data");
  for (const std::string folder : {"data/", ""}) {
    SCOPED_TRACE(folder);
    const std::vector<std::string> removed = {".profile.cfg." + live + "-0.tmp", ".profile.cfg." + parent + "-17.tmp",
                                              ".profile.cfg.1-3.tmp"};
    std::vector<std::string> kept = {
        "profile.cfg",
        ".other.cfg." + live + "-1.tmp",       // another file's
        ".profile.cfg.x" + live + "-1.tmp",    // not the name of a temporary file
        ".profile.cfg." + live + "-1.tmp.old", ".profile.cfg." + live + ".tmp", "profile.cfg." + live + "-2.tmp"};
    for (const std::string& name : removed) write(folder + name, "half");
    for (const std::string& name : kept) write(folder + name, "kept");
    FileStream stream;
    ASSERT_EQ(open_write_file(stream, (folder + "profile.cfg").c_str()), 1);
    ASSERT_EQ(close_write_file(stream), 1);
    if (folder.empty()) kept.push_back("data");
    std::sort(kept.begin(), kept.end());
    std::string expected;
    for (const std::string& name : kept) expected += name + " ";
    EXPECT_EQ(listing(folder.empty() ? "." : folder), expected);
  }
}

// A folder that takes no new file takes no save: its file is never written
// in place, where a failure or a kill would cut it, whether it may be
// written or not.
TEST_F(WriteFile, FolderThatTakesNoNewFileTakesNoSave) {
  struct Case { const char* what; bool exists; mode_t mode; };
  const Case cases[] = {{"writable file", true, 0666}, {"read-only file", true, 0444}, {"no file", false, 0}};
  chmod(".", 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories("locked");
    if (c.exists) {
      write("locked/profile.cfg", "old contents, longer");
      chmod("locked/profile.cfg", c.mode);
    }
    chmod("locked", 0555);
    std::fflush(nullptr);
    testing::internal::CaptureStdout();
    const int answer = run_as_another_user([] {
      FileStream stream;
      const int opened = open_write_file(stream, "locked/profile.cfg");
      std::fflush(nullptr);
      return opened;
    });
    chmod("locked", 0755);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: locked/profile.cfg: permission denied\n");
    EXPECT_EQ(answer, 0);
    if (c.exists) {
      EXPECT_EQ(read("locked/profile.cfg"), "old contents, longer");
    }
    EXPECT_EQ(listing("locked"), c.exists ? "profile.cfg " : "");
    std::filesystem::remove_all("locked");
  }
}

// Where the saver may not set the old owner (a user saving another user's
// file that anyone may write, or a file system that takes no owner, which
// the seam stands in for), the new file is the saver's: it keeps no
// set-user-id bit, no set-group-id bit, and its group no more than others
// had. In a sticky folder a user replaces no one else's file.
TEST_F(WriteFile, WhereTheOwnerCannotBeKeptTheNewFileGivesNoMore) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  struct Case {
    const char* what;
    mode_t folder_mode, old_mode;
    uid_t old_owner;
    bool as_nobody;      // else as root, the owner refused by the seam
    mode_t new_mode;     // 0: the save fails
    uid_t new_owner;
  };
  const Case cases[] = {
      {"a user over root's set-user-id file", 0777, 04777, 0, true, 0777, 65534},
      {"a user over root's set-group-id file", 0777, 02666, 0, true, 0666, 65534},
      {"a user over root's file its group may read and run", 0777, 0672, 0, true, 0622, 65534},
      {"a user over root's file in a sticky folder", 01777, 0666, 0, true, 0, 0},
      {"root, the owner refused, over a set-user-id file", 0755, 04755, 65534, false, 0755, 0},
      {"root, the owner refused, over a set-group-id file", 0755, 02775, 65534, false, 0755, 0},
  };
  chmod(".", 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories("shared");
    chmod("shared", c.folder_mode);
    write("shared/file.bin", "old");
    ASSERT_EQ(chown("shared/file.bin", c.old_owner, c.old_owner), 0);
    ASSERT_EQ(chmod("shared/file.bin", c.old_mode), 0);
    write_file_step_hook = [](WriteStep step, int, const char*) { return step == WriteStep::owner ? EPERM : 0; };
    testing::internal::CaptureStdout();
    const int answer = c.as_nobody ? run_as_another_user(save_shared_file) : save_shared_file();
    const std::string printed = testing::internal::GetCapturedStdout();
    write_file_step_hook = nullptr;
    struct stat after;
    ASSERT_EQ(stat("shared/file.bin", &after), 0);
    if (c.new_mode == 0) {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(printed, "can't write to file: shared/file.bin: operation not permitted\n");
      EXPECT_EQ(read("shared/file.bin"), "old");
      EXPECT_EQ(after.st_uid, c.old_owner);
    } else {
      EXPECT_EQ(answer, 1) << printed;
      EXPECT_EQ(read("shared/file.bin"), "new");
      EXPECT_EQ(after.st_uid, c.new_owner);
      EXPECT_EQ(after.st_gid, c.new_owner);
      EXPECT_EQ(after.st_mode & 07777, c.new_mode);
    }
    EXPECT_EQ(listing("shared"), "file.bin ");
    std::filesystem::remove_all("shared");
  }
}

// Root's save keeps any owner and mode as they were, an owner no account
// names and a mode that lets no one in included.
TEST_F(WriteFile, RootKeepsAnyOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  struct Case { uid_t owner; gid_t group; mode_t mode; };
  const Case cases[] = {{54321, 54322, 0}, {54321, 54322, 06750}, {65534, 65534, 0200}, {0, 54322, 02070}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.owner << ":" << c.group << " " << std::oct << c.mode);
    write("file.bin", "old");
    ASSERT_EQ(chown("file.bin", c.owner, c.group), 0);
    ASSERT_EQ(chmod("file.bin", c.mode), 0);
    FileStream stream;
    ASSERT_EQ(open_write_file(stream, "file.bin"), 1);
    stream_write(stream, "new", 3);
    ASSERT_EQ(close_write_file(stream), 1);
    struct stat after;
    ASSERT_EQ(stat("file.bin", &after), 0);
    EXPECT_EQ(read("file.bin"), "new");
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    std::filesystem::remove("file.bin");
  }
}

// Root saving a user's file in a sticky folder hands the user its
// temporary file before the rename: a user who puts something else under
// the temporary file's name (a link to another file) gets no answer of
// success, and the file the link names keeps its bytes.
TEST_F(WriteFile, ATemporaryFileSwappedBeforeTheRenameFailsTheSave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  chmod(".", 01777);
  write("file.bin", "old");
  ASSERT_EQ(chown("file.bin", 65534, 65534), 0);
  write("victim", "victim");
  static int swapped;
  swapped = -1;
  write_file_step_hook = [](WriteStep step, int folder, const char* temporary) {
    if (step != WriteStep::rename) return 0;
    const std::string name = temporary;
    swapped = run_as_another_user([&] {
      return unlinkat(folder, name.c_str(), 0) == 0 && symlinkat("victim", folder, name.c_str()) == 0 ? 0 : 1;
    });
    return 0;
  };
  FileStream stream;
  ASSERT_EQ(open_write_file(stream, "file.bin"), 1);
  stream_write(stream, "new", 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(close_write_file(stream), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "can't write to file: file.bin: its temporary file was replaced before the rename\n");
  write_file_step_hook = nullptr;
  EXPECT_EQ(swapped, 0);
  EXPECT_EQ(read("victim"), "victim");
}

TEST_F(WriteFile, RefusesMemoryNamesAndMissingFolders) {
  FileStream stream;
  EXPECT_EQ(open_write_file(stream, "mem://       4.12345678"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_write_file(stream, "nowhere/x.dat"), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: nowhere/x.dat: no such file or directory\n");
  std::filesystem::create_directories("a_folder");
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_write_file(stream, "a_folder"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(stream.is_open());
  EXPECT_EQ(listing(), "a_folder ");
}

// Whatever bytes a name holds, a writer's failure is one line, the name's
// control bytes shown as escapes.
TEST_F(WriteFile, AFailureIsOneLineWhateverTheName) {
  struct Case {
    const char* what;
    std::function<void(const String&)> fail;
    const char* line;  // with %s for the name as shown
  };
  const Case cases[] = {
      {"a save", [](const String& name) { FileStream f; open_write_file(f, name.data); },
       "can't write to file: %s: no such file or directory\n"},
      {"a copy", [](const String& name) { file_copy(name, String("copy.dat")); },
       "can't write to file: copy.dat: its source %s cannot be read\n"},
      {"a line put", [](const String& name) { linefile_put(name.data, 0, String("a\nb")); },
       "can't put line 0 of %s: the text holds a line break\n"},
  };
  const char* const names[][2] = {
      {"no/a\nb.ini", "no/a\\x0Ab.ini"},
      {"no/\x1b[31mred\r", "no/\\x1B[31mred\\x0D"},
      {"no/\x7f\x01", "no/\\x7F\\x01"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, shown] : names) {
      SCOPED_TRACE(std::string(c.what) + " of " + shown);
      char expected[256];
      std::snprintf(expected, sizeof expected, c.line, shown);
      testing::internal::CaptureStdout();
      c.fail(String(name));
      EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << "a failure is said in one line";
      line_file.changed = 0;
      linefile_open(line_file, nullptr);
    }
  }
}

// An access list in the system's own form: the entries (tag, permissions,
// id) in the order the system keeps them.
std::string access_list(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::string bytes;
  const auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

std::string attribute(const char* path, const char* name) {
  char value[512];
  const ssize_t n = getxattr(path, name, value, sizeof value);
  return n < 0 ? "" : std::string(value, static_cast<size_t>(n));
}

// Access lists open the new file to no one the old one kept out: not a
// list the folder hands every new file by default, and not the group's
// share of a list the saver could not copy (its mask, shown as the group's
// mode bits).
TEST_F(WriteFile, AccessListsGiveNoOneMore) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  enum : uint32_t { user_obj = 1, user = 2, group_obj = 4, mask = 0x10, other = 0x20 };
  const std::string nobody_reads_and_writes =
      access_list({{user_obj, 7, ~0u}, {user, 6, 65534}, {group_obj, 0, ~0u}, {mask, 6, ~0u}, {other, 0, ~0u}});
  struct Case {
    const char* what;
    bool folder_default;  // the folder hands new files a list granting nobody
    const std::string* old_list;  // the old file's, null for none
    mode_t old_mode;
    bool as_nobody;
    mode_t new_mode;
  };
  const std::string writer_list =
      access_list({{user_obj, 2, ~0u}, {user, 6, 12345}, {group_obj, 0, ~0u}, {mask, 6, ~0u}, {other, 0, ~0u}});
  const Case cases[] = {
      {"root saves a listless file in a folder with a default list", true, nullptr, 0640, false, 0640},
      {"its owner saves a file it may only write, its list granting another", false, &writer_list, 0260, true,
       0260},
  };
  chmod(".", 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories("shared");
    chmod("shared", 0777);
    write("shared/file.bin", "old");
    if (c.as_nobody) {
      ASSERT_EQ(chown("shared/file.bin", 65534, 65534), 0);
    }
    ASSERT_EQ(chmod("shared/file.bin", c.old_mode), 0);
    if (c.old_list &&
        setxattr("shared/file.bin", "system.posix_acl_access", c.old_list->data(), c.old_list->size(), 0) != 0) {
      GTEST_SKIP() << "the file system takes no access lists";
    }
    if (c.folder_default && setxattr("shared", "system.posix_acl_default", nobody_reads_and_writes.data(),
                                     nobody_reads_and_writes.size(), 0) != 0) {
      GTEST_SKIP() << "the file system takes no access lists";
    }
    const std::string before = attribute("shared/file.bin", "system.posix_acl_access");
    testing::internal::CaptureStdout();
    const int answer = c.as_nobody ? run_as_another_user(save_shared_file) : save_shared_file();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, 1) << printed;
    EXPECT_EQ(read("shared/file.bin"), "new");
    EXPECT_EQ(attribute("shared/file.bin", "system.posix_acl_access"), before) << "the old file's list, or none";
    struct stat after;
    ASSERT_EQ(stat("shared/file.bin", &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.new_mode);
    std::filesystem::remove_all("shared");
  }
}

}  // namespace
