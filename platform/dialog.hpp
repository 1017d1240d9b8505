#pragma once
// A small dialog toolkit: a fixed-size window of controls addressed by id, run modally
// with a dialog procedure or shown modeless. The controls' state lives in the Dialog
// object itself, so a procedure can be driven without any window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/png.hpp"

namespace plat {

class Dialog {
 public:
  enum class Kind { Bitmap, Checkbox, DropList, Button, Progress, Label };

  // Messages to the dialog procedure.
  enum : uint32_t {
    InitDialog = 1,  // before the window is shown
    Command = 2,     // wparam: control id in the low 16 bits, notification in the high 16
  };
  // Notifications of Command.
  enum : uint32_t {
    Clicked = 0,    // a button or check box was clicked (also Esc, Enter and close)
    SelChange = 1,  // the user picked another row of a drop-down list
  };
  static constexpr uintptr_t command_wparam(int id, uint32_t notification) {
    return (static_cast<uintptr_t>(notification) << 16) | (static_cast<uint32_t>(id) & 0xFFFF);
  }

  // Answers true when it handled the message.
  using Proc = bool (*)(Dialog&, uint32_t msg, uintptr_t wparam, intptr_t lparam, void* user);

  // Id of the Command that Esc and the window's close button send.
  static constexpr int CANCEL_ID = 2;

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

  // User input, as the window reports it; also what the test seam uses.
  void click(int id);               // enabled button or check box: toggles a check box, then Command
  void pick(int id, int row);       // a row picked in an enabled list: selects, SelChange if it changed
  void key_escape();                // Command(CANCEL_ID)
  void key_enter();                 // Command(default button), if the default button is enabled
  void close_requested();           // the window manager's close: Command(CANCEL_ID)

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
    unsigned image_generation = 0;  // counts set_bitmap calls, for the window's cache
  };
  struct Window;  // the X side

  Control* find(int id, Kind kind);
  const Control* find(int id, Kind kind) const;
  Control* find_any(int id);
  const Control* find_any(int id) const;
  void send(uint32_t msg, uintptr_t wparam, intptr_t lparam);
  void changed();
  int answer_from_seam(const char* script);
  bool make_window();
  // The window's side (dialog_window.cpp).
  void paint();
  void paint_popup();
  void open_popup(const Control& list);
  void close_popup();
  int popup_row(int x, int y) const;
  Control* control_at(int x, int y);
  void popup_key(unsigned long keysym);

  int width_, height_;
  std::string title_;
  std::vector<Control> controls_;
  Proc proc_ = nullptr;
  void* user_ = nullptr;
  bool ended_ = false;
  int end_code_ = 0;
  std::unique_ptr<Window> win_;
};

}  // namespace plat
