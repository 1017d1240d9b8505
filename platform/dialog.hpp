#pragma once
// A small dialog toolkit: a window of controls addressed by id, run modally with a dialog
// procedure or shown modeless. The window has a fixed size unless the dialog is made
// resizable. The controls' state lives in the Dialog object itself, so a procedure can be
// driven without any window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/png.hpp"

namespace plat {

class Dialog {
 public:
  enum class Kind { Bitmap, Checkbox, DropList, Button, Progress, Label, Tree };

  // Messages to the dialog procedure.
  enum : uint32_t {
    InitDialog = 1,  // before the window is shown
    Command = 2,     // wparam: control id in the low 16 bits, notification in the high 16
    Size = 3,        // the window was resized: wparam the new width, lparam the new height
  };
  // Notifications of Command.
  enum : uint32_t {
    Clicked = 0,    // a button or check box was clicked (also Esc, Enter and close)
    SelChange = 1,  // the user picked another row of a drop-down list
    // A tree item (lparam) is about to expand at the user's request. The procedure may
    // fill it first; the item expands afterwards when it has children.
    ItemExpanding = 2,
  };
  static constexpr uintptr_t command_wparam(int id, uint32_t notification) {
    return (static_cast<uintptr_t>(notification) << 16) | (static_cast<uint32_t>(id) & 0xFFFF);
  }

  // Answers true when it handled the message.
  using Proc = bool (*)(Dialog&, uint32_t msg, uintptr_t wparam, intptr_t lparam, void* user);

  // Id of the Command that Esc and the window's close button send.
  static constexpr int CANCEL_ID = 2;

  // A tree item's handle; TREE_ROOT (0) stands for the top level and is never an item.
  using TreeItem = intptr_t;
  static constexpr TreeItem TREE_ROOT = 0;
  // The tree's layout in pixels: the height of a row, the indent of a level (also the
  // width of the expand button's column), and the width of the vertical scroll bar.
  static constexpr int TREE_ROW_HEIGHT = 18, TREE_INDENT = 19, SCROLL_BAR_WIDTH = 16;
  static constexpr int TREE_ICON_WIDTH = 16, TREE_ICON_HEIGHT = 15;
  enum class TreeKey { Up, Down, Left, Right };

  Dialog(int width, int height, std::string title = {});
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Builds the dialog; coordinates are pixels in the dialog. Controls are drawn in the
  // order they were added, so a bitmap added first lies under the rest. Enter clicks
  // the default button.
  void add(int id, Kind kind, int x, int y, int w, int h, std::string text = {},
           bool is_default = false);

  void set_title(std::string title);  // also the window's title once it exists
  const std::string& title() const { return title_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // A resizable dialog's window takes any size the user gives it; each new size reaches
  // the procedure as Size. Set before the window is made.
  void set_resizable(bool resizable) { resizable_ = resizable; }
  bool resizable() const { return resizable_; }
  // The colour under the controls, 0xRRGGBB.
  void set_background(uint32_t rgb);
  uint32_t background() const { return background_; }
  // Moves and sizes a control; nothing for an unknown id.
  void move(int id, int x, int y, int w, int h);

  // Control state. set_bitmap takes a picture drawn from the control's top left corner
  // and cut to its size (one whose pixel count does not match its size is taken as
  // none). Calls naming an id that does not exist, or a control of another
  // kind, do nothing (getters answer false, 0 or -1).
  void set_bitmap(int id, Image image);
  void check(int id, bool checked);
  bool is_checked(int id) const;
  void enable(int id, bool enabled);
  bool is_enabled(int id) const;
  void list_insert(int id, int pos, std::string text);  // pos outside 0..count appends
  void list_select(int id, int row);                    // -1 or out of range: none
  int list_selection(int id) const;                     // -1: none
  int list_count(int id) const;
  std::string list_text(int id, int row) const;
  void progress_set(int id, int pos);  // any value is kept; drawing clamps to 0..100
  int progress_pos(int id) const;
  void progress_color(int id, uint8_t r, uint8_t g, uint8_t b);
  uint32_t progress_rgb(int id) const;  // 0xRRGGBB
  // The control's rectangle; false for an unknown id.
  bool control_rect(int id, int& x, int& y, int& w, int& h) const;

  // Tree items. Each has a text, an icon (an index into the control's icon list; one
  // outside it draws none), a user-data pointer, children in order and an expanded flag;
  // an item with children shows an expand button. Handles stay unique for the control's
  // life. tree_insert appends under `parent` (TREE_ROOT: the top level) and answers 0
  // when the id or the parent is not valid; tree_delete removes the item with everything
  // below it. Getters answer "", -1, null, false or an empty list for what does not exist.
  TreeItem tree_insert(int id, TreeItem parent, std::string text, int icon = -1,
                       void* data = nullptr);
  bool tree_delete(int id, TreeItem item);
  bool tree_exists(int id, TreeItem item) const;
  std::string tree_text(int id, TreeItem item) const;
  int tree_icon(int id, TreeItem item) const;
  void* tree_data(int id, TreeItem item) const;
  void tree_set_data(int id, TreeItem item, void* data);
  std::vector<TreeItem> tree_children(int id, TreeItem parent) const;
  TreeItem tree_parent(int id, TreeItem item) const;
  bool tree_expanded(int id, TreeItem item) const;
  // Expands or collapses an item as the program's own act: no notification.
  void tree_expand(int id, TreeItem item, bool expand);
  void tree_select(int id, TreeItem item);  // 0 or an invalid item: none
  TreeItem tree_selection(int id) const;
  // The pictures of the icon indices (TREE_ICON_WIDTH x TREE_ICON_HEIGHT each; a picture
  // whose pixel count does not match its size is kept as none).
  void tree_set_icons(int id, std::vector<Image> icons);
  int tree_icon_count(int id) const;
  // The items on screen from the top, in order: the top level and, below every expanded
  // item, its children.
  std::vector<TreeItem> tree_rows(int id) const;
  // The first row shown, and how many rows the control shows at once (at least 1).
  int tree_top_row(int id) const;
  int tree_page_rows(int id) const;

  // User input, as the window reports it; also what the test seam uses.
  void click(int id);               // enabled button or check box: toggles a check box, then Command
  void pick(int id, int row);       // a row picked in an enabled list: selects, SelChange if it changed
  void key_escape();                // Command(CANCEL_ID)
  void key_enter();                 // Command(default button), if the default button is enabled
  void close_requested();           // the window manager's close: Command(CANCEL_ID)
  // A new client size (a resizable dialog only): the size changes, then Size.
  void resize(int w, int h);
  // In an enabled tree: a click at control coordinates (a double click when `twice`).
  // It selects the row; on an item's expand button, or twice, it toggles the item. On
  // the scroll bar it scrolls a row (arrows) or a page (track).
  void tree_click(int id, int x, int y, bool twice = false);
  // Keys in an enabled tree: Up and Down move the selection, Right expands the selected
  // item (or, expanded, goes to its first child), Left collapses it (or goes to its
  // parent). The selection is scrolled into view.
  void tree_key(int id, TreeKey key);
  // The user opens or closes an item: opening sends ItemExpanding first.
  void tree_toggle(int id, TreeItem item);
  // Scrolls by `rows` (the mouse wheel), kept within the rows there are.
  void tree_scroll(int id, int rows);

  // Modal run: InitDialog, then the window shows and the procedure gets the user's input
  // until it calls end(); the window is destroyed and end's code returned. -1 when no
  // window can be made (no display), after a line on stderr.
  //
  // The environment variable DEMO_SETUP answers a modal dialog at once, without any
  // window. It holds comma-separated words in any order; they act as the user would, in
  // this order: a row number is picked in the first drop-down list, "fullscreen" or
  // "windowed" checks or unchecks the first check box (as a click), then "run" presses
  // Enter (also when neither is given) or "exit" presses Esc. The result is end's code,
  // or -1 when the procedure did not end the dialog.
  int run_modal(Proc proc, void* user);
  void end(int code);
  bool ended() const { return ended_; }
  int end_code() const { return end_code_; }

  // Gives the dialog its procedure and sends it InitDialog, as run_modal does before the
  // window shows; the input calls above then reach it. This drives a procedure without
  // any window.
  void attach(Proc proc, void* user);

  // Modeless: creates the window on this thread's X connection, without a procedure (input
  // then only changes the controls' own state). False when no display. show() maps it.
  bool create_modeless();
  void show();
  // For a poll loop: the X connection's fd, and a call that handles every event waiting
  // (and flushes the output). Both do nothing without a window.
  int x_fd() const;
  void handle_x_events();
  // Waits until X events or `other_fd` (if not negative) can be read, at most timeout_ms
  // (negative: without limit). False on timeout.
  bool wait_events(int other_fd, int timeout_ms = -1);
  // The X window id, 0 without a window.
  unsigned long window_id() const;
  // Destroys the window (the control state stays).
  void destroy();

 private:
  struct TreeNode {
    TreeItem parent = TREE_ROOT;
    std::vector<TreeItem> children;
    std::string text;
    int icon = -1;
    void* data = nullptr;
    bool expanded = false;
    bool alive = true;
  };
  struct Control {
    int id = 0;
    Kind kind = Kind::Label;
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;
    bool is_default = false;
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> rows;
    int selection = -1;
    int pos = 0;
    uint32_t rgb = 0x000080;
    Image image;
    unsigned image_generation = 0;  // counts set_bitmap and tree_set_icons calls, for the window's cache
    // A tree: nodes by handle (index 0 is the top level), the selection, the first row
    // shown, and the icon list.
    std::vector<TreeNode> nodes;
    TreeItem tree_selected = TREE_ROOT;
    int tree_top = 0;
    std::vector<Image> icons;
  };
  struct Window;  // the X side

  Control* find(int id, Kind kind);
  const Control* find(int id, Kind kind) const;
  Control* find_any(int id);
  const Control* find_any(int id) const;
  void send(uint32_t msg, uintptr_t wparam, intptr_t lparam);
  void changed();
  int answer_from_seam(const char* script);
  static bool tree_valid(const Control& c, TreeItem item);
  static void tree_flatten(const Control& c, TreeItem parent, int depth,
                           std::vector<std::pair<TreeItem, int>>& rows);
  static bool tree_scroll_bar_shown(const Control& c);
  // The scroll bar's thumb, in control coordinates.
  static void tree_thumb(const Control& c, int& y, int& h);
  void tree_clamp_scroll(Control& c);
  void tree_show_selection(Control& c);
  bool make_window();
  // The window's side (dialog_window.cpp).
  void paint();
  void paint_popup();
  // `cache` is the window's converted pictures of the control.
  void paint_tree(const Control& c, void* cache);
  void open_popup(const Control& list);
  void close_popup();
  int popup_row(int x, int y) const;
  Control* control_at(int x, int y);
  void popup_key(unsigned long keysym);

  int width_, height_;
  std::string title_;
  bool resizable_ = false;
  uint32_t background_ = 0xD4D0C8;
  std::vector<Control> controls_;
  Proc proc_ = nullptr;
  void* user_ = nullptr;
  bool ended_ = false;
  int end_code_ = 0;
  std::unique_ptr<Window> win_;
};

}  // namespace plat
