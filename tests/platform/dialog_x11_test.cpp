/*
 * Runs dialogs with real windows on an X server, over the connection that plat::XConn keeps for
 * the thread. Events reach a dialog when handle_x_events is called, so the tests issue requests,
 * sync with the server, let the dialog read, and then inspect the queue or the window.
 */
#include <gtest/gtest.h>

#include "platform/dialog.hpp"
#include "platform/x11.hpp"

#include <X11/Xutil.h>

namespace {

// A predicate for XCheckIfEvent. The XPointer argument carries the window id itself, not an
// address.
Bool is_map_of(::Display*, XEvent* ev, XPointer win) {
  return ev->type == MapNotify && ev->xmap.window == reinterpret_cast<::Window>(win);
}

TEST(DialogX11, TakesOnlyItsOwnEventsFromTheThreadsConnection) {
  plat::XConn* xc = plat::XConn::this_thread();
  ASSERT_NE(xc, nullptr);
  ::Display* dpy = xc->dpy();
  // Another window of this thread, whose events belong to someone else.
  ::Window other = XCreateSimpleWindow(dpy, xc->root(), 0, 0, 50, 50, 0, 0, 0);
  // Without this mask the server would send no MapNotify for the window, and there would be
  // nothing for the dialog to leave alone.
  XSelectInput(dpy, other, StructureNotifyMask);
  XMapWindow(dpy, other);

  plat::Dialog dlg(120, 60, "events");
  dlg.add(1, plat::Dialog::Kind::Button, 10, 10, 80, 24, "OK", true);
  ASSERT_TRUE(dlg.create_modeless());
  EXPECT_NE(dlg.window_id(), 0u);
  dlg.show();
  // Waits until the server has handled the mapping, so its events are queued before the dialog
  // reads. False keeps the queued events.
  XSync(dpy, False);
  dlg.handle_x_events();

  XEvent ev;
  // XCheckIfEvent does not block; it removes the first matching event or returns False.
  EXPECT_TRUE(XCheckIfEvent(dpy, &ev, is_map_of, reinterpret_cast<XPointer>(other)))
      << "the dialog took another window's event";
  EXPECT_FALSE(XCheckIfEvent(dpy, &ev, is_map_of, reinterpret_cast<XPointer>(dlg.window_id())))
      << "the dialog left its own event queued";
  // The dlg object outlives the connection closed below, so its window has to go first.
  dlg.destroy();
  EXPECT_EQ(dlg.window_id(), 0u);
  EXPECT_EQ(dlg.x_fd(), -1);
  XDestroyWindow(dpy, other);
  plat::XConn::close_this_thread();
}

TEST(DialogX11, AResizableWindowTakesTheNewSizeAFixedOneKeepsItsOwn) {
  plat::XConn* xc = plat::XConn::this_thread();
  ASSERT_NE(xc, nullptr);
  ::Display* dpy = xc->dpy();
  for (bool resizable : {true, false}) {
    plat::Dialog dlg(120, 60, "sizes");
    dlg.set_resizable(resizable);
    dlg.add(5, plat::Dialog::Kind::Tree, 0, 0, 120, 60);
    // More rows than the small window shows: it draws a scroll bar.
    for (int i = 0; i < 10; ++i) dlg.tree_insert(5, plat::Dialog::TREE_ROOT, "item");
    ASSERT_TRUE(dlg.create_modeless());
    dlg.show();
    XSync(dpy, False);
    dlg.handle_x_events();
    // Resizes from outside the dialog, which learns of it from the event handled after the next
    // sync.
    XResizeWindow(dpy, dlg.window_id(), 300, 200);
    XSync(dpy, False);
    dlg.handle_x_events();
    EXPECT_EQ(dlg.width(), resizable ? 300 : 120) << resizable;
    EXPECT_EQ(dlg.height(), resizable ? 200 : 60) << resizable;
    // The larger window draws (its back buffer follows the size).
    XWindowAttributes attrs;
    // The server's own size is used because the window and the dialog may differ in the fixed
    // case, and XGetImage fails for an area outside the window.
    ASSERT_TRUE(XGetWindowAttributes(dpy, dlg.window_id(), &attrs));
    XImage* image = XGetImage(dpy, dlg.window_id(), 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    XDestroyImage(image);
    dlg.destroy();
  }
  plat::XConn::close_this_thread();
}

}  // namespace
