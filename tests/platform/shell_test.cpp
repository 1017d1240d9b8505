/*
 * Checks how a browser command becomes an argument list and how open_url starts programs with it.
 * The OpenUrl fixture replaces PATH with a temporary folder, into which tests put small shell
 * scripts that record their arguments. A test therefore decides which programs exist and how they
 * exit, then reads the recorded arguments to see what was really started. PATH and BROWSER are
 * process-wide and are put back after each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace {

using Args = std::vector<std::string>;
constexpr const char* kUrl = "https://example.org/a?b=1&c=2";

// The command is cut at %1, what follows is dropped and the URL becomes the last argument. If %1
// stands inside quotes, the whole quoted part goes, so "--url=%1" in quotes vanishes, while the
// unquoted --go=%1 leaves "--go=" as a word of its own. A command with no program name left is
// refused.
TEST(BrowserArgv, AppliesThePercentOneRuleThenSplitsIntoWords) {
  struct Case {
    const char* command;
    Args want;  // empty: refused
  } cases[] = {
      {"firefox", {"firefox", kUrl}},
      {"  firefox\t--new-window  ", {"firefox", "--new-window", kUrl}},
      {"\"/opt/my browser/run\" -osint -url \"%1\"", {"/opt/my browser/run", "-osint", "-url", kUrl}},
      {"browser \"--url=%1\" --after", {"browser", kUrl}},
      {"browser %1 --after", {"browser", kUrl}},
      {"browser --go=%1", {"browser", "--go=", kUrl}},
      {"browser -a \"quoted words\" -b", {"browser", "-a", "quoted words", "-b", kUrl}},
      {"", {}},
      {"   ", {}},
      {"%1", {}},
      {"\"%1\"", {}},
      {"\"\" -x", {}},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that the list is replaced, and emptied when the command is
    // refused.
    Args argv{"left over"};
    bool ok = plat::browser_argv(c.command, kUrl, argv);
    EXPECT_EQ(ok, !c.want.empty()) << c.command;
    EXPECT_EQ(argv, c.want) << c.command;
  }
}

// Programs named like a browser, in a folder that is all of PATH: each writes its
// arguments, one a line, into <folder>/<name>.args and exits with its given code.
class OpenUrl : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/open_url_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* path = getenv("PATH");
    saved_path_ = path ? path : "";
    const char* browser = getenv("BROWSER");
    // Kept apart from the saved text, because an unset BROWSER and an empty one are restored
    // differently.
    had_browser_ = browser != nullptr;
    if (browser) saved_browser_ = browser;
    // From here on the real xdg-open and browsers of the machine cannot be found by name.
    setenv("PATH", dir_.c_str(), 1);
    unsetenv("BROWSER");
  }
  void TearDown() override {
    // Has to come before the system call below, which needs the real PATH to find rm.
    setenv("PATH", saved_path_.c_str(), 1);
    if (had_browser_) setenv("BROWSER", saved_browser_.c_str(), 1);
    else unsetenv("BROWSER");
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  void program(const std::string& name, const std::string& tail) {
    std::string file = dir_ + "/" + name;
    // The unnamed stream closes at the end of this statement, so the script is completely written
    // before it is made executable or run.
    std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << file
                        << ".args'\n" << tail << "\n";
    ASSERT_EQ(chmod(file.c_str(), 0755), 0);
  }
  // Gives an empty list when the program never ran, as there is no file to read.
  Args args_of(const std::string& name) {
    std::ifstream in(dir_ + "/" + name + ".args");
    Args out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool exists(const std::string& name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }

  std::string dir_, saved_path_, saved_browser_;
  bool had_browser_ = false;
};

TEST_F(OpenUrl, OpensWithXdgOpenAndPassesTheUrlAsOneUntouchedArgument) {
  program("xdg-open", "exit 0");
  // A shell would act on the $(...), the backquotes, the semicolon and the spaces; the recorded
  // argument must contain them all unchanged.
  const std::string url = "https://example.org/?q=$(touch " + dir_ + "/pwned)&x=`id` ;id";
  EXPECT_EQ(plat::open_url(url.c_str()), plat::OPEN_URL_OK);
  EXPECT_EQ(args_of("xdg-open"), Args{url});
  EXPECT_FALSE(exists("pwned")) << "the URL reached a shell";
}

TEST_F(OpenUrl, FallsBackToBrowserWhenXdgOpenFailsOrIsMissing) {
  program("web", "exit 0");
  setenv("BROWSER", "web --new-window \"%1\"", 1);
  EXPECT_EQ(plat::open_url(kUrl), plat::OPEN_URL_OK) << "no xdg-open at all";
  EXPECT_EQ(args_of("web"), (Args{"--new-window", kUrl}));

  program("xdg-open", "exit 3");
  // Removes the record of the first run, so the last check can be met only by the browser being
  // started again.
  ASSERT_EQ(unlink((dir_ + "/web.args").c_str()), 0);
  EXPECT_EQ(plat::open_url(kUrl), plat::OPEN_URL_OK) << "xdg-open reports failure";
  EXPECT_EQ(args_of("xdg-open"), Args{kUrl});
  EXPECT_EQ(args_of("web"), (Args{"--new-window", kUrl}));
}

TEST_F(OpenUrl, ReportsFailureAtOrBelow32) {
  EXPECT_LE(plat::open_url(kUrl), 32) << "nothing to start";
  program("xdg-open", "exit 4");
  EXPECT_EQ(plat::open_url(kUrl), plat::OPEN_URL_FAILED) << "xdg-open fails, no BROWSER";
  program("web", "exit 1");
  setenv("BROWSER", "web", 1);
  EXPECT_EQ(plat::open_url(kUrl), plat::OPEN_URL_FAILED) << "both fail";
  // xdg-open still exits with 4 here, so the result comes from the second attempt: a missing
  // program is told apart from one that ran and failed.
  setenv("BROWSER", "not-there %1", 1);
  EXPECT_EQ(plat::open_url(kUrl), plat::OPEN_URL_NOT_FOUND) << "the browser named does not exist";
}

TEST_F(OpenUrl, ABrowserStillRunningCountsAsOpenedWithoutWaitingForIt) {
  // The full path is needed because PATH holds just the test folder. With exec the sleep takes the
  // place of the script's shell instead of running as its child.
  program("xdg-open", "exec /bin/sleep 5 >/dev/null 2>&1");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::open_url(kUrl), plat::OPEN_URL_OK);
  // Waiting for the program to end would take the full 5 seconds, so anything under 4.5 shows that
  // open_url returned earlier.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

}  // namespace
