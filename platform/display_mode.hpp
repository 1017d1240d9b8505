#pragma once
// Display modes of the screen, over XRandR. A mode set here stays set only while the
// program runs: the original mode comes back with restore_display_mode(), which also runs
// at exit and on fatal signals (the X server would otherwise keep the change).
#include <vector>

namespace plat {

struct DisplayMode {
  int width, height;
  int bits_per_pixel;  // the screen's (X has one depth per screen)
  int refresh_hz;
  int size_index;      // the server's number of the size
};

// Every mode of the screen, ascending by width, then height, then refresh.
std::vector<DisplayMode> display_modes();
// The first mode (in that order) with the given bits per pixel and at least the given size.
bool find_display_mode(int width, int height, int bits_per_pixel, DisplayMode* out);
// Switches the screen to the mode and waits until the server reports the change. The mode
// in use before the first change is kept for restore_display_mode().
bool set_display_mode(const DisplayMode& mode);
// Puts the original mode back, if a change was made; does nothing otherwise.
void restore_display_mode();
bool display_mode_changed();

// For tests: display_modes() reports `modes` instead of the server's, and set_display_mode
// only records the change and answers `set_succeeds`. clear_injected_display_modes() ends it.
void inject_display_modes(std::vector<DisplayMode> modes, bool set_succeeds = true);
void clear_injected_display_modes();

}  // namespace plat
