/*
 * Drives dialogs through their programming interface, with no window on a screen. A dialog gets
 * its controls first and then a procedure, which receives InitDialog on attaching and later
 * Command or Size messages as input is simulated. The procedures write to a log passed as the user
 * pointer, and the tests compare that log with the state the dialog reports. Modal runs are
 * answered by the DEMO_SETUP environment variable or must fail for lack of a display. The tree
 * tests cover item handles, deferred filling, keys, clicks and scrolling.
 */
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
  // Message number and wparam, in order of arrival; lparam is not kept.
  std::vector<std::pair<uint32_t, uintptr_t>> msgs;
};

// The value given to end() is the command id, so a modal run returns 1 for kOk and 2 for Esc,
// closing or a scripted exit. The user pointer must be a Log.
bool recording_proc(Dialog& dlg, uint32_t msg, uintptr_t wparam, intptr_t, void* user) {
  static_cast<Log*>(user)->msgs.emplace_back(msg, wparam);
  if (msg == Dialog::Command && (wparam == 1 || wparam == 2)) dlg.end(static_cast<int>(wparam));
  return true;
}

constexpr int kBox = 10, kList = 11, kOk = 1, kOther = 12, kBar = 13;

// Gives the dialog one control of each kind but the tree. The ok button is added as the default
// one, which Enter clicks. Index -1 appends, so the rows stand as a, b, c at 0, 1, 2, with none
// selected until a test or a procedure selects one.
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
  // A click arrives with the bare control id as wparam, while a list change arrives with the id
  // and a notification code packed together. A procedure must therefore compare against
  // command_wparam to recognise the change.
  const uintptr_t sel = Dialog::command_wparam(kList, Dialog::SelChange);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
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
  // Each case gets a new dialog and log, so that a ticked box or an ended dialog cannot leak into
  // the next one.
  for (const Case& c : cases) {
    Dialog d(100, 70);
    build(d);
    Log log;
    d.attach(recording_proc, &log);
    // attach() delivers InitDialog before it returns, and nothing else. Clearing the log
    // afterwards leaves just the messages caused by the simulated input, which is what the want
    // column lists.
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
  // Inserting above the selected row moves the selection along with its text: row 1 (b) becomes
  // row 2, and the count goes from 3 to 4.
  d.list_insert(kList, 0, "first");
  EXPECT_EQ(d.list_count(kList), 4);
  EXPECT_EQ(d.list_text(kList, 0), "first");
  EXPECT_EQ(d.list_selection(kList), 2) << "the selected row keeps its text";
  EXPECT_EQ(d.list_text(kList, d.list_selection(kList)), "b");
  // An index beyond the end appends. With four rows present, 99 lands at index 4.
  d.list_insert(kList, 99, "last");
  EXPECT_EQ(d.list_text(kList, 4), "last");
  EXPECT_EQ(d.list_text(kList, 5), "");
  // Selecting a row that does not exist clears the selection instead of keeping row 2.
  d.list_select(kList, 9);
  EXPECT_EQ(d.list_selection(kList), -1);

  d.progress_set(kBar, 250);
  EXPECT_EQ(d.progress_pos(kBar), 250) << "kept as given; only drawing clamps";
  d.progress_color(kBar, 255, 34, 17);
  // The colour packs as 0xRRGGBB: 255 is FF, 34 is 22 and 17 is 11.
  EXPECT_EQ(d.progress_rgb(kBar), 0xFF2211u);

  // Wrong ids and wrong kinds change nothing and do not crash.
  d.check(kList, true);
  d.check(999, true);
  // A checkbox has no rows, so this insert is dropped and the count below stays 0.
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
    // A comma-separated script that stands in for the user. As the cases show, windowed unticks
    // the box, fullscreen ticks it, a number picks that list row, and exit makes the result 2
    // instead of 1. Words apply from left to right, so windowed,fullscreen ends ticked. Unknown
    // words and rows outside the list, such as 7 or -1 with three rows, leave the state alone.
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
    // Sets the starting state that the script then changes: box ticked, row 0 selected. It passes
    // every message on to recording_proc, because that is what calls end() and so supplies the
    // modal result.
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
    // Id 0 means that no window was made for the run.
    EXPECT_EQ(d.window_id(), 0u) << c.script;
  }
  // A procedure that never ends the dialog gets -1.
  ASSERT_EQ(setenv("DEMO_SETUP", "run", 1), 0);
  Dialog d(100, 70);
  build(d);
  // The script sends the command, but the result comes from end(). This procedure does not call
  // it, so the run has to give up with -1 instead of waiting.
  auto ignoring = [](Dialog&, uint32_t, uintptr_t, intptr_t, void*) { return false; };
  EXPECT_EQ(d.run_modal(ignoring, nullptr), -1);
  // The variable belongs to the whole process and would answer modal dialogs in later tests too.
  unsetenv("DEMO_SETUP");
}

TEST(Dialog, ModalRunWithoutADisplayFailsWithMinusOne) {
  // With the script variable set, the run would be answered without trying to open a display.
  unsetenv("DEMO_SETUP");
  const char* display = getenv("DISPLAY");
  // Copied because the setenv below may invalidate the pointer from getenv. Afterwards display
  // serves just as a flag for whether the variable was set.
  std::string saved = display ? display : "";
  ASSERT_EQ(setenv("DISPLAY", ":9999", 1), 0);
  // Starts at a value other than -1, so that the expected -1 has to come from run_modal.
  int r = 0;
  testing::internal::CaptureStderr();
  // A fresh thread, since each thread opens its own connection once.
  std::thread([&] {
    Dialog d(100, 70);
    build(d);
    Log log;
    r = d.run_modal(recording_proc, &log);
  }).join();
  // Read after join(), when the thread has written its message and r can be read without a race.
  std::string err = testing::internal::GetCapturedStderr();
  if (display) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_EQ(r, -1);
  EXPECT_NE(err.find("no X display"), std::string::npos) << err;
}


// ---- the tree ----

constexpr int kTree = 20;
using Item = Dialog::TreeItem;

// Builds a with children a1 and a2, a2x under a2, and b beside a. It then deletes a2 and checks
// that its stale handle, and that of a2x, are refused from there on.
TEST(DialogTree, ItemsAreInsertedReadAndDeletedWithTheirSubtrees) {
  Dialog d(200, 100);
  d.add(kTree, Dialog::Kind::Tree, 0, 0, 200, 100);
  int tag = 0;
  // The last two arguments are an icon index and a user pointer. Items inserted without an icon
  // report -1, as a1 does below.
  Item a = d.tree_insert(kTree, Dialog::TREE_ROOT, "a", 3, &tag);
  Item a1 = d.tree_insert(kTree, a, "a1");
  Item a2 = d.tree_insert(kTree, a, "a2", 1);
  Item a2x = d.tree_insert(kTree, a2, "a2x");
  Item b = d.tree_insert(kTree, Dialog::TREE_ROOT, "b");
  EXPECT_EQ(d.tree_children(kTree, Dialog::TREE_ROOT), (std::vector<Item>{a, b}));
  EXPECT_EQ(d.tree_children(kTree, a), (std::vector<Item>{a1, a2}));
  EXPECT_EQ(d.tree_text(kTree, a2), "a2");
  EXPECT_EQ(d.tree_icon(kTree, a), 3);
  EXPECT_EQ(d.tree_icon(kTree, a1), -1);
  EXPECT_EQ(d.tree_data(kTree, a), &tag);
  EXPECT_EQ(d.tree_parent(kTree, a2x), a2);
  EXPECT_EQ(d.tree_rows(kTree), (std::vector<Item>{a, b})) << "collapsed items hide their children";
  d.tree_expand(kTree, a, true);
  // Rows are listed depth first through open items. Opening a shows a1 and a2, but a2 is still
  // closed, so a2x stays out.
  EXPECT_EQ(d.tree_rows(kTree), (std::vector<Item>{a, a1, a2, b}));

  // Selects a descendant of the item about to be deleted, so that the selection has to be dropped
  // although a2 itself was not selected. TREE_ROOT doubles as the value for no selection.
  d.tree_select(kTree, a2x);
  EXPECT_TRUE(d.tree_delete(kTree, a2));
  EXPECT_FALSE(d.tree_exists(kTree, a2));
  EXPECT_FALSE(d.tree_exists(kTree, a2x)) << "the subtree goes with it";
  EXPECT_EQ(d.tree_selection(kTree), Dialog::TREE_ROOT) << "a deleted selection is none";
  EXPECT_EQ(d.tree_children(kTree, a), (std::vector<Item>{a1}));
  EXPECT_FALSE(d.tree_delete(kTree, a2)) << "twice";
  // Inserted after the deletions, when a reused handle would show up. A caller that still holds a2
  // must not reach the new item through it.
  Item c = d.tree_insert(kTree, a, "c");
  EXPECT_NE(c, a2) << "handles are not reused";
  EXPECT_NE(c, a2x);

  // Items that do not exist, the top level itself, other ids and other kinds.
  d.add(kOk, Dialog::Kind::Button, 0, 0, 10, 10, "ok");
  // A refused insert returns 0, whether the parent, the control id or the control kind is wrong.
  EXPECT_EQ(d.tree_insert(kTree, a2, "under a deleted item"), 0);
  EXPECT_EQ(d.tree_insert(kTree, 9999, "under nothing"), 0);
  EXPECT_EQ(d.tree_insert(kOk, Dialog::TREE_ROOT, "in a button"), 0);
  EXPECT_EQ(d.tree_insert(99, Dialog::TREE_ROOT, "nowhere"), 0);
  EXPECT_FALSE(d.tree_delete(kTree, Dialog::TREE_ROOT));
  EXPECT_FALSE(d.tree_delete(kTree, -5));
  EXPECT_EQ(d.tree_text(kTree, a2x), "");
  EXPECT_EQ(d.tree_icon(kTree, 9999), -1);
  EXPECT_EQ(d.tree_data(kTree, a2), nullptr);
  EXPECT_TRUE(d.tree_children(kTree, a2).empty());
  EXPECT_TRUE(d.tree_children(kOk, Dialog::TREE_ROOT).empty());
  // Writing through a deleted handle has no effect, and selecting one leaves the tree without a
  // selection.
  d.tree_set_data(kTree, a2, &tag);
  d.tree_select(kTree, a2);
  EXPECT_EQ(d.tree_selection(kTree), Dialog::TREE_ROOT);
  // The first image has 16 * 15 = 240 pixels. The second has none and still counts, so that the
  // icon indexes after it would not shift.
  d.tree_set_icons(kTree, {plat::Image{16, 15, std::vector<uint32_t>(240)}, plat::Image{16, 15, {}}});
  EXPECT_EQ(d.tree_icon_count(kTree), 2);
}

// Records the expanding notifications; fills an item whose data says so, as a deferred one.
struct TreeLog {
  std::vector<Item> expanding;
  std::vector<bool> expanded_then;  // whether the item was already open when notified
  // The item whose children are replaced when it is about to open; 0 matches none, since it is the
  // value of a failed insert.
  Item fill = 0;
};

// Handles the expanding notification of kTree and returns false for everything else. The item
// handle comes in lparam, and wparam holds the control id together with the code.
bool tree_proc(Dialog& dlg, uint32_t msg, uintptr_t wparam, intptr_t lparam, void* user) {
  auto& log = *static_cast<TreeLog*>(user);
  if (msg != Dialog::Command || wparam != Dialog::command_wparam(kTree, Dialog::ItemExpanding)) return false;
  log.expanding.push_back(lparam);
  // Read during the notification to prove the order: the item is still closed here and opens after
  // the procedure returns.
  log.expanded_then.push_back(dlg.tree_expanded(kTree, lparam));
  if (lparam == log.fill) {
    // Removes the placeholder child, then adds the real ones. For a moment the item has no
    // children, yet it must still open afterwards. at(0) throws if the placeholder is missing, so
    // a filled item must have at least one child.
    dlg.tree_delete(kTree, dlg.tree_children(kTree, lparam).at(0));
    dlg.tree_insert(kTree, lparam, "filled 1");
    dlg.tree_insert(kTree, lparam, "filled 2");
  }
  return true;
}

TEST(DialogTree, TheUserExpandingAnItemNotifiesTheProcedureFirst) {
  Dialog d(200, 100);
  d.add(kTree, Dialog::Kind::Tree, 0, 0, 200, 100);
  Item leaf = d.tree_insert(kTree, Dialog::TREE_ROOT, "leaf");
  Item deferred = d.tree_insert(kTree, Dialog::TREE_ROOT, "deferred");
  // The placeholder gives the item a button. Without a child the toggle would do nothing, as with
  // leaf, and the procedure would not get its chance to fill the item.
  d.tree_insert(kTree, deferred, "Dummy");
  Item plain = d.tree_insert(kTree, Dialog::TREE_ROOT, "plain");
  Item inner = d.tree_insert(kTree, plain, "inner");
  TreeLog log;
  log.fill = deferred;
  d.attach(tree_proc, &log);

  d.tree_toggle(kTree, leaf);
  EXPECT_TRUE(log.expanding.empty()) << "an item without children has no button";
  EXPECT_FALSE(d.tree_expanded(kTree, leaf));

  d.tree_toggle(kTree, deferred);
  EXPECT_EQ(log.expanding, (std::vector<Item>{deferred}));
  EXPECT_EQ(log.expanded_then, (std::vector<bool>{false}));
  EXPECT_TRUE(d.tree_expanded(kTree, deferred));
  std::vector<std::string> texts;
  for (Item i : d.tree_children(kTree, deferred)) texts.push_back(d.tree_text(kTree, i));
  // The children are read after the toggle, so they show what the procedure put in while it was
  // being notified.
  EXPECT_EQ(texts, (std::vector<std::string>{"filled 1", "filled 2"}));

  // Closing and the program's own expanding send nothing; the selection leaves a closed item.
  d.tree_expand(kTree, plain, true);
  d.tree_select(kTree, inner);
  // Closing hides the selected inner, so the selection moves up to plain, the item that was
  // closed.
  d.tree_toggle(kTree, plain);
  EXPECT_FALSE(d.tree_expanded(kTree, plain));
  EXPECT_EQ(d.tree_selection(kTree), plain);
  EXPECT_EQ(log.expanding.size(), 1u);
  // A second opening notifies as well. The log gains plain now, because its first opening came
  // from tree_expand, which sends nothing.
  d.tree_toggle(kTree, plain);
  EXPECT_EQ(log.expanding, (std::vector<Item>{deferred, plain}));

  d.enable(kTree, false);
  d.tree_toggle(kTree, plain);
  EXPECT_TRUE(d.tree_expanded(kTree, plain)) << "a disabled tree takes no input";
}

TEST(DialogTree, KeysClicksAndScrolling) {
  // Four rows show at once; "a" has three children, "b" one.
  const int rows_shown = 4, height = rows_shown * Dialog::TREE_ROW_HEIGHT, width = 200;
  Dialog d(width, height);
  d.add(kTree, Dialog::Kind::Tree, 0, 0, width, height);
  Item a = d.tree_insert(kTree, Dialog::TREE_ROOT, "a");
  Item a1 = d.tree_insert(kTree, a, "a1");
  Item a2 = d.tree_insert(kTree, a, "a2");
  Item a3 = d.tree_insert(kTree, a, "a3");
  Item b = d.tree_insert(kTree, Dialog::TREE_ROOT, "b");
  Item b1 = d.tree_insert(kTree, b, "b1");
  TreeLog log;
  d.attach(tree_proc, &log);
  EXPECT_EQ(d.tree_page_rows(kTree), rows_shown);

  using K = Dialog::TreeKey;
  // The state expected after the key has been handled; the steps build on each other, so their
  // order matters. top is the index of the first row shown. With four rows showing, selecting b at
  // index 4 gives top 4 - 3 = 1, and b1 at index 5 gives 2. Closing b leaves five rows, so top
  // falls back to 5 - 4 = 1.
  struct Step {
    K key;
    Item selection;
    bool a_open, b_open;
    int top;
  } steps[] = {
      {K::Up, a, false, false, 0},      // no selection: the first row
      {K::Up, a, false, false, 0},      // stays at the top
      {K::Right, a, true, false, 0},    // opens
      {K::Right, a1, true, false, 0},   // open: to the first child
      {K::Down, a2, true, false, 0},
      {K::Down, a3, true, false, 0},
      {K::Down, b, true, false, 1},     // the fifth row: scrolled into view
      {K::Right, b, true, true, 1},
      {K::Down, b1, true, true, 2},
      {K::Down, b1, true, true, 2},     // stays at the bottom
      {K::Left, b, true, true, 2},      // a leaf: to its parent
      {K::Left, b, true, false, 1},     // open: closes, and the rows left scroll back
      {K::Left, b, true, false, 1},     // a closed top-level item stays
      {K::Up, a3, true, false, 1},
      {K::Left, a, true, false, 0},
  };
  int n = 0;
  for (const Step& s : steps) {
    d.tree_key(kTree, s.key);
    EXPECT_EQ(d.tree_selection(kTree), s.selection) << "step " << n;
    EXPECT_EQ(d.tree_expanded(kTree, a), s.a_open) << "step " << n;
    EXPECT_EQ(d.tree_expanded(kTree, b), s.b_open) << "step " << n;
    EXPECT_EQ(d.tree_top_row(kTree), s.top) << "step " << n;
    ++n;
  }
  // Opening with the Right key notifies like a toggle. The steps that closed b or moved the
  // selection added nothing.
  EXPECT_EQ(log.expanding, (std::vector<Item>{a, b}));

  // Rows: a a1 a2 a3 b (b closed). The wheel keeps within the rows there are.
  d.tree_scroll(kTree, 10);
  EXPECT_EQ(d.tree_top_row(kTree), 1);
  d.tree_scroll(kTree, -10);
  EXPECT_EQ(d.tree_top_row(kTree), 0);
  // The scroll bar's arrows.
  const int bar_x = width - Dialog::SCROLL_BAR_WIDTH + 2;
  d.tree_click(kTree, bar_x, height - 2);
  EXPECT_EQ(d.tree_top_row(kTree), 1);
  d.tree_click(kTree, bar_x, 2);
  EXPECT_EQ(d.tree_top_row(kTree), 0);
  EXPECT_EQ(d.tree_selection(kTree), a) << "the bar selects nothing";

  // A click on a row's text selects it; on its button, or twice, it toggles.
  const int row = Dialog::TREE_ROW_HEIGHT, text_x = 2 + Dialog::TREE_INDENT + Dialog::TREE_ICON_WIDTH + 8;
  d.tree_click(kTree, text_x, 1 * row + 3);
  EXPECT_EQ(d.tree_selection(kTree), a1);
  // The button both toggles and selects: the selection goes from a1 to a. With a closed the rows
  // are a and b, which puts b at index 1 for the next click.
  d.tree_click(kTree, 2 + 5, 0 * row + 3);  // a's button
  EXPECT_EQ(d.tree_selection(kTree), a);
  EXPECT_FALSE(d.tree_expanded(kTree, a));
  d.tree_click(kTree, text_x, 1 * row + 3, true);  // b, twice
  EXPECT_EQ(d.tree_selection(kTree), b);
  EXPECT_TRUE(d.tree_expanded(kTree, b));
  // The rows are now a, b and b1 at 0 to 2, so index 3 is blank space inside the control and the
  // selection stays.
  d.tree_click(kTree, text_x, 3 * row + 3);  // below the last row
  EXPECT_EQ(d.tree_selection(kTree), b);
  // Nested rows have their button one indent further in.
  d.tree_click(kTree, 2 + 5, 2 * row + 3);  // b1's row, at the top level's button column
  EXPECT_EQ(d.tree_selection(kTree), b1);
  EXPECT_TRUE(d.tree_expanded(kTree, b));
}

TEST(Dialog, AResizableDialogTakesNewSizesAndItsControlsMove) {
  struct SizeLog {
    std::vector<std::pair<uintptr_t, intptr_t>> sizes;
  };
  // Size carries the new width in wparam and the new height in lparam. Moving kOk from here shows
  // that a procedure may lay out its controls while it handles the message.
  auto proc = [](Dialog& dlg, uint32_t msg, uintptr_t w, intptr_t h, void* user) {
    if (msg != Dialog::Size) return false;
    static_cast<SizeLog*>(user)->sizes.emplace_back(w, h);
    dlg.move(kOk, 0, 0, static_cast<int>(w), static_cast<int>(h) / 2);
    return true;
  };
  Dialog fixed(100, 70);
  build(fixed);
  SizeLog fixed_log;
  fixed.attach(proc, &fixed_log);
  fixed.resize(300, 200);
  EXPECT_EQ(fixed.width(), 100) << "a fixed dialog keeps its size";
  EXPECT_TRUE(fixed_log.sizes.empty());

  Dialog d(100, 70);
  d.set_resizable(true);
  build(d);
  SizeLog log;
  d.attach(proc, &log);
  d.resize(300, 200);
  // A width of 0 refuses the whole call. The height stays 200 instead of becoming 50, and no
  // second Size message is sent.
  d.resize(0, 50);  // no such size
  EXPECT_EQ(d.width(), 300);
  EXPECT_EQ(d.height(), 200);
  EXPECT_EQ(log.sizes, (std::vector<std::pair<uintptr_t, intptr_t>>{{300, 200}}));
  int x, y, w, h;
  ASSERT_TRUE(d.control_rect(kOk, x, y, w, h));
  // The procedure gave the button the full width and half the height: 300 by 200 / 2 = 100.
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 300, 100}));
}

}  // namespace
