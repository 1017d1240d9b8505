#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.hpp"

namespace {

using plat::Dialog;

// A procedure that records every message and ends the dialog on command 1 or 2.
struct Log {
  std::vector<std::pair<uint32_t, uintptr_t>> msgs;
};

bool recording_proc(Dialog& dlg, uint32_t msg, uintptr_t wparam, intptr_t, void* user) {
  static_cast<Log*>(user)->msgs.emplace_back(msg, wparam);
  if (msg == Dialog::Command && (wparam == 1 || wparam == 2)) dlg.end(static_cast<int>(wparam));
  return true;
}

constexpr int kBox = 10, kList = 11, kOk = 1, kOther = 12, kBar = 13;

void build(Dialog& d) {
  d.add(kBox, Dialog::Kind::Checkbox, 0, 0, 50, 20, "box");
  d.add(kList, Dialog::Kind::DropList, 0, 20, 50, 20);
  d.add(kOther, Dialog::Kind::Button, 0, 40, 50, 20, "other");
  d.add(kOk, Dialog::Kind::Button, 50, 40, 50, 20, "ok", true);
  d.add(kBar, Dialog::Kind::Progress, 0, 60, 100, 10);
  for (const char* row : {"a", "b", "c"}) d.list_insert(kList, -1, row);
}

TEST(Dialog, UserInputReachesTheProcedureAsCommands) {
  const uint32_t C = Dialog::Command;
  const uintptr_t sel = Dialog::command_wparam(kList, Dialog::SelChange);
  struct Case {
    const char* what;
    void (*input)(Dialog&);
    std::vector<std::pair<uint32_t, uintptr_t>> want;  // after InitDialog
    bool box_checked;
    int selection;
    bool ended;
  } cases[] = {
      {"click toggles the box first", [](Dialog& d) { d.click(kBox); }, {{C, kBox}}, true, -1, false},
      {"two clicks", [](Dialog& d) { d.click(kBox); d.click(kBox); }, {{C, kBox}, {C, kBox}}, false, -1, false},
      {"disabled box ignores clicks", [](Dialog& d) { d.enable(kBox, false); d.click(kBox); }, {}, false, -1, false},
      {"button", [](Dialog& d) { d.click(kOther); }, {{C, kOther}}, false, -1, false},
      {"a list and a bar take no clicks", [](Dialog& d) { d.click(kList); d.click(kBar); d.click(99); }, {}, false, -1, false},
      {"Enter clicks the default button", [](Dialog& d) { d.key_enter(); }, {{C, kOk}}, false, -1, true},
      {"Enter does nothing while it is disabled", [](Dialog& d) { d.enable(kOk, false); d.key_enter(); }, {}, false, -1, false},
      {"Esc is command 2", [](Dialog& d) { d.key_escape(); }, {{C, 2}}, false, -1, true},
      {"closing is command 2", [](Dialog& d) { d.close_requested(); }, {{C, 2}}, false, -1, true},
      {"picking a row notifies a change", [](Dialog& d) { d.pick(kList, 2); }, {{C, sel}}, false, 2, false},
      {"picking the selected row or no row does not", [](Dialog& d) { d.list_select(kList, 1); d.pick(kList, 1); d.pick(kList, 3); d.pick(kList, -1); }, {}, false, 1, false},
      {"a disabled list takes no picks", [](Dialog& d) { d.enable(kList, false); d.pick(kList, 0); }, {}, false, -1, false},
  };
  for (const Case& c : cases) {
    Dialog d(100, 70);
    build(d);
    Log log;
    d.attach(recording_proc, &log);
    ASSERT_EQ(log.msgs.size(), 1u);
    EXPECT_EQ(log.msgs[0].first, Dialog::InitDialog) << c.what;
    log.msgs.clear();
    c.input(d);
    EXPECT_EQ(log.msgs, c.want) << c.what;
    EXPECT_EQ(d.is_checked(kBox), c.box_checked) << c.what;
    EXPECT_EQ(d.list_selection(kList), c.selection) << c.what;
    EXPECT_EQ(d.ended(), c.ended) << c.what;
  }
}

TEST(Dialog, ControlStateAndUnknownIds) {
  Dialog d(100, 70);
  build(d);
  d.list_select(kList, 1);
  d.list_insert(kList, 0, "first");
  EXPECT_EQ(d.list_count(kList), 4);
  EXPECT_EQ(d.list_text(kList, 0), "first");
  EXPECT_EQ(d.list_selection(kList), 2) << "the selected row keeps its text";
  EXPECT_EQ(d.list_text(kList, d.list_selection(kList)), "b");
  d.list_insert(kList, 99, "last");
  EXPECT_EQ(d.list_text(kList, 4), "last");
  EXPECT_EQ(d.list_text(kList, 5), "");
  d.list_select(kList, 9);
  EXPECT_EQ(d.list_selection(kList), -1);

  d.progress_set(kBar, 250);
  EXPECT_EQ(d.progress_pos(kBar), 250) << "kept as given; only drawing clamps";
  d.progress_color(kBar, 255, 34, 17);
  EXPECT_EQ(d.progress_rgb(kBar), 0xFF2211u);

  // Wrong ids and wrong kinds change nothing and do not crash.
  d.check(kList, true);
  d.check(999, true);
  d.list_insert(kBox, 0, "x");
  d.progress_set(kBox, 5);
  EXPECT_FALSE(d.is_checked(kList));
  EXPECT_FALSE(d.is_checked(999));
  EXPECT_EQ(d.list_count(kBox), 0);
  EXPECT_EQ(d.list_selection(999), -1);
  EXPECT_FALSE(d.is_enabled(999));
  int x, y, w, h;
  EXPECT_FALSE(d.control_rect(999, x, y, w, h));
  ASSERT_TRUE(d.control_rect(kOk, x, y, w, h));
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{50, 40, 50, 20}));
}

TEST(Dialog, TheSetupSeamAnswersAModalDialogWithoutAWindow) {
  struct Case {
    const char* script;
    int result;
    bool box;
    int selection;
  } cases[] = {
      {"run", kOk, true, 0},
      {"", kOk, true, 0},
      {"run,windowed,2", kOk, false, 2},
      {"windowed,fullscreen,1", kOk, true, 1},
      {"exit", 2, true, 0},
      {"7,exit,junk,-1", 2, true, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setenv("DEMO_SETUP", c.script, 1), 0);
    Dialog d(100, 70);
    build(d);
    Log log;
    auto init_proc = [](Dialog& dlg, uint32_t msg, uintptr_t w, intptr_t l, void* user) {
      if (msg == Dialog::InitDialog) {
        dlg.check(kBox, true);
        dlg.list_select(kList, 0);
      }
      return recording_proc(dlg, msg, w, l, user);
    };
    EXPECT_EQ(d.run_modal(init_proc, &log), c.result) << c.script;
    EXPECT_EQ(d.is_checked(kBox), c.box) << c.script;
    EXPECT_EQ(d.list_selection(kList), c.selection) << c.script;
    EXPECT_EQ(d.window_id(), 0u) << c.script;
  }
  // A procedure that never ends the dialog gets -1.
  ASSERT_EQ(setenv("DEMO_SETUP", "run", 1), 0);
  Dialog d(100, 70);
  build(d);
  auto ignoring = [](Dialog&, uint32_t, uintptr_t, intptr_t, void*) { return false; };
  EXPECT_EQ(d.run_modal(ignoring, nullptr), -1);
  unsetenv("DEMO_SETUP");
}

TEST(Dialog, ModalRunWithoutADisplayFailsWithMinusOne) {
  unsetenv("DEMO_SETUP");
  const char* display = getenv("DISPLAY");
  std::string saved = display ? display : "";
  ASSERT_EQ(setenv("DISPLAY", ":9999", 1), 0);
  int r = 0;
  testing::internal::CaptureStderr();
  // A fresh thread, since each thread opens its own connection once.
  std::thread([&] {
    Dialog d(100, 70);
    build(d);
    Log log;
    r = d.run_modal(recording_proc, &log);
  }).join();
  std::string err = testing::internal::GetCapturedStderr();
  if (display) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_EQ(r, -1);
  EXPECT_NE(err.find("no X display"), std::string::npos) << err;
}

}  // namespace
