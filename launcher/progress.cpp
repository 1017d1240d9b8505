/*
 * Shows the loading dialog on a thread of its own, so its window events are handled while another
 * thread loads. load_progress turns the number of calls so far into a percentage and posts it; the
 * dialog thread takes it from its queue and sets the bar. end_progress_thread posts the quit
 * message and joins, so the dialog is gone when it returns.
 */
#include "launcher/dialogs.hpp"

using plat::Dialog;

const int32_t g_progress_steps = 45;
int32_t g_progress_counter = 0;
std::unique_ptr<plat::Thread> g_progress_thread;

int splash_thread(plat::MsgQueue& queue) {
  Dialog dlg(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_progress_dialog(dlg);
  if (dlg.create_modeless()) {
    dlg.set_title(PRODUCTION_TITLE);
    dlg.show();
  }
  for (;;) {
    dlg.handle_x_events();
    plat::ThreadMsg msg;
    while (queue.try_take(msg)) {
      if (msg.id == plat::MSG_QUIT) {
        // The window goes now; the thread's X connection closes as the thread ends.
        dlg.destroy();
        return static_cast<int>(msg.wparam);
      }
      if (msg.id == MSG_PROGRESS) {
        dlg.progress_set(IDC_PROGRESS, static_cast<int>(msg.wparam));
        dlg.progress_color(IDC_PROGRESS, 255, 34, 17);
      }
    }
    dlg.wait_events(queue.wait_fd());
  }
}

void start_progress_thread() { g_progress_thread = plat::Thread::start(splash_thread); }

void end_progress_thread() {
  if (!g_progress_thread) return;
  g_progress_thread->post(plat::MSG_QUIT, 0, 0);
  g_progress_thread->join();
  g_progress_thread.reset();
}

void load_progress(float) {
  ++g_progress_counter;
  // With 45 steps, call 9 gives 20 and call 45 gives 100.
  int pos = static_cast<int>(g_progress_counter * 100.0 / g_progress_steps);
  if (g_progress_thread) g_progress_thread->post(MSG_PROGRESS, static_cast<uintptr_t>(pos), 0);
}
