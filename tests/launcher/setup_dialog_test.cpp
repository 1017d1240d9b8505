/*
 * Drives the launcher's setup dialog through simulated clicks, picks and keys, and checks how it
 * ends and what it leaves in the globals g_full_screen and g_screen_size_index. Tests that operate
 * the dialog set the globals first, build the controls, attach the procedure and then act on it.
 * The WEB button is watched by putting a recording program in place of xdg-open. Because the
 * globals outlive each test, those that run through many cases put them back at the end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "launcher/dialogs.hpp"

namespace {

using plat::Dialog;

TEST(SetupDialog, OpensWithFullscreenCheckedAndTheStoredSizeSelected) {
  g_screen_size_index = 3;
  Dialog d(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_setup_dialog(d);
  d.attach(setup_dialog_proc, nullptr);
  EXPECT_EQ(d.title(), PRODUCTION_TITLE);
  EXPECT_TRUE(d.is_checked(IDC_FULLSCREEN));
  EXPECT_TRUE(d.is_enabled(IDC_SIZE_LIST));
  const char* texts[] = {"400x300",  "512x384",  "640x480",   "800x600",  "1024x768",
                         "1152x864", "1280x960", "1280x1024", "1600x1200"};
  // ASSERT rather than EXPECT: a wrong count stops the test before the loop asks for rows that may
  // not exist.
  ASSERT_EQ(d.list_count(IDC_SIZE_LIST), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d.list_text(IDC_SIZE_LIST, i), texts[i]);
  // The stored index counts from zero, so 3 is the fourth row, 800x600.
  EXPECT_EQ(d.list_selection(IDC_SIZE_LIST), 3);
  EXPECT_EQ(d.list_text(IDC_SIZE_LIST, 3), "800x600");
  EXPECT_FALSE(d.ended());
}

TEST(SetupDialog, ScreenSizeTable) {
  const int want[9][2] = {{400, 300},  {512, 384},   {640, 480},   {800, 600},  {1024, 768},
                          {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
  for (int i = 0; i < SCREEN_SIZE_COUNT; ++i) {
    EXPECT_EQ(g_screen_sizes[i].width, want[i][0]) << i;
    EXPECT_EQ(g_screen_sizes[i].height, want[i][1]) << i;
    // The label must agree with the numbers beside it: 400 and 300 give "400x300".
    EXPECT_EQ(std::to_string(want[i][0]) + "x" + std::to_string(want[i][1]), g_screen_sizes[i].text);
  }
}

// Replaces xdg-open for the test's lifetime by a program that records its arguments.
class FakeOpener {
 public:
  FakeOpener() {
    // mkdtemp fills in the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/setup_web_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* path = getenv("PATH");
    // Copied at once, since the setenv below may invalidate the pointer getenv returned.
    saved_path_ = path ? path : "";
    std::string file = dir_ + "/xdg-open";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // anything runs it. It appends one line per argument, so repeated openings add up.
    std::ofstream(file) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << dir_ << "/opened'\n";
    chmod(file.c_str(), 0755);
    // PATH is replaced, not extended, so a real xdg-open cannot be found through it. The script
    // still starts because it names /bin/sh by its full path.
    setenv("PATH", dir_.c_str(), 1);
  }
  ~FakeOpener() {
    // PATH comes back first because the shell needs it to find rm.
    setenv("PATH", saved_path_.c_str(), 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  std::vector<std::string> opened() const {
    // If nothing was opened the file does not exist, the first getline fails and the result is
    // empty.
    std::ifstream in(dir_ + "/opened");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::string dir_, saved_path_;
};

TEST(SetupDialog, UserChoicesAndTheirResults) {
  enum Step { Uncheck, Pick5, Run, Enter, Exit, Esc, Close, Web };
  struct Case {
    const char* what;
    int index_before;
    std::vector<Step> steps;
    bool ended;
    int result;
    uint8_t full_screen;  // after the steps (7: untouched)
    // Compared only in rows that end with ID_RUN; the others expect index_before.
    int index;
    bool list_enabled;
    int web_opened;
  } cases[] = {
      {"RUN at once", 3, {Run}, true, ID_RUN, 1, 3, true, 0},
      {"Enter is RUN", 3, {Enter}, true, ID_RUN, 1, 3, true, 0},
      {"unchecking disables the list", 3, {Uncheck}, false, 0, 7, 3, false, 0},
      {"checking again enables it", 3, {Uncheck, Uncheck}, false, 0, 7, 3, true, 0},
      {"RUN keeps the selection of a disabled list", 3, {Pick5, Uncheck, Run}, true, ID_RUN, 0, 5, false, 0},
      {"another size, full screen", 0, {Pick5, Run}, true, ID_RUN, 1, 5, true, 0},
      {"a stored index outside the list selects nothing", 12, {Run}, true, ID_RUN, 1, -1, true, 0},
      {"EXIT", 3, {Pick5, Uncheck, Exit}, true, ID_EXIT, 7, 3, false, 0},
      {"Esc", 3, {Esc}, true, ID_EXIT, 7, 3, true, 0},
      {"closing the window", 3, {Close}, true, ID_EXIT, 7, 3, true, 0},
      {"WEB leaves the dialog open", 3, {Web}, false, 0, 7, 3, true, 1},
      {"RUN still works after WEB", 3, {Web, Web, Run}, true, ID_RUN, 1, 3, true, 2},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so openings from an earlier row are not counted.
    FakeOpener opener;
    // 7 is neither 0 nor 1, the values RUN stores, so any write shows.
    g_full_screen = 7;
    g_screen_size_index = c.index_before;
    int index_before = c.index_before;
    Dialog d(DIALOG_WIDTH, DIALOG_HEIGHT);
    build_setup_dialog(d);
    d.attach(setup_dialog_proc, nullptr);
    for (Step s : c.steps) {
      switch (s) {
        case Uncheck: d.click(IDC_FULLSCREEN); break;
        case Pick5: d.pick(IDC_SIZE_LIST, 5); break;
        case Run: d.click(ID_RUN); break;
        case Enter: d.key_enter(); break;
        case Exit: d.click(ID_EXIT); break;
        case Esc: d.key_escape(); break;
        case Close: d.close_requested(); break;
        case Web: d.click(IDC_WEB); break;
      }
    }
    EXPECT_EQ(d.ended(), c.ended) << c.what;
    if (c.ended) {
      EXPECT_EQ(d.end_code(), c.result) << c.what;
    }
    EXPECT_EQ(g_full_screen, c.full_screen) << c.what;
    // In the EXIT row size 5 is picked but the global must still be 3: a choice is stored by RUN
    // alone.
    EXPECT_EQ(g_screen_size_index, c.result == ID_RUN ? c.index : index_before) << c.what;
    EXPECT_EQ(d.is_enabled(IDC_SIZE_LIST), c.list_enabled) << c.what;
    std::vector<std::string> opened = opener.opened();
    // Read without waiting, so the opener must have finished when the click returns. A count of 2
    // expects HOME_PAGE twice, and 0 expects an empty list.
    EXPECT_EQ(opened, std::vector<std::string>(c.web_opened, HOME_PAGE)) << c.what;
  }
  g_full_screen = 0;
  g_screen_size_index = 3;
}

TEST(SetupDialog, OtherMessagesAndNotificationsAreNotHandled) {
  Dialog d(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_setup_dialog(d);
  // The procedure is called directly, without attach, so that its return value can be checked.
  EXPECT_FALSE(setup_dialog_proc(d, 77, 0, 0, nullptr));
  EXPECT_FALSE(setup_dialog_proc(d, Dialog::Command, Dialog::command_wparam(IDC_SIZE_LIST, Dialog::SelChange), 0, nullptr));
  EXPECT_FALSE(setup_dialog_proc(d, Dialog::Command, Dialog::command_wparam(ID_RUN, 5), 0, nullptr));
  EXPECT_FALSE(d.ended()) << "RUN with a notification other than a click";
  EXPECT_FALSE(setup_dialog_proc(d, Dialog::Command, Dialog::command_wparam(4242, 0), 0, nullptr));
}

// DEMO_SETUP scripts the answers. Words left out keep the dialog's opening state: "run" alone
// gives full screen and index 3, and "fullscreen,8" ends as RUN without saying so.
TEST(SetupDialog, TheSeamAnswersRunSetupDialog) {
  struct Case {
    const char* script;
    int result;
    uint8_t full_screen;
    int index;
  } cases[] = {
      {"run,windowed,6", ID_RUN, 0, 6},
      {"run", ID_RUN, 1, 3},
      {"fullscreen,8", ID_RUN, 1, 8},
      {"exit", ID_EXIT, 9, 3},
  };
  for (const Case& c : cases) {
    // 9 plays the part of an untouched value, which the "exit" row expects to find again.
    g_full_screen = 9;
    g_screen_size_index = 3;
    setenv("DEMO_SETUP", c.script, 1);
    EXPECT_EQ(run_setup_dialog(), c.result) << c.script;
    EXPECT_EQ(g_full_screen, c.full_screen) << c.script;
    EXPECT_EQ(g_screen_size_index, c.index) << c.script;
  }
  // Left set, the variable would still be there for later tests in this process.
  unsetenv("DEMO_SETUP");
  g_full_screen = 0;
  g_screen_size_index = 3;
}

}  // namespace
