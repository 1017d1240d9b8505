#pragma once
// Frames of a composition as the player draws them: the document loaded by a player with
// demo's built-in classes and the plug-in libraries bound from their files, run in its window
// at the document's size, and one frame drawn at each of the given times of the
// composition's clock and read back from the back buffer before it is shown. The clock is the
// test's, not the music's: every frame is drawn exactly at its time, so the pictures do not
// depend on the machine's speed. Needs an X server with GLX.
//
//   const std::vector<composition_shot::FrameC> frames =
//       composition_shot::shoot(DOCUMENT, "a.dll:b.dll", {61.25, 72.5});
#include <cstdint>
#include <string>
#include <vector>

#include "player/player.hpp"

namespace composition_shot {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One frame; (x, y) counted from the bottom left of the window, as in OpenGL.
struct FrameC {
  double seconds = 0.0;
  int width = 0, height = 0;
  std::vector<Rgb> pixels;

  const Rgb& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A player without music whose frame loop, at its first turn, draws and reads back one frame
// at each shot time, then stops as on the window's stop message.
class ShotPlayerC : public PlayerC {
 public:
  explicit ShotPlayerC(std::vector<double> seconds) : seconds_(std::move(seconds)) {}

  bool open_music() override { return false; }
  void start_music() override {}
  void stop_music() override {}
  void close_music() override {}
  int32_t get_music_time() override { return 0; }

  const std::vector<FrameC>& get_frames() const { return frames_; }

 protected:
  bool dispatch_device_message(plat::Window* window, uint32_t& id) override;

 private:
  // What the player's own frame does, with the frame read back between the drawing and the
  // buffer swap.
  void shoot_all();

  std::vector<double> seconds_;
  std::vector<FrameC> frames_;
  bool shot_ = false;
};

// The built-in classes and every plug-in library of the ':'-separated path list, bound from
// their files as demo binds them with "/sd".
void bind_classes(PlayerC& player, const std::string& plugin_paths);

// The frames of the document at `document` at each of `seconds`; none when the document does
// not load or its window cannot be made.
std::vector<FrameC> shoot(const char* document, const std::string& plugin_paths,
                          const std::vector<double>& seconds);

}  // namespace composition_shot
