// What the benchmarks of the default composition share: the player with the classes bound
// the way demo binds them with "/sd", and a player whose clock moves a fixed step per frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/startup.hpp"
#include "platform/clock.hpp"
#include "player/demo_scene.hpp"
#include "player/player.hpp"
#include "sdk/device.hpp"
#include "sdk/time_base.hpp"

namespace bench {

inline double seconds_between(int64_t start, int64_t end) {
  return double(end - start) / double(plat::performance_frequency());
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The built-in classes and every plug-in library of the ':'-separated path list, bound from
// their files.
inline void bind_classes(PlayerC& player, const std::string& paths) {
  for (PluginClass::ClassDescC* desc : builtin_classes()) player.add_class(desc);
  size_t start = 0;
  while (start <= paths.size()) {
    const size_t end = std::min(paths.find(':', start), paths.size());
    if (end > start) load_plugin_file(paths.substr(start, end - start).c_str(), player);
    start = end + 1;
  }
}

// A player with no soundtrack whose clock moves a fixed step per frame: `run` draws exactly
// `frame_count` frames at times spread evenly over a stretch of the composition (the
// fractions `from` to `to` of its length, the whole of it by default), then stops as on the
// window's stop message. The frame loop is timed from the clock's first reading (before the
// first frame) to the stop (after the last).
class BenchPlayerC : public PlayerC {
 public:
  explicit BenchPlayerC(int32_t frame_count, double from = 0.0, double to = 1.0)
      : frame_count_(frame_count), from_(from), to_(to) {}

  bool open_music() override { return false; }
  void start_music() override {
    const DemoSceneC* scene = get_scene();
    const double rate = ticks_per_second(scene->get_tempo(), scene->get_value_b());
    length_ms_ = rate > 0.0 ? double(scene->get_end_time()) * 1000.0 / rate : 0.0;
    frames_ = 0;
  }
  void stop_music() override {}
  void close_music() override {}
  int32_t get_music_time() override {
    if (frames_ == 0) first_ = plat::performance_counter();
    const double ms =
        length_ms_ * (from_ + (to_ - from_) * double(frames_) / double(frame_count_));
    ++frames_;
    return int32_t(std::clamp(ms, 0.0, double(INT32_MAX)));
  }

  int32_t get_frames() const { return frames_; }
  double get_loop_seconds() const { return seconds_between(first_, last_); }

 protected:
  bool dispatch_device_message(plat::Window* window, uint32_t& id) override {
    if (frames_ >= frame_count_) {
      last_ = plat::performance_counter();
      id = DEVICE_STOP_MESSAGE;
      return true;
    }
    return PlayerC::dispatch_device_message(window, id);
  }

 private:
  int32_t frame_count_;
  double from_, to_;
  int32_t frames_ = 0;
  double length_ms_ = 0.0;
  int64_t first_ = 0;
  int64_t last_ = 0;
};

}  // namespace bench
