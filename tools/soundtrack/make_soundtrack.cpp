// Writes the default composition's music: as long as the composition (composition_timing.hpp,
// 32 bars, 80 seconds) of synthesised sound at 44100 Hz stereo, encoded as MP3. A chord
// progression (A minor, F, C, G) at 96 beats a minute, one chord a bar, carried by a soft pad, a bass line, a plucked arpeggio with an echo, and
// percussion made of pitched sine sweeps and noise bursts. Everything is computed from
// fixed numbers and a fixed noise seed, so every run writes the same bytes.
//   make_soundtrack <out.mp3>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/composition_timing.hpp"
#include "tools/soundtrack/mp3_writer.hpp"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int RATE = 44100;
constexpr double BEAT = composition_timing::BEAT;  // seconds
constexpr double BAR = composition_timing::BAR;
constexpr int BARS = composition_timing::BARS;
constexpr double LENGTH = composition_timing::LENGTH;

// A chord: its root as a MIDI note number (A3 = 57) and whether its third is minor.
struct Chord {
  int root;
  bool minor;
  int third() const { return root + (minor ? 3 : 4); }
  int fifth() const { return root + 7; }
};

constexpr Chord PROGRESSION[] = {{57, true}, {53, false}, {60, false}, {55, false}};

// The chord of bar `bar`; the last bar comes home to A minor.
Chord chord_of(int bar) { return bar == BARS - 1 ? PROGRESSION[0] : PROGRESSION[bar % 4]; }

double frequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A small deterministic noise source (xorshift32), uniform in [-1, 1).
class Noise {
 public:
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_ = 0x2545F491u;
};

// The mix in floating point; each voice adds its sound at a start time.
class Mix {
 public:
  Mix() : left_(frames(), 0.0), right_(frames(), 0.0) {}

  static size_t frames() { return static_cast<size_t>(LENGTH * RATE); }

  // Adds `seconds` of `sound(t)` (t from 0) from time `start`, panned by `pan` in [-1, 1]
  // with equal power. The part past the end of the piece is cut. Each voice lasts until its
  // envelope has fallen below a sample's step, so that no voice ends with a click.
  template <class Sound>
  void add(double start, double seconds, double pan, Sound&& sound) {
    const double angle = (pan + 1.0) * PI / 4.0;
    const double gain_left = std::cos(angle), gain_right = std::sin(angle);
    const size_t first = static_cast<size_t>(std::lround(start * RATE));
    const size_t count = static_cast<size_t>(seconds * RATE);
    for (size_t i = 0; i < count && first + i < left_.size(); ++i) {
      double v = sound(static_cast<double>(i) / RATE);
      left_[first + i] += v * gain_left;
      right_[first + i] += v * gain_right;
    }
  }

  // Fades the last `seconds` out, scales the peak to `peak` of full scale and rounds to
  // 16-bit samples.
  void finish(double seconds, double peak, std::vector<int16_t>& left,
              std::vector<int16_t>& right) {
    const size_t n = left_.size();
    const size_t fade = static_cast<size_t>(seconds * RATE);
    for (size_t i = n - fade; i < n; ++i) {
      double g = static_cast<double>(n - i) / static_cast<double>(fade);
      left_[i] *= g * g;
      right_[i] *= g * g;
    }
    double top = 1e-9;
    for (size_t i = 0; i < n; ++i) top = std::max({top, std::abs(left_[i]), std::abs(right_[i])});
    const double scale = peak * 32767.0 / top;
    left.resize(n);
    right.resize(n);
    for (size_t i = 0; i < n; ++i) {
      left[i] = static_cast<int16_t>(std::lround(left_[i] * scale));
      right[i] = static_cast<int16_t>(std::lround(right_[i] * scale));
    }
  }

 private:
  std::vector<double> left_, right_;
};

// Linear rise over `attack`, then held; zero after `length`, falling over `release`.
double envelope(double t, double attack, double length, double release) {
  double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
  if (t <= length) return rise;
  return std::max(0.0, 1.0 - (t - length) / release) * rise;
}

// A warm tone: a sine with its first overtones.
double warm(double phase) {
  return std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.12 * std::sin(3.0 * phase);
}

// The pad: the chord's three notes and the root an octave up, held for a bar with slow
// edges; the right channel is detuned a little against the left for width.
void pad(Mix& mix, double start, const Chord& c, double level) {
  const int notes[] = {c.root, c.third(), c.fifth(), c.root + 12};
  for (int k = 0; k < 4; ++k) {
    const double f = frequency(notes[k]);
    for (double detune : {-1.0, 1.0}) {
      const double fd = f * (1.0 + 0.0015 * detune);
      mix.add(start, BAR + 0.8, detune * 0.6, [=](double t) {
        return level * 0.05 * envelope(t, 0.5, BAR, 0.8) * warm(2.0 * PI * fd * t);
      });
    }
  }
}

// The bass: eighth notes on the root an octave down, with the octave and fifth between.
void bass(Mix& mix, double start, const Chord& c) {
  constexpr int STEPS[] = {0, 0, 12, 0, 7, 0, 12, 7};
  for (int i = 0; i < 8; ++i) {
    const double f = frequency(c.root - 12 + STEPS[i]);
    const double length = BEAT / 2 * 0.85;
    mix.add(start + i * BEAT / 2, length + 0.03, 0.0, [=](double t) {
      double env = envelope(t, 0.004, length, 0.03) * std::exp(-t * 3.0);
      return 0.28 * env * warm(2.0 * PI * f * t);
    });
  }
}

// One plucked note: a quick attack and an exponential fall, its overtone dying faster.
double pluck(double t, double f) {
  double phase = 2.0 * PI * f * t;
  double env = std::min(1.0, t / 0.003) * std::exp(-t * 8.0);
  return env * (std::sin(phase) + 0.35 * std::exp(-t * 6.0) * std::sin(2.0 * phase));
}

// The arpeggio: sixteenth notes up and down the chord over two octaves, alternating
// sides, each with an echo three sixteenths later on the other side.
void arpeggio(Mix& mix, double start, const Chord& c, double level) {
  const int tones[] = {c.root,      c.third(),      c.fifth(),     c.root + 12,
                       c.third() + 12, c.fifth() + 12, c.root + 24, c.fifth() + 12};
  constexpr int ORDER[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3};
  for (int i = 0; i < 16; ++i) {
    const double f = frequency(tones[ORDER[i]] + 12);
    const double at = start + i * BEAT / 4;
    const double side = i % 2 ? 0.5 : -0.5;
    mix.add(at, 0.9, side, [=](double t) { return level * 0.11 * pluck(t, f); });
    mix.add(at + 3 * BEAT / 4, 0.9, -side, [=](double t) { return level * 0.04 * pluck(t, f); });
  }
}

// The kick: a sine falling from 110 Hz to 45 Hz.
void kick(Mix& mix, double start) {
  mix.add(start, 0.8, 0.0, [](double t) {
    // The phase of a frequency falling exponentially towards 45 Hz.
    double phase = 2.0 * PI * (45.0 * t + 65.0 * (1.0 - std::exp(-t * 25.0)) / 25.0);
    return 0.5 * std::min(1.0, t / 0.002) * std::exp(-t * 9.0) * std::sin(phase);
  });
}

// The snare: a burst of noise over a short 190 Hz tone.
void snare(Mix& mix, double start, Noise& noise) {
  mix.add(start, 0.45, 0.1, [&noise](double t) {
    double body = 0.08 * std::exp(-t * 25.0) * std::sin(2.0 * PI * 190.0 * t);
    return body + 0.13 * std::exp(-t * 16.0) * noise.next();
  });
}

// The hi-hat: the noise's first difference (its high part), very short.
void hat(Mix& mix, double start, Noise& noise, double level) {
  double last = 0.0;
  mix.add(start, 0.13, 0.3, [&noise, &last, level](double t) {
    double n = noise.next();
    double high = n - last;
    last = n;
    return level * 0.035 * std::exp(-t * 55.0) * high;
  });
}

// The arrangement: the pad and the arpeggio first, then the bass and the hi-hat, the full
// beat from bar 8 to bar 19, and the last four bars thinning out to the pad alone.
void compose(Mix& mix) {
  Noise noise;
  for (int bar = 0; bar < BARS; ++bar) {
    const double start = bar * BAR;
    const Chord c = chord_of(bar);
    pad(mix, start, c, bar == BARS - 1 ? 1.2 : 1.0);
    if (bar >= 2 && bar < BARS - 2) arpeggio(mix, start, c, bar < 4 ? 0.5 * (bar - 1) : 1.0);
    if (bar >= 4 && bar < BARS - 1) bass(mix, start, c);
    const bool beat = bar >= 8 && bar < BARS - 4;
    for (int eighth = 0; eighth < 8; ++eighth) {
      const double at = start + eighth * BEAT / 2;
      if (bar >= 4 && bar < BARS - 2) hat(mix, at, noise, eighth % 2 ? 1.0 : 0.6);
      if (beat && eighth % 4 == 0) kick(mix, at);
      if (beat && eighth % 4 == 2) snare(mix, at, noise);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s out.mp3\n", argv[0]);
    return 2;
  }
  Mix mix;
  compose(mix);
  std::vector<int16_t> left, right;
  mix.finish(3.0, 0.85, left, right);
  if (!write_mp3(argv[1], left.data(), right.data(), left.size(), RATE, 2)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
