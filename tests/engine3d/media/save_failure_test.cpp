// Every save keeps the old bytes until the new ones are whole on the disk,
// and answers failure with its one line, whatever fails: one table of the
// program's writers (INI document, line file, file channel, file copy,
// pictures, the screen, models, the game's puzzle and profile, a download)
// against the ways a save fails:
//
// - a full disk (a file-size limit stands in: the writes fail alike);
// - a folder that takes no new file, its file writable (as root, whom
//   permissions do not stop, the save runs as the user nobody);
// - the process killed at every step of the save that reaches the disk, in
//   turn, in a folder that takes new files and in one that does not;
// - the k-th allocation refused, for every k, once the program's own
//   (operator new, the growable lists, libpng's blocks) until the save
//   completes without meeting a refusal.
//
// Each save runs in a child process, so that one that ends by a signal is
// a verdict, not the end of the test. The file afterwards holds exactly
// its old bytes or exactly its new ones; a failure answers 0 and prints
// can't write to file: <name>: <reason>, and nothing else; a refused
// allocation leaves nothing held.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "game/game_state.h"
#include "game/profile_file.h"
#include "game/puzzle_files.h"
#include "heap_meter.h"
#include "net/http_get.h"
#include "render/pipeline/render_state.h"
#include "runtime/core/string_type.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/line_file.h"
#include "runtime/files/write_file.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/image16.h"
#include "runtime/media/png_writer.h"
#include "runtime/platform/platform_process.h"
#include "tests/game/game_fixture.h"
#include "tests/runtime/core/counting_allocator.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"

namespace {

// A writer of the table: the name its save is given, the program's state
// before the save, and the save itself, answering 1 or 0.
struct Writer {
  const char* what;
  std::string file;
  std::function<void()> prepare;
  std::function<int()> save;
  // Whether every allocation of the save is the runtime's. The game's saves
  // make their file names and the "sync" command as Strings of their own,
  // whose refusal is the game's to answer; the runtime's channel writes
  // under them are the file channel's row.
  bool runtime_allocations = true;
};

enum class Failure { none, full_disk, folder_takes_no_file, killed, refused_allocation };

// What a save in a child process did.
struct Outcome {
  bool killed = false;        // it met its kill point
  int signal = 0;             // another signal ended it
  bool timed_out = false;     // it did not end within its bound
  bool threw = false;         // an exception left the save
  bool dropped = true;        // it could run as a user whom permissions stop
  int answer = -1;
  bool reached = false;       // the kill point, or the refused allocation, was reached
  int64_t held = 0;           // bytes the save held when it was done
  std::string printed;
  std::string bytes;          // the file afterwards
  std::string listing;        // its folder afterwards
};

// What the child tells its parent.
struct Report {
  int32_t answer;
  int32_t reached;
  int64_t held;
};

constexpr int kSaveBound = 60;  // seconds a save may take on a busy machine
const std::string kOld = "[old]\r\nkept=1\r\n";

// One meter for the whole test (starting one clears its table, which a
// child would copy page by page): a child reads what its save added.
const HeapMeter* heap_meter = nullptr;

int kill_at = 0;  // the step of the save at which the child is killed
int steps = 0;
int count_step(WriteStep, int, const char*) {
  if (++steps == kill_at) raise(SIGKILL);
  return 0;
}

// A download of `body` into `file` from a server on 127.0.0.1 that answers
// one request, in a process of its own (it has answered before the save
// writes anything, so a save killed at any of its steps leaves no server).
int32_t download(const std::string& body, const char* file) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return -1;
  }
  const pid_t server = fork();
  if (server == 0) {
    const int peer = accept(listener, nullptr, nullptr);
    std::string request;
    char block[512];
    for (ssize_t n; request.find("\r\n\r\n") == std::string::npos && (n = ::read(peer, block, sizeof block)) > 0;)
      request.append(block, static_cast<size_t>(n));
    const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t at = 0; at < answer.size();) {
      const ssize_t n = ::write(peer, answer.data() + at, answer.size() - at);
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    close(peer);
    _exit(0);
  }
  close(listener);
  const int32_t saved = http_get_to_file(String("127.0.0.1"), String("/page"), ntohs(address.sin_port), String(file));
  waitpid(server, nullptr, 0);
  return saved;
}

// Takes permissions seriously: as root, becomes the user nobody.
bool drop_to_a_user() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

class SaveFailure : public BackendTestOn<ResolverFolderTest> {
 protected:
  void SetUp() override {
    BackendTestOn<ResolverFolderTest>::SetUp();
    chmod(".", 0755);  // the user nobody reaches the files
    platform_set_dry_run(true);
    reset_render_state(nullptr, nullptr, 0, 0);
  }
  void TearDown() override {
    ini_document.changed = 0;
    ini_load(ini_document, String(""));
    line_file.changed = 0;
    linefile_open(line_file, nullptr);
    BackendTestOn<ResolverFolderTest>::TearDown();
  }

  // The program's writers, their state made.
  std::vector<Writer> every_writer() {
    // The program's state that each save writes, large enough that the
    // writes the system is asked for are several.
    for (const char* folder :
         {"ini", "lines", "channel", "copy", "bmp", "png", "sprite", "screen", "model", "media/data", "download"})
      std::filesystem::create_directories(folder);
    std::string copied;
    for (int i = 0; copied.size() < 20000; ++i) copied += "copied line " + std::to_string(i) + "\r\n";
    write("source.bin", copied);
    chmod("source.bin", 0644);  // the user nobody copies it, whatever the umask made it

    if (!picture.allocate(64, 48)) std::abort();
    bgra.resize(64 * 48 * 4);
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
    for (int32_t i = 0; i < 64 * 48; ++i) picture.pixels[i] = static_cast<uint16_t>(i * 40503u);
    const int32_t sprite = 7;
    graphics_backend->sprites[sprite].copy_from(picture);
    graphics_backend->sprite_infos[sprite].width = graphics_backend->sprite_infos[sprite].height = 48;
    for (int32_t y = 0; y < 240; y += 8) graphics_backend->fill_rect(0, y, 320, 4, 0x0000FF * (y % 3) + y);

    std::string model = "DDDA 1.0\n3  0 0  1 0  0 1\n1\n255 0 0  3  0 0  1 1  2 2\n40\n";
    for (int f = 0; f < 40; ++f) model += "3  " + std::to_string(f) + " 0 0  1 0 0  0 1 0\n";
    write("model.ddd", model);
    scene = std::make_unique<Rainbows3D>(nullptr);
    testing::internal::CaptureStdout();
    const int32_t loaded = scene->load_object("model.ddd", 1);
    testing::internal::GetCapturedStdout();
    if (loaded != 1) std::abort();

    fresh_game_state();
    game.editor_mode = 1;
    game.puzzle_number = 7;
    for (float row = 0; row < 12; ++row)
      for (float col = 0; col < 16; ++col) at(game.board, col, row) = static_cast<float>((int(row) * 16 + int(col)) % 10);
    for (float i = 0; i < 100; ++i) at(game.records, i) = i * 7;

    const auto nothing = [] {};
    return {
        {"INI document", "ini/settings.ini",
         [] {
           ini_load(ini_document, String("ini/settings.ini"));
           for (int i = 0; i < 300; ++i) {
             ini_put_or_delete(String(("section" + std::to_string(i % 7)).c_str()), String(("key" + std::to_string(i)).c_str()),
                               String(("value of the key, long enough to fill a line " + std::to_string(i)).c_str()));
           }
         },
         [] { return ini_save(ini_document) ? 1 : 0; }},
        {"line file", "lines/lines.txt",
         [] {
           line_file.changed = 0;
           linefile_open(line_file, nullptr);
           for (int i = 0; i < 256; ++i) {
             linefile_put("lines/lines.txt", i, String(("line " + std::to_string(i) + std::string(60, 'x')).c_str()));
           }
         },
         [] { return linefile_open(line_file, nullptr) == 0 ? 1 : 0; }},
        {"file channel", "channel/values.bin", nothing,
         [this] {
           if (file_open(3, channel_file, 0) == 0) return 0;
           for (int i = 0; i < 1000; ++i) file_write_long(3, i * 977);
           return file_close(3);
         }},
        {"file copy", "copy/copied.txt", nothing, [this] { return file_copy(copy_source, copy_file); }},
        {"BMP picture", "bmp/picture.bmp", nothing, [this] { return picture.write_bmp("bmp/picture.bmp"); }},
        {"PNG picture", "png/picture.png", nothing,
         [this] { return save_png_file("png/picture.png", bgra.data(), 64, 48); }},
        {"sprite as BMP", "sprite/sprite.bmp", nothing,
         [] { return graphics_backend->write_sprite_file(sprite, "sprite/sprite.bmp"); }},
        {"screen as PNG", "screen/screen.png", nothing,
         [] { return graphics_backend->write_canvas_file("screen/screen.png"); }},
        {"model", "model/model.ddd", nothing, [this] { return scene->save_object("model/model.ddd", 1); }},
        {"puzzle", "media/data/7.dat", [] { platform_clear_requests(); }, [] { return save_puzzle() ? 1 : 0; }, false},
        {"profile", "media/data/profile.cfg", [] { platform_clear_requests(); }, [] { return save_profile() ? 1 : 0; },
         false},
      // The fetch's own allocations are the network's to answer.
      {"download", "download/page.txt", nothing, [copied] { return download(copied, "download/page.txt"); }, false},
    };
  }

  // The state the writers save, and the names a program passes, made before
  // the save as a program makes them.
  Image16 picture;
  std::vector<uint8_t> bgra;
  std::unique_ptr<Rainbows3D> scene;
  const String channel_file{"channel/values.bin"}, copy_source{"source.bin"}, copy_file{"copy/copied.txt"};

  // The names in a folder, sorted.
  static std::string folder_listing(const std::string& file) {
    return listing(std::filesystem::path(file).parent_path().string());
  }

  // Runs `writer`'s save in a child process under `failure` (n: the kill
  // step, or the allocation refused) over the old file.
  static Outcome run(const Writer& writer, Failure failure, bool locked, int n, int64_t new_size) {
    const std::string folder = std::filesystem::path(writer.file).parent_path().string();
    write(writer.file, kOld);
    chmod(writer.file.c_str(), 0666);
    writer.prepare();
    if (locked) chmod(folder.c_str(), 0555);
    int channel[2];
    if (pipe(channel) != 0) std::abort();
    std::fflush(nullptr);
    testing::internal::CaptureStdout();
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      Report report{-1, 0, 0};
      if (locked && !drop_to_a_user()) _exit(100);
      if (failure == Failure::full_disk) {
        // The limit's signal as a program starts with it: the runtime's writers keep it from ending it.
        std::signal(SIGXFSZ, SIG_DFL);
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGXFSZ);
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(new_size / 2);
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (failure == Failure::killed) {
        kill_at = n;
        write_file_step_hook = count_step;
      }
      try {
        const int64_t held_before = heap_meter->held();
        if (failure == Failure::refused_allocation) allocation_log.fail_in = n;
        report.answer = writer.save();
        report.reached = failure == Failure::refused_allocation && allocation_log.fail_in == 0;
        allocation_log.fail_in = 0;
        // What a refused allocation may leave behind; other saves may grow
        // what the program keeps (the game's names, its shell requests).
        if (failure == Failure::refused_allocation) report.held = heap_meter->held() - held_before;
      } catch (...) {
        std::fflush(nullptr);
        _exit(102);  // the child never goes back into the test
      }
      std::fflush(nullptr);
      if (::write(channel[1], &report, sizeof report) != sizeof report) _exit(101);
      _exit(0);
    }
    close(channel[1]);
    Outcome outcome;
    Report report{};
    pollfd ready{channel[0], POLLIN, 0};
    if (poll(&ready, 1, kSaveBound * 1000) <= 0) {
      kill(child, SIGKILL);
      outcome.timed_out = true;
    }
    const bool reported = ::read(channel[0], &report, sizeof report) == sizeof report;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.printed = testing::internal::GetCapturedStdout();
    if (locked) chmod(folder.c_str(), 0755);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 100) outcome.dropped = false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 102) outcome.threw = true;
    if (WIFSIGNALED(status)) {
      outcome.killed = WTERMSIG(status) == SIGKILL && failure == Failure::killed && !outcome.timed_out;
      if (!outcome.killed) outcome.signal = WTERMSIG(status);
    }
    if (reported) {
      outcome.answer = report.answer;
      outcome.reached = report.reached != 0;
      outcome.held = report.held;
    }
    outcome.reached = outcome.reached || outcome.killed;
    outcome.bytes = read(writer.file);
    outcome.listing = folder_listing(writer.file);
    return outcome;
  }
};

std::string line_for(const Writer& writer, const char* reason) {
  return "can't write to file: " + writer.file + ": " + reason + "\n";
}

// What a save is to have done: failed with the line for `reason` (null: it
// succeeded), and left its folder holding `files`.
struct Expected {
  const char* reason;
  const std::string& new_bytes;
  const std::string& files;
};

// The first thing wrong with a save, in words that name the rule; "" for
// nothing.
std::string wrong_with(const Outcome& o, const Writer& w, const Expected& e) {
  if (o.timed_out) return "the save did not end within its bound";
  if (o.threw) return "an exception left the save: a save answers, it throws nothing";
  if (o.signal) return "the save ended by signal " + std::to_string(o.signal) + ": a save answers, it is never ended";
  if (o.bytes != kOld && o.bytes != e.new_bytes) {
    return "the file holds neither its old bytes nor its new ones (" + std::to_string(o.bytes.size()) +
           " bytes): until the new bytes are whole on the disk, the old ones stay";
  }
  if (o.killed) return "";
  if (o.held > 0) return std::to_string(o.held) + " bytes held after the save: a save holds nothing once it answered";
  const std::string line = e.reason ? line_for(w, e.reason) : "";
  if (o.answer != (e.reason ? 0 : 1)) {
    return "it answered " + std::to_string(o.answer) + (e.reason ? ": a save that did not hold answers 0" : ": the save holds");
  }
  if (o.printed != line) return "it printed \"" + o.printed + "\": a save says " + (e.reason ? "why it failed, in its one line \"" + line + "\"" : "nothing when it holds");
  if (o.bytes != (e.reason ? kOld : e.new_bytes)) return e.reason ? "the file holds its new bytes though the save failed" : "the file holds its old bytes though the save held";
  if (o.listing != e.files) return "its folder holds " + o.listing + ": nothing is left beside the file";
  return "";
}

TEST_F(SaveFailure, EveryWriterKeepsTheOldBytesAndSaysWhyWhateverFails) {
  const HeapMeter meter;
  heap_meter = &meter;
  const std::vector<Writer> writers = every_writer();
  bool locked_folders_hold = true;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    const Outcome reference = run(w, Failure::none, false, 0, 0);
    ASSERT_EQ(reference.answer, 1) << reference.printed;
    ASSERT_EQ(reference.printed, "");
    const std::string new_bytes = reference.bytes;
    const std::string files = reference.listing;
    ASSERT_NE(new_bytes, kOld);
    const Expected held{nullptr, new_bytes, files};
    const auto failed = [&](const char* reason) { return Expected{reason, new_bytes, files}; };

    EXPECT_EQ(wrong_with(run(w, Failure::full_disk, false, 0, static_cast<int64_t>(new_bytes.size())), w,
                         failed("file too large")),
              "")
        << "full disk";

    const Outcome locked = run(w, Failure::folder_takes_no_file, true, 0, 0);
    if (!locked.dropped) {
      locked_folders_hold = false;
    } else {
      EXPECT_EQ(wrong_with(locked, w, failed("permission denied")), "") << "a folder that takes no new file";
    }

    // Killed at step 1, 2, ... until the save ends before its kill point,
    // which then answers as it would have without the kill.
    for (const bool in_locked : {false, true}) {
      if (in_locked && !locked_folders_hold) break;
      const char* where = in_locked ? "killed in a folder that takes no new file" : "killed";
      for (int n = 1;; ++n) {
        const Outcome o = run(w, Failure::killed, in_locked, n, 0);
        const std::string wrong = wrong_with(o, w, in_locked ? failed("permission denied") : held);
        if (!wrong.empty()) {
          ADD_FAILURE() << where << " at step " << n << ": " << wrong;
          break;
        }
        if (!o.killed) {
          std::printf("%s: killed in turn at each step that reaches the disk%s (%d)\n", w.what,
                      in_locked ? ", in a folder that takes no new file" : "", n - 1);
          break;
        }
      }
    }

    // The k-th allocation refused, k = 1, 2, ... until the save completes
    // without meeting the refusal.
    for (int k = 1; w.runtime_allocations; ++k) {
      const Outcome o = run(w, Failure::refused_allocation, false, k, 0);
      const std::string wrong = wrong_with(o, w, o.answer == 1 || !o.reached ? held : failed("out of memory"));
      if (!wrong.empty()) {
        ADD_FAILURE() << "allocation " << k << " refused: " << wrong;
        break;
      }
      if (!o.reached) {
        std::printf("%s: each allocation refused in turn (%d)\n", w.what, k - 1);
        break;
      }
    }
  }
  if (!locked_folders_hold) {
    GTEST_SKIP() << "no user here is stopped by a folder's permissions (setuid to nobody failed): "
                    "the folder that takes no new file was not tried";
  }
}


// Who may open a file: a user (uid, gid) other than root, whom permissions
// stop.
struct Probe {
  const char* who;
  uid_t uid;
  gid_t gid;  // kOldGroup: the old file's group
};
constexpr gid_t kOldGroup = static_cast<gid_t>(-2);
constexpr Probe kProbes[] = {{"nobody", 65534, 65534}, {"a member of the file's group", 4242, kOldGroup},
                             {"a stranger", 4243, 4243}};

// Whether `probe` may open `name` in `folder` for reading, tried in a child
// process that becomes that user.
bool opens_as(const Probe& probe, gid_t old_group, int folder, const char* name) {
  const pid_t child = fork();
  if (child == 0) {
    const gid_t gid = probe.gid == kOldGroup ? old_group : probe.gid;
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(probe.uid) != 0) _exit(2);
    _exit(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the saving child checks at each step of its save: the temporary
// file never has a permission bit the new file will not have, and no user
// opens it who could not open the old file.
struct StepWatch {
  mode_t final_mode;
  gid_t old_group;
  bool old_opens[3];
  char steps[64];
  char wrong[256];
};
StepWatch watch;

int watch_step(WriteStep step, int folder, const char* temporary) {
  const size_t n = std::strlen(watch.steps);
  const char mark = "COWSKRF"[static_cast<int>(step)];
  if (n + 1 < sizeof watch.steps && !(mark == 'W' && n > 0 && watch.steps[n - 1] == 'W')) watch.steps[n] = mark;
  struct stat info;
  if (watch.wrong[0] || step == WriteStep::create || fstatat(folder, temporary, &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (info.st_mode & 07777 & ~watch.final_mode) {
    std::snprintf(watch.wrong, sizeof watch.wrong, "at step %c the temporary file has mode %04o, beyond the new file's %04o",
                  mark, info.st_mode & 07777, watch.final_mode);
  }
  for (int p = 0; p < 3 && !watch.wrong[0]; ++p) {
    if (!watch.old_opens[p] && opens_as(kProbes[p], watch.old_group, folder, temporary)) {
      std::snprintf(watch.wrong, sizeof watch.wrong, "at step %c %s opened the temporary file, who could not open the old one",
                    mark, kProbes[p].who);
    }
  }
  return 0;
}

// A save never gives anyone more than the old file gave: run as root (as
// the handheld runs everything), every writer's new file keeps the old
// one's owner, group, mode (set-id bits included) and user attributes, in a
// shared sticky folder and in a private one; at no step of the save may a
// user open the temporary file who could not open the old file. The steps
// come in their order, the file's sync before the rename and the folder's
// after it.
TEST_F(SaveFailure, EveryWriterKeepsTheOwnerAndModeAndTheTemporaryIsPrivate) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root only (a save keeps owners only where its saver may set them)";
  const HeapMeter meter;
  heap_meter = &meter;
  const std::vector<Writer> writers = every_writer();
  struct Old {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  const Old olds[] = {{0600, 0, 0},         {0644, 0, 0},         {04755, 0, 0},         {02755, 0, 0},
                      {0600, 65534, 65534}, {0644, 65534, 65534}, {04755, 65534, 65534}, {02755, 65534, 65534}};
  for (const Writer& w : writers) {
    const std::string folder = std::filesystem::path(w.file).parent_path().string();
    for (const mode_t folder_mode : {01777, 0755}) {
      for (const Old& old : olds) {
        char what[160];
        std::snprintf(what, sizeof what, "%s, old file %04o of %u:%u, folder %04o", w.what, old.mode, old.owner, old.group,
                      folder_mode);
        SCOPED_TRACE(what);
        chmod(folder.c_str(), folder_mode);
        for (std::filesystem::path up = std::filesystem::path(folder).parent_path(); !up.empty(); up = up.parent_path())
          chmod(up.c_str(), 0755);
        write(w.file, kOld);
        w.prepare();
        ASSERT_EQ(chown(w.file.c_str(), old.owner, old.group), 0);
        ASSERT_EQ(chmod(w.file.c_str(), old.mode), 0);
        const bool attributes = setxattr(w.file.c_str(), "user.vesk", "kept", 4, 0) == 0;
        watch = StepWatch{old.mode, old.group, {}, "", ""};
        for (int p = 0; p < 3; ++p) watch.old_opens[p] = opens_as(kProbes[p], old.group, AT_FDCWD, w.file.c_str());
        std::fflush(nullptr);
        testing::internal::CaptureStdout();
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        if (child == 0) {
          write_file_step_hook = watch_step;
          const int answer = w.save();
          std::fflush(nullptr);
          if (::write(channel[1], &watch, sizeof watch) != sizeof watch) _exit(101);
          _exit(answer);
        }
        close(channel[1]);
        StepWatch seen{};
        const bool reported = ::read(channel[0], &seen, sizeof seen) == sizeof seen;
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(reported && WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the save did not hold: " << printed;
        EXPECT_EQ(std::string(seen.wrong), "");
        EXPECT_EQ(std::string(seen.steps), "COWSKRF")
            << "a save takes its steps in order: create, owner and mode, writes, sync, close, rename, folder sync";
        struct stat after;
        ASSERT_EQ(stat(w.file.c_str(), &after), 0);
        EXPECT_NE(read(w.file), kOld);
        EXPECT_EQ(after.st_uid, old.owner) << "the new file keeps the old one's owner";
        EXPECT_EQ(after.st_gid, old.group) << "the new file keeps the old one's group";
        EXPECT_EQ(after.st_mode & 07777, old.mode) << "the new file keeps the old one's mode, set-id bits included";
        char value[8] = "";
        if (attributes) {
          EXPECT_EQ(getxattr(w.file.c_str(), "user.vesk", value, sizeof value), 4) << "the new file keeps the old one's attributes";
        }
        EXPECT_EQ(folder_listing(w.file).find(".tmp"), std::string::npos) << "no temporary file is left";
      }
    }
    chmod(folder.c_str(), 0755);
  }
}

}  // namespace
