#pragma once
// Runs the built demo as a child process: in a folder of its own (a copy of the executable
// with the libraries the disk modes read next to it), from any working directory, with
// environment changes, and with its stderr collected.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace demo_process {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "demo_run_XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The libraries the disk modes load, as (file name, built file).
struct LibraryC {
  const char* name;
  const char* built;
};
inline const std::vector<LibraryC>& libraries() {
  static const std::vector<LibraryC> list = {
      {"fmod.dll", FMOD_PATH},       {"blurplugin.dll", BLURPLUGIN_PATH},
      {"plasma.dll", PLASMA_PATH},   {"kvr_ps.dll", KVR_PS_PATH},
      {"kvr_scr.dll", KVR_SCR_PATH},
  };
  return list;
}

// Copies demo into `folder`, with the libraries beside it when `with_libraries`.
inline fs::path install(const fs::path& folder, bool with_libraries) {
  const fs::path exe = folder / "demo";
  fs::copy_file(DEMO_PATH, exe);
  if (with_libraries)
    for (const LibraryC& lib : libraries()) fs::copy_file(lib.built, folder / lib.name);
  return exe;
}

struct OptionsC {
  std::vector<std::string> args;
  fs::path cwd = ".";
  std::vector<std::string> set_env;    // "NAME=value"
  std::vector<std::string> unset_env;  // names
  int timeout_ms = 60000;

  OptionsC& with_args(std::vector<std::string> v) { args = std::move(v); return *this; }
  OptionsC& in(const fs::path& folder) { cwd = folder; return *this; }
  OptionsC& set(std::vector<std::string> v) { set_env = std::move(v); return *this; }
  OptionsC& unset(std::vector<std::string> v) { unset_env = std::move(v); return *this; }
};

// A started demo; `finish` waits for it and gathers its stderr.
class ChildC {
 public:
  ChildC(const fs::path& exe, const OptionsC& options) : timeout_ms_(options.timeout_ms) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      if (chdir(options.cwd.c_str()) != 0) _exit(127);
      for (const std::string& name : options.unset_env) unsetenv(name.c_str());
      for (const std::string& pair : options.set_env) putenv(strdup(pair.c_str()));
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    err_fd_ = fds[0];
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
  }
  ~ChildC() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) close(err_fd_);
  }
  pid_t pid() const { return pid_; }

  // Collects what stderr has so far; true while the child runs.
  bool poll_running(int wait_ms) {
    pollfd p{err_fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) > 0) drain();
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      drain();
      killed_ = !WIFEXITED(status);
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  // The exit code (-1 after a timeout, the child then killed).
  int finish() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    while (!done_ && std::chrono::steady_clock::now() < end) poll_running(50);
    return done_ ? code_ : -1;
  }
  const std::string& err() const { return err_; }
  // True when a signal ended the child, rather than its own exit (the code is then 128 + it).
  bool killed() const { return killed_; }

 private:
  void drain() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(err_fd_, buffer, sizeof buffer)) > 0) err_.append(buffer, size_t(n));
  }

  pid_t pid_ = -1;
  int err_fd_ = -1;
  int timeout_ms_;
  bool done_ = false;
  bool killed_ = false;
  int code_ = -1;
  std::string err_;
};

struct ResultC {
  int code;
  std::string err;
};

inline ResultC run(const fs::path& exe, const OptionsC& options) {
  ChildC child(exe, options);
  const int code = child.finish();
  return {code, child.err()};
}

}  // namespace demo_process
