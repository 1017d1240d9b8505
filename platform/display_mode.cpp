/*
 * Lists the screen's modes through XRandR, switches between them and puts the first one back, with
 * all state in the one g_modes. A switch records the original mode once, hooks exit and fatal
 * signals, marks the change and only then asks the server. Restoring clears that mark first, so
 * whichever of the caller, the exit hook or a signal handler comes first does the work and the
 * others return. While modes are injected, listing, switching and restoring leave the server
 * alone.
 */
#include "platform/display_mode.hpp"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/window.hpp"
#include "platform/x11.hpp"

namespace plat {
namespace {

// Upper bound on the wait for the server's notification. Running out of time does not turn an
// accepted switch into a failure.
constexpr int kChangeTimeoutMs = 3000;
// The order matters: previous[i] in ModeState holds the old action of kFatalSignals[i].
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT};

struct ModeState {
  // A connection of its own, kept open from the first change on, so that a restore at exit
  // or from a signal handler does not depend on any thread's connection.
  ::Display* dpy = nullptr;
  // Guards the three original_ fields. They are written once, before the first real switch;
  // recording them again later would save a mode the program itself had set.
  bool have_original = false;
  SizeID original_size = 0;
  Rotation original_rotation = RR_Rotate_0;
  short original_rate = 0;
  std::atomic<bool> changed{false};
  std::atomic<bool> switching{false};  // a request is under way on dpy

  bool injected = false;
  bool injected_set_succeeds = true;
  std::vector<DisplayMode> injected_modes;

  struct sigaction previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];
};
ModeState g_modes;

::Display* mode_display() {
  if (!g_modes.dpy) {
    x11_process_init();
    g_modes.dpy = XOpenDisplay(nullptr);
  }
  return g_modes.dpy;
}

// find_display_mode() takes the first match, so this order decides its answer: the narrowest mode
// that fits, then the lowest, then the slowest refresh. 1024x768 at 60 comes before 1024x768 at
// 75, and both before 1280x720.
void sort_modes(std::vector<DisplayMode>& modes) {
  std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.refresh_hz < b.refresh_hz;
  });
}

// Asks the server for a size and rate and waits for its notification of the change.
bool request_switch(::Display* dpy, SizeID size, Rotation rotation, short rate) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(dpy, &event_base, &error_base)) return false;
  ::Window root = DefaultRootWindow(dpy);
  XRRScreenConfiguration* cfg = XRRGetScreenInfo(dpy, root);
  if (!cfg) return false;
  Rotation current_rotation;
  // A rate of 0 matches whatever rate is running. When nothing would change, no notification can
  // be counted on, and waiting for one could use up the whole timeout.
  bool same = XRRConfigCurrentConfiguration(cfg, &current_rotation) == size &&
              current_rotation == rotation && (rate == 0 || XRRConfigCurrentRate(cfg) == rate);
  // Selected before the request, since a notification sent earlier than the selection would be
  // missed.
  XRRSelectInput(dpy, root, RRScreenChangeNotifyMask);
  Status status = XRRSetScreenConfigAndRate(dpy, cfg, root, size, rotation, rate, CurrentTime);
  XRRFreeScreenConfigInfo(cfg);
  bool ok = status == RRSetConfigSuccess;
  XEvent ev;
  // XRRUpdateConfiguration() brings Xlib's own record of the screen size into line with the event.
  if (ok && !same && x11_wait_event(dpy, root, event_base + RRScreenChangeNotify, ev,
                                     kChangeTimeoutMs))
    XRRUpdateConfiguration(&ev);
  XRRSelectInput(dpy, root, 0);
  XSync(dpy, False);
  return ok;
}

bool switch_to(::Display* dpy, SizeID size, Rotation rotation, short rate) {
  g_modes.switching = true;
  bool ok = request_switch(dpy, size, rotation, rate);
  g_modes.switching = false;
  return ok;
}

void restore_on_signal(int sig) {
  // Xlib is not re-entrant: a signal that interrupted a request on our connection could
  // only deadlock there, so that one case gives up the restore.
  if (!g_modes.switching) restore_display_mode();
  // Only the action of the signal that arrived is put back; the other signals keep this handler.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_modes.previous[i], nullptr);
  // The signal is blocked while its own handler runs, so the raised one waits until the return and
  // then meets the previous action, by default the end of the process.
  raise(sig);
}

void install_restore_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Covers a return from main and exit(). Death by a signal skips atexit functions, hence the
    // handlers below.
    std::atexit(restore_display_mode);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
      struct sigaction sa {};
      sa.sa_handler = restore_on_signal;
      sigemptyset(&sa.sa_mask);
      sigaction(kFatalSignals[i], &sa, &g_modes.previous[i]);
      // A signal the program ignores stays ignored.
      if (g_modes.previous[i].sa_handler == SIG_IGN)
        sigaction(kFatalSignals[i], &g_modes.previous[i], nullptr);
    }
  });
}

}  // namespace

std::vector<DisplayMode> display_modes() {
  std::vector<DisplayMode> modes;
  if (g_modes.injected) {
    modes = g_modes.injected_modes;
    sort_modes(modes);
    return modes;
  }
  ::Display* dpy = mode_display();
  int event_base = 0, error_base = 0;
  if (!dpy || !XRRQueryExtension(dpy, &event_base, &error_base)) return modes;
  XRRScreenConfiguration* cfg = XRRGetScreenInfo(dpy, DefaultRootWindow(dpy));
  if (!cfg) return modes;
  const int bpp = screen_bits_per_pixel();
  int nsizes = 0;
  XRRScreenSize* sizes = XRRConfigSizes(cfg, &nsizes);
  for (int i = 0; i < nsizes; ++i) {
    int nrates = 0;
    short* rates = XRRConfigRates(cfg, i, &nrates);
    // A size without listed rates still yields one mode, with refresh 0. Passed to
    // set_display_mode(), that 0 reaches request_switch() as "any rate".
    if (nrates == 0) modes.push_back({sizes[i].width, sizes[i].height, bpp, 0, i});
    for (int r = 0; r < nrates; ++r)
      modes.push_back({sizes[i].width, sizes[i].height, bpp, rates[r], i});
  }
  XRRFreeScreenConfigInfo(cfg);
  sort_modes(modes);
  return modes;
}

// The depth must match exactly while the size is a minimum: 1000x700 gets 1024x768 if that is the
// first mode large enough. `out` is left untouched when nothing fits.
bool find_display_mode(int width, int height, int bits_per_pixel, DisplayMode* out) {
  for (const DisplayMode& m : display_modes()) {
    if (m.bits_per_pixel == bits_per_pixel && m.width >= width && m.height >= height) {
      *out = m;
      return true;
    }
  }
  return false;
}

bool set_display_mode(const DisplayMode& mode) {
  if (g_modes.injected) {
    if (g_modes.injected_set_succeeds) g_modes.changed = true;
    return g_modes.injected_set_succeeds;
  }
  ::Display* dpy = mode_display();
  if (!dpy) return false;
  if (!g_modes.have_original) {
    XRRScreenConfiguration* cfg = XRRGetScreenInfo(dpy, DefaultRootWindow(dpy));
    if (!cfg) return false;
    g_modes.original_size = XRRConfigCurrentConfiguration(cfg, &g_modes.original_rotation);
    g_modes.original_rate = XRRConfigCurrentRate(cfg);
    XRRFreeScreenConfigInfo(cfg);
    g_modes.have_original = true;
    install_restore_handlers();
  }
  // Marked before the request, so that a signal arriving meanwhile still restores.
  g_modes.changed = true;
  // Only size_index and refresh_hz count here, so the mode should come from a current
  // display_modes() list. The rotation stays the original one.
  if (!switch_to(dpy, static_cast<SizeID>(mode.size_index), g_modes.original_rotation,
                 static_cast<short>(mode.refresh_hz))) {
    // Goes back to the original mode, not to the one set by an earlier successful call.
    restore_display_mode();
    return false;
  }
  return true;
}

void restore_display_mode() {
  // Test and clear in one step, so a second call, or a signal during the restore, finds nothing
  // left to do.
  if (!g_modes.changed.exchange(false)) return;
  if (g_modes.injected || !g_modes.dpy || !g_modes.have_original) return;
  switch_to(g_modes.dpy, g_modes.original_size, g_modes.original_rotation, g_modes.original_rate);
}

bool display_mode_changed() { return g_modes.changed; }

void inject_display_modes(std::vector<DisplayMode> modes, bool set_succeeds) {
  g_modes.injected = true;
  g_modes.injected_set_succeeds = set_succeeds;
  g_modes.injected_modes = std::move(modes);
  g_modes.changed = false;
}

void clear_injected_display_modes() {
  g_modes.injected = false;
  g_modes.injected_modes.clear();
  g_modes.changed = false;
}

}  // namespace plat
