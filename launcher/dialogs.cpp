/*
 * Builds the launcher's two dialogs from the same control ids and handles the input of the setup
 * dialog. run_setup_dialog fills a dialog and runs it modally with setup_dialog_proc, which copies
 * the user's choices into the globals when RUN is pressed. The return value therefore tells only
 * how the dialog ended, while the screen settings are read from the globals.
 */
#include "launcher/dialogs.hpp"

#include "platform/png.hpp"
#include "platform/resources.hpp"
#include "platform/shell.hpp"

using plat::Dialog;

const ScreenSize g_screen_sizes[SCREEN_SIZE_COUNT] = {
    {"400x300", 400, 300},   {"512x384", 512, 384},   {"640x480", 640, 480},
    {"800x600", 800, 600},   {"1024x768", 1024, 768}, {"1152x864", 1152, 864},
    {"1280x960", 1280, 960}, {"1280x1024", 1280, 1024}, {"1600x1200", 1600, 1200},
};

uint8_t g_full_screen = 0;
// An index into g_screen_sizes; 3 is 800x600.
int32_t g_screen_size_index = 3;

namespace {

// A bitmap resource, or an empty picture when it is missing or cannot be decoded.
plat::Image load_bitmap(const char* name) {
  plat::Image img;
  plat::Blob blob = plat::load_resource("BITMAP", name);
  if (blob.data) plat::decode_png(blob.data, blob.size, img);
  return img;
}

}  // namespace

void build_setup_dialog(Dialog& dlg) {
  dlg.add(IDC_BITMAP, Dialog::Kind::Bitmap, 0, 0, DIALOG_WIDTH, 200);
  dlg.add(IDC_FULLSCREEN, Dialog::Kind::Checkbox, 12, 209, 100, 22, "Fullscreen");
  dlg.add(IDC_SIZE_LIST, Dialog::Kind::DropList, 120, 209, 110, 22);
  dlg.add(IDC_PROGRESS, Dialog::Kind::Progress, 240, 213, 148, 14);
  dlg.add(IDC_WEB, Dialog::Kind::Button, 12, 240, 80, 26, "WEB");
  dlg.add(ID_RUN, Dialog::Kind::Button, 220, 240, 80, 26, "RUN", true);
  dlg.add(ID_EXIT, Dialog::Kind::Button, 308, 240, 80, 26, "EXIT");
  dlg.set_bitmap(IDC_BITMAP, load_bitmap(BITMAP_SETUP));
}

void build_progress_dialog(Dialog& dlg) {
  dlg.add(IDC_BITMAP, Dialog::Kind::Bitmap, 0, 0, DIALOG_WIDTH, DIALOG_HEIGHT);
  dlg.add(IDC_FULLSCREEN, Dialog::Kind::Checkbox, 12, 243, 100, 22, "Fullscreen");
  dlg.add(IDC_SIZE_LIST, Dialog::Kind::DropList, 120, 243, 110, 22);
  dlg.add(IDC_PROGRESS, Dialog::Kind::Progress, 240, 247, 148, 14);
  dlg.enable(IDC_FULLSCREEN, false);
  dlg.enable(IDC_SIZE_LIST, false);
  dlg.set_bitmap(IDC_BITMAP, load_bitmap(BITMAP_PROGRESS));
}

// Returns true for messages it has handled and false for the rest.
bool setup_dialog_proc(Dialog& dlg, uint32_t msg, uintptr_t wparam, intptr_t, void*) {
  if (msg == Dialog::InitDialog) {
    // Ticked at every opening, whatever g_full_screen holds, which matches the size list starting
    // out enabled.
    dlg.check(IDC_FULLSCREEN, true);
    dlg.set_title(PRODUCTION_TITLE);
    // Inserting at position i keeps list positions equal to table indexes, so the selection can be
    // stored directly as g_screen_size_index.
    for (int i = 0; i < SCREEN_SIZE_COUNT; ++i) dlg.list_insert(IDC_SIZE_LIST, i, g_screen_sizes[i].text);
    dlg.list_select(IDC_SIZE_LIST, g_screen_size_index);
    return true;
  }
  // The high part of wparam holds the notification and the low 16 bits the control id, so anything
  // but a click is left unhandled.
  if (msg != Dialog::Command || (wparam >> 16) != Dialog::Clicked) return false;
  switch (static_cast<int>(wparam & 0xFFFF)) {
    case IDC_FULLSCREEN:
      dlg.enable(IDC_SIZE_LIST, dlg.is_checked(IDC_FULLSCREEN));
      return true;
    case ID_RUN:
      // Both choices are read before the dialog ends. EXIT skips this and leaves the globals as
      // they were.
      g_full_screen = dlg.is_checked(IDC_FULLSCREEN) ? 1 : 0;
      g_screen_size_index = dlg.list_selection(IDC_SIZE_LIST);
      dlg.end(ID_RUN);
      return true;
    case ID_EXIT:
      dlg.end(ID_EXIT);
      return true;
    case IDC_WEB:
      // The result is ignored and the dialog stays open.
      open_home_page(HOME_PAGE);
      return true;
    default:
      return false;
  }
}

int run_setup_dialog() {
  Dialog dlg(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_setup_dialog(dlg);
  return dlg.run_modal(setup_dialog_proc, nullptr);
}

intptr_t open_home_page(const char* address) { return plat::open_url(address); }
