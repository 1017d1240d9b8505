/*
 * Drives windows through a real X server and checks the messages that come out. Input is sent as X
 * events or posted directly; peek_message or get_message takes it from the queue and
 * dispatch_message hands it to recording_proc, which notes it in the test's Seen record. The tests
 * then compare that record with what was sent. Nothing is delivered unless messages are pumped, so
 * a test that checks for the absence of a message first pumps for a while.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/window.hpp"
#include "platform/x11.hpp"

#include <X11/keysym.h>
#include "tests/support/x_input.hpp"

namespace {

constexpr uint32_t kStop = 0x806E;

// What a window procedure saw, and the device window's behaviour: Esc and close post the
// stop message to the window itself.
struct Seen {
  // The ids in order of arrival. Msg::Create is not among them, as the procedure returns before
  // noting it.
  std::vector<uint32_t> ids;
  std::vector<intptr_t> sizes;
  void* create_param = nullptr;
  // The procedure's answer to Msg::Create; -1 makes the creation fail.
  intptr_t create_answer = 0;
};

intptr_t recording_proc(plat::Window* w, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  auto* seen = static_cast<Seen*>(plat::user_data(w));
  if (id == plat::msg_id(plat::Msg::Create)) {
    // The window has no user data yet at this point, so the record comes from the message itself
    // and is stored for the calls that follow.
    seen = static_cast<Seen*>(reinterpret_cast<void*>(lparam));
    plat::set_user_data(w, seen);
    seen->create_param = seen;
    return seen->create_answer;
  }
  // A message that arrives before Msg::Create has no record to go to.
  if (!seen) return 0;
  seen->ids.push_back(id);
  if (id == plat::msg_id(plat::Msg::Size)) seen->sizes.push_back(lparam);
  // 27 is the character code of Esc.
  if ((id == plat::msg_id(plat::Msg::Char) && wparam == 27) ||
      id == plat::msg_id(plat::Msg::Close))
    plat::post_message(w, kStop);
  return 0;
}

// The window keeps a pointer to `seen` until it is destroyed, and destroying it still reports a
// message, so the record must outlive the window.
plat::Window* make_window(Seen& seen, int width = 160, int height = 120) {
  plat::WindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.title = "window test";
  desc.proc = recording_proc;
  desc.create_param = &seen;
  return plat::create_window(desc);
}

// The player's loop: one message of the window per pass, until the stop message has been
// dispatched. Returns false when it did not come within a few seconds.
bool run_until_stop(plat::Window* w) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  plat::Message msg{};
  while (std::chrono::steady_clock::now() < end) {
    // peek_message does not wait, so this loop keeps asking until something arrives or the 5
    // seconds are over.
    if (!plat::peek_message(msg, w)) continue;
    plat::dispatch_message(msg);
    if (msg.id == kStop) return true;
  }
  return false;
}

// Dispatches every message for `ms`, or until `done` says so.
template <typename Done>
void pump_until(Done done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  plat::Message msg{};
  while (!done() && std::chrono::steady_clock::now() < end)
    if (plat::peek_message(msg, nullptr)) plat::dispatch_message(msg);
}

// Runs for the whole time given, which leaves room for unwanted late messages to turn up.
void pump(int ms) {
  pump_until([] { return false; }, ms);
}

void send_escape(plat::Window* w) {
  testx::send_key_press(plat::XConn::this_thread()->dpy(), plat::window_xid(w), XK_Escape);
}

void send_close(plat::Window* w) {
  testx::send_close_request(plat::XConn::this_thread()->dpy(), plat::window_xid(w));
}

long count(const std::vector<uint32_t>& ids, uint32_t id) {
  return std::count(ids.begin(), ids.end(), id);
}

TEST(Window, EscapeAndCloseArriveAsMessagesThatStopTheLoopOncePerEvent) {
  Seen seen;
  plat::Window* w = make_window(seen);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(seen.create_param, &seen) << "Msg::Create carries the creation parameter";
  plat::show_window(w, true);

  send_escape(w);
  ASSERT_TRUE(run_until_stop(w)) << "Esc ends the loop";
  // One press must give both messages: KeyDown with the key, and Char with the character that ends
  // the loop.
  EXPECT_EQ(count(seen.ids, plat::msg_id(plat::Msg::KeyDown)), 1);
  EXPECT_EQ(count(seen.ids, plat::msg_id(plat::Msg::Char)), 1);
  EXPECT_EQ(count(seen.ids, kStop), 1);

  send_close(w);
  ASSERT_TRUE(run_until_stop(w)) << "WM_DELETE_WINDOW ends the loop";
  EXPECT_EQ(count(seen.ids, plat::msg_id(plat::Msg::Close)), 1);
  EXPECT_EQ(count(seen.ids, kStop), 2);

  pump(100);
  EXPECT_EQ(count(seen.ids, kStop), 2) << "no stop message beyond one per event";
  plat::destroy_window(w);
}

// X hands key and mouse events to the nearest ancestor that selects them, so a child
// that selects none leaves them to its parent (synthetic events cannot show this: the
// server keeps their window field).
TEST(Window, ChildSitsInItsParentAndSelectsNoInputUntilMadeTopLevel) {
  Seen parent_seen, child_seen;
  plat::Window* parent = make_window(parent_seen);
  ASSERT_NE(parent, nullptr);
  plat::WindowDesc desc;
  desc.style = plat::WindowStyle::Child;
  // The parent is named by its X id here, not by a plat::Window pointer.
  desc.foreign_parent_xid = plat::window_xid(parent);
  desc.width = 40;
  desc.height = 30;
  desc.proc = recording_proc;
  desc.create_param = &child_seen;
  plat::Window* child = plat::create_window(desc);
  ASSERT_NE(child, nullptr);

  ::Display* dpy = plat::XConn::this_thread()->dpy();
  ::Window root = 0, up = 0, *kids = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(dpy, plat::window_xid(child), &root, &up, &kids, &n));
  if (kids) XFree(kids);
  EXPECT_EQ(up, plat::window_xid(parent));
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy, plat::window_xid(child), &attrs));
  // The five kinds of input that must all be absent from the child and all be selected by the
  // parent.
  const long input = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask;
  EXPECT_EQ(attrs.your_event_mask & input, 0);
  // A kind of event listed in this mask would stop at the child even though nobody there selects
  // it, and the parent would never get it.
  EXPECT_EQ(attrs.do_not_propagate_mask & input, 0);
  ASSERT_TRUE(XGetWindowAttributes(dpy, plat::window_xid(parent), &attrs));
  EXPECT_EQ(attrs.your_event_mask & input, input);

  // Taken out as a top-level popup (as for full screen), it handles its input itself.
  plat::set_parent(child, nullptr);
  plat::set_style(child, plat::WindowStyle::Popup, true);
  ASSERT_TRUE(XQueryTree(dpy, plat::window_xid(child), &root, &up, &kids, &n));
  if (kids) XFree(kids);
  // The X server itself now names the root window as the parent.
  EXPECT_EQ(up, root);
  ASSERT_TRUE(XGetWindowAttributes(dpy, plat::window_xid(child), &attrs));
  // With no parent left to receive the input, the window must have selected it for itself.
  EXPECT_EQ(attrs.your_event_mask & input, input);
  plat::destroy_window(child);
  plat::destroy_window(parent);
}

TEST(Window, PeekTakesOnlyTheFilterWindowsMessagesInOrder) {
  Seen a_seen, b_seen;
  plat::Window* a = make_window(a_seen);
  plat::Window* b = make_window(b_seen);
  ASSERT_TRUE(a && b);
  // Posted first, to b, so that peeking for a has to pass over an older message without losing it.
  ASSERT_TRUE(plat::post_message(b, 0x500, 1, 2));
  ASSERT_TRUE(plat::post_message(a, 0x501, 3, 4));
  ASSERT_TRUE(plat::post_message(a, 0x502));

  plat::Message msg{};
  ASSERT_TRUE(plat::peek_message(msg, a));
  EXPECT_EQ(msg.window, a);
  EXPECT_EQ(msg.id, 0x501u);
  EXPECT_EQ(msg.wparam, 3u);
  EXPECT_EQ(msg.lparam, 4);
  ASSERT_TRUE(plat::peek_message(msg, a));
  EXPECT_EQ(msg.id, 0x502u);
  EXPECT_FALSE(plat::peek_message(msg, a));
  ASSERT_TRUE(plat::peek_message(msg, b)) << "b's message waited behind a's";
  EXPECT_EQ(msg.id, 0x500u);
  plat::destroy_window(a);
  plat::destroy_window(b);
}

TEST(Window, GetWaitsForTheNextEventAfterThePostedMessages) {
  Seen seen;
  plat::Window* w = make_window(seen);
  ASSERT_NE(w, nullptr);  // left unmapped: no Expose comes between
  plat::Message msg{};
  // A null window addresses the thread. This message is already queued when the key event is sent,
  // so it must be delivered first.
  ASSERT_TRUE(plat::post_message(nullptr, 0x700, 7));
  send_escape(w);
  ASSERT_TRUE(plat::get_message(msg));
  EXPECT_EQ(msg.window, nullptr) << "a message posted to the thread";
  EXPECT_EQ(msg.id, 0x700u);
  ASSERT_TRUE(plat::get_message(msg)) << "waits for the key to arrive";
  EXPECT_EQ(msg.window, w);
  EXPECT_EQ(msg.id, plat::msg_id(plat::Msg::KeyDown));
  EXPECT_EQ(msg.wparam, static_cast<uintptr_t>(XK_Escape));
  ASSERT_TRUE(plat::get_message(msg));
  EXPECT_EQ(msg.id, plat::msg_id(plat::Msg::Char));
  EXPECT_EQ(msg.wparam, 27u);
  plat::destroy_window(w);
}

TEST(Window, DestroyDropsQueuedMessagesAndLaterCallsOnTheWindowDoNothing) {
  Seen seen;
  plat::Window* w = make_window(seen);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(plat::post_message(w, 0x600));
  // Built by hand, it stands for a message that was taken from the queue before its window was
  // destroyed.
  plat::Message stale{w, 0x601, 0, 0};
  plat::destroy_window(w);
  EXPECT_EQ(count(seen.ids, plat::msg_id(plat::Msg::Destroy)), 1);

  plat::Message msg{};
  EXPECT_FALSE(plat::peek_message(msg, nullptr)) << "the queued message went with its window";
  // The pointer now serves merely as a name for the old window, which the calls must recognise as
  // gone.
  EXPECT_FALSE(plat::post_message(w, 0x602));
  EXPECT_EQ(plat::dispatch_message(stale), 0);
  EXPECT_EQ(plat::send_message(w, 0x603), 0);
  // The record is still alive, so a call that reached the procedure after all would be counted
  // here.
  EXPECT_EQ(count(seen.ids, 0x601) + count(seen.ids, 0x603), 0);
}

TEST(Window, CreateRefusedByTheProcedureGivesNoWindow) {
  Seen seen;
  seen.create_answer = -1;
  EXPECT_EQ(make_window(seen), nullptr);
  // A window that was never completed must not report its destruction either.
  EXPECT_EQ(count(seen.ids, plat::msg_id(plat::Msg::Destroy)), 0);
}

TEST(Window, ResizeIsReportedOnceAsPackedClientSize) {
  Seen seen;
  plat::Window* w = make_window(seen);
  ASSERT_NE(w, nullptr);
  plat::show_window(w, true);
  plat::move_window(w, 0, 0, 300, 200);
  pump_until([&] { return !seen.sizes.empty(); }, 3000);
  // The first report may take up to 3 seconds; this extra time would let a duplicate arrive and
  // break the count below.
  pump(100);
  ASSERT_EQ(seen.sizes.size(), 1u);
  // Width in the low 16 bits and height above them: 300 + 200 * 65536 = 13107500.
  EXPECT_EQ(seen.sizes[0], 300 | (200 << 16));
  int cw = 0, ch = 0;
  plat::client_rect(w, &cw, &ch);
  EXPECT_EQ(cw, 300);
  EXPECT_EQ(ch, 200);
  plat::move_window(w, 10, 10, 300, 200);  // moved, not resized
  pump(200);
  EXPECT_EQ(seen.sizes.size(), 1u);
  plat::destroy_window(w);
}

TEST(Window, CursorCountAndScreenFacts) {
  // Showing and hiding are counted: from 0 the calls give -1, -2, -1 and 0. They have to balance,
  // because the count is not tied to a window and would carry over into later tests.
  EXPECT_EQ(plat::show_cursor(false), -1);
  Seen seen;
  plat::Window* later = make_window(seen);  // made while hidden: gets the blank cursor
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(plat::show_cursor(false), -2);
  EXPECT_EQ(plat::show_cursor(true), -1);
  EXPECT_EQ(plat::show_cursor(true), 0);
  plat::destroy_window(later);

  ::Display* dpy = plat::XConn::this_thread()->dpy();
  int w = 0, h = 0;
  plat::screen_size(&w, &h);
  // The expected size comes straight from Xlib, so the test holds on a screen of any size.
  EXPECT_EQ(w, DisplayWidth(dpy, DefaultScreen(dpy)));
  EXPECT_EQ(h, DisplayHeight(dpy, DefaultScreen(dpy)));
  EXPECT_EQ(plat::screen_bits_per_pixel(), 32) << "a depth-24 screen stores 32 bits per pixel";
  EXPECT_NE(plat::load_font("fixed"), 0u);
  // A pattern that matches no font gives 0, the value by which callers recognise failure.
  EXPECT_EQ(plat::load_font("-no-such-foundry-font-*"), 0u);
}

}  // namespace
