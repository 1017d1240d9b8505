#include "platform/shell.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern "C" char** environ;

namespace plat {
namespace {

// How long a started program may take to report failure before it counts as running.
constexpr int kGraceMs = 1500;
constexpr int kPollMs = 20;

intptr_t run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return OPEN_URL_NOT_FOUND;
  for (int waited = 0; waited < kGraceMs; waited += kPollMs) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return OPEN_URL_OK;
      return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? OPEN_URL_NOT_FOUND : OPEN_URL_FAILED;
    }
    if (r < 0 && errno != EINTR) return OPEN_URL_OK;  // reaped elsewhere (SIGCHLD ignored)
    usleep(kPollMs * 1000);
  }
  // Still running, as a browser started in the foreground is: success; reap it when it ends.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return OPEN_URL_OK;
}

}  // namespace

bool browser_argv(std::string_view command, const char* url, std::vector<std::string>& argv) {
  argv.clear();
  // Where to cut: before the opening quote of the first quoted "%1", else at the first bare one.
  size_t quoted_cut = std::string_view::npos, bare_cut = std::string_view::npos;
  bool in_quotes = false;
  size_t open_quote = 0;
  for (size_t i = 0; i < command.size() && quoted_cut == std::string_view::npos; ++i) {
    if (command[i] == '"') {
      in_quotes = !in_quotes;
      if (in_quotes) open_quote = i;
    } else if (command.compare(i, 2, "%1") == 0) {
      if (in_quotes) quoted_cut = open_quote;
      else if (bare_cut == std::string_view::npos) bare_cut = i;
    }
  }
  size_t cut = quoted_cut != std::string_view::npos ? quoted_cut : bare_cut;
  std::string_view line = command.substr(0, cut);

  std::string word;
  bool have_word = false;
  in_quotes = false;
  for (char c : line) {
    if (c == '"') {
      in_quotes = !in_quotes;
      have_word = true;
    } else if (!in_quotes && (c == ' ' || c == '\t' || c == '\n')) {
      if (have_word) argv.push_back(word);
      word.clear();
      have_word = false;
    } else {
      word += c;
      have_word = true;
    }
  }
  if (have_word) argv.push_back(word);
  if (argv.empty() || argv[0].empty()) {
    argv.clear();
    return false;
  }
  argv.push_back(url ? url : "");
  return true;
}

intptr_t open_url(const char* url) {
  if (!url) return OPEN_URL_NOT_FOUND;
  intptr_t result = run_program({"xdg-open", url});
  if (result > 32) return result;
  const char* browser = std::getenv("BROWSER");
  std::vector<std::string> argv;
  if (!browser || !browser_argv(browser, url, argv)) return result;
  return run_program(argv);
}

}  // namespace plat
