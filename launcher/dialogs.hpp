#pragma once
// The launcher's two dialogs: the setup dialog, shown modally before anything loads, and
// the progress dialog, which runs on a thread of its own while the player loads.
#include <cstdint>
#include <memory>

#include "platform/dialog.hpp"
#include "platform/thread.hpp"

// Control ids of both dialogs.
constexpr int IDC_BITMAP = 103;
constexpr int IDC_FULLSCREEN = 1000;
constexpr int IDC_SIZE_LIST = 1003;
constexpr int IDC_WEB = 1008;
constexpr int IDC_PROGRESS = 1009;
constexpr int ID_RUN = 1;
constexpr int ID_EXIT = 2;

// Bitmap resources (type "BITMAP"): the setup dialog's picture and the progress dialog's.
constexpr const char* BITMAP_SETUP = "204";
constexpr const char* BITMAP_PROGRESS = "205";

// The thread message that carries a progress position (0..100) in its wparam.
constexpr uint32_t MSG_PROGRESS = 1025;

constexpr const char* PRODUCTION_TITLE = "demo";
constexpr const char* HOME_PAGE = "https://www.example.org/demo/";

constexpr int DIALOG_WIDTH = 400;
constexpr int DIALOG_HEIGHT = 276;

struct ScreenSize {
  const char* text;
  int width, height;
};
constexpr int SCREEN_SIZE_COUNT = 9;
extern const ScreenSize g_screen_sizes[SCREEN_SIZE_COUNT];

// Process-wide launcher state.
extern uint8_t g_full_screen;         // written by the setup dialog on RUN
extern int32_t g_screen_size_index;   // read when the setup dialog opens, written on RUN
extern const int32_t g_progress_steps;
extern int32_t g_progress_counter;
extern std::unique_ptr<plat::Thread> g_progress_thread;

// Fills a dialog with the controls of the setup dialog (bitmap 204 on top, "Fullscreen",
// the size list, WEB, RUN, EXIT and an idle progress bar).
void build_setup_dialog(plat::Dialog& dlg);
// Fills a dialog with the controls of the progress dialog (bitmap 205 underneath, the
// disabled "Fullscreen" box and size list, the progress bar).
void build_progress_dialog(plat::Dialog& dlg);

bool setup_dialog_proc(plat::Dialog& dlg, uint32_t msg, uintptr_t wparam, intptr_t lparam, void* user);

// Shows the setup dialog and waits for it: ID_RUN, ID_EXIT, or -1 when it cannot be shown.
int run_setup_dialog();

// Opens the makers' home page in the browser; above 32 on success.
intptr_t open_home_page(const char* address);

// The progress thread's body: shows the progress dialog, moves its bar on MSG_PROGRESS,
// and returns the wparam of MSG_QUIT. Without a display it still serves its queue.
int splash_thread(plat::MsgQueue& queue);

// Starts the progress thread; ends it (quit, then waits without limit) if it runs.
void start_progress_thread();
void end_progress_thread();

// The player's progress callback: counts its calls and posts counter * 100 / 45 to the
// progress thread. The argument is not used.
void load_progress(float fraction);
