#pragma once
// The particles of one explosion: a pool of slots that emits one burst the first time it
// advances (and again after time has gone backwards), moves every particle on a straight
// line with an optional fall along z, colours it from an animated colour parameter by its
// age, kills it when its lifetime is over and draws the live ones as camera-facing quads.
//
// Each particle-system effect owns one pool and copies its parameter values into it before
// every advance. The slots (with their vertex arrays) are allocated when a burst is emitted,
// as many as it needs up to CAPACITY; a later burst that needs more makes them grow. A pool
// that never emits allocates nothing.
#include <cstdint>
#include <vector>

#include "sdk/math2d.hpp"

class ColorParameterC;

struct Particle {
  Vec3C start;       // position at birth
  Vec3C position;    // position at the last update
  Vec3C direction;   // unit direction of motion
  float size = 0;    // half the edge of its quad
  float speed = 0;   // units per second along `direction`
  float gravity = 0; // acceleration along +z
  int32_t birth = 0;     // tick of emission
  int32_t lifetime = 0;  // ticks the particle lives
  RgbaC colour;          // colour at the last update
  uint8_t alive = 0;
  int32_t lastUpdate = 0;  // tick of the last update
};

class ParticlePool {
 public:
  static constexpr int32_t CAPACITY = 10000;

  ParticlePool() = default;
  ParticlePool(const ParticlePool&) = delete;
  ParticlePool& operator=(const ParticlePool&) = delete;

  // The emission settings, copied in by the effect before every advance.
  Vec3C emitterPosition;
  float gravity = 0;
  float distribution = 0;
  float width = 0, height = 0, depth = 0;
  int32_t lifetime = 0;        // milliseconds
  int32_t lifetimeRandom = 0;  // ticks, added to the lifetime as drawn
  float velocity = 0;
  float velocityRandom = 0;
  float scale = 0;
  int32_t particleCount = 0;
  // Where particles take their colour from, not owned; null leaves them white. Read only
  // while advancing, so the effect sets it again before each advance.
  const ColorParameterC* colourSource = nullptr;
  // The tick rate of the time base the effect plays with.
  double ticksPerSecond = 2048.0;

  void SetLastTime(int32_t ticks);
  // Updates the live particles at `ticks`, kills those whose lifetime is over and emits the
  // burst when it is due.
  void Advance(int32_t ticks);
  // Draws the live particles as quads facing the camera of the current model-view matrix,
  // with the current OpenGL state.
  void Draw();

  // A slot past the allocated ones reads as a dead particle.
  const Particle& get_particle(int32_t slot) const;
  int32_t get_live_count() const;
  int32_t get_slot_count() const { return int32_t(particles_.size()); }
  int32_t get_last_time() const { return lastTime_; }

 private:
  void emit(Particle& particle, int32_t ticks);
  void update(Particle& particle, int32_t ticks);
  // The colour of a particle of that age, in ticks.
  RgbaC colour_at(int64_t age) const;

  // Makes room for `count` slots (at most CAPACITY), keeping the particles there are.
  void reserve(int32_t count);

  std::vector<Particle> particles_;
  std::vector<float> vertices_;   // 4 corners × (x, y, z) per slot
  std::vector<float> colours_;    // 4 corners × (r, g, b, a)
  std::vector<float> texCoords_;  // 4 corners × (s, t)
  int32_t lastTime_ = 0;
  bool emitted_ = false;
};
