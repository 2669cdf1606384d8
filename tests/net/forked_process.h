// A second process for tests of what exists once per process (the network
// session). Fork it while this process runs no other thread; the child then
// has its own copy of everything, the idle session record included. The two
// sides talk in lines over a pair of pipes; the child ends by sending its
// report ("" when every check held) and leaving with _exit.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

class ForkedProcess {
 public:
  // Runs body in the child; its answer is the child's report.
  explicit ForkedProcess(const std::function<std::string(ForkedProcess&)>& body) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that died must not take the test with it
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      in_ = down[0];
      out_ = up[1];
      const std::string report = body(*this);
      send("end " + report);
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    in_ = up[0];
    out_ = down[1];
  }
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;
  ~ForkedProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(out_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // The other side's next line; "" after the time or at the end of the pipe.
  std::string receive(int timeout_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd wait{in_, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[4096];
      const ssize_t n = read(in_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Parent: the child's report, once it has ended; "no report" when it sent none.
  std::string finish(int timeout_ms = 60000) {
    std::string report = "no report";
    for (;;) {
      const std::string line = receive(timeout_ms);
      if (line.empty()) break;
      if (line.rfind("end ", 0) == 0) {
        report = line.substr(4);
        break;
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (report == "no report" || !WIFEXITED(status)) return report + " (status " + std::to_string(status) + ")";
    return report;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Collects the first failed check of a child: CHECK_IN(report, condition).
#define CHECK_IN(report, condition)                                                 \
  do {                                                                              \
    if ((report).empty() && !(condition)) (report) = "line " + std::to_string(__LINE__) + ": " #condition; \
  } while (0)
