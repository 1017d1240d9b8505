#include "ParticleSystem/particle_pool.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sdk/parameter.hpp"
#include "sdk/random.hpp"

namespace {

// The library's one generator: every pool draws from it, in the order they emit.
RandomC random_state;

// r in [0, 1].
float draw() { return float(random_state.next()) / float(RandomC::MAX); }

// The offsets of the emission cloud: uniform in [-1.5, +0.5] times the extent.
float offset(float extent) { return extent * (2.0f * draw() - 1.5f); }

Vec3C normalise(const Vec3C& v) {
  const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (squared == 0.0f) return v;
  const float inverse = 1.0f / std::sqrt(squared);
  return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// A tick count computed in double precision, kept inside int32.
int32_t to_ticks(double ticks) {
  constexpr double lowest = std::numeric_limits<int32_t>::min();
  constexpr double highest = std::numeric_limits<int32_t>::max();
  if (!(ticks > lowest)) return std::numeric_limits<int32_t>::min();
  if (ticks > highest) return std::numeric_limits<int32_t>::max();
  return int32_t(ticks);  // truncated toward zero
}

}  // namespace

void ParticlePool::SetLastTime(int32_t ticks) { lastTime_ = ticks; }

const Particle& ParticlePool::get_particle(int32_t slot) const {
  static const Particle dead;
  return slot >= 0 && slot < get_slot_count() ? particles_[size_t(slot)] : dead;
}

int32_t ParticlePool::get_live_count() const {
  int32_t count = 0;
  for (const Particle& p : particles_) count += p.alive;
  return count;
}

void ParticlePool::reserve(int32_t count) {
  const size_t slots = size_t(std::clamp(count, 0, CAPACITY));
  if (slots <= particles_.size()) return;
  particles_.resize(slots);
  vertices_.resize(slots * 4 * 3);
  colours_.resize(slots * 4 * 4);
  texCoords_.resize(slots * 4 * 2);
}

void ParticlePool::Advance(int32_t ticks) {
  if (ticks < lastTime_) {
    for (Particle& p : particles_) p.alive = 0;
    emitted_ = false;
  }
  for (Particle& p : particles_)
    if (p.alive) update(p, ticks);
  lastTime_ = ticks;
  if (emitted_) return;
  emitted_ = true;
  // Every slot is free when a burst is due: the first one, or the one after time went back.
  reserve(particleCount);
  const int32_t slots = get_slot_count();
  int32_t slot = 0;
  for (int32_t n = 0; n < particleCount; ++n) {
    while (slot < slots && particles_[size_t(slot)].alive) ++slot;
    if (slot == slots) break;
    emit(particles_[size_t(slot)], ticks);
  }
}

void ParticlePool::emit(Particle& p, int32_t ticks) {
  const float D = distribution;
  // One draw after another, in this order: the generator's sequence fixes the cloud.
  const float dx = offset(D);
  const float dy = offset(D);
  const float dz = offset(D);
  const Vec3C d1 = normalise({dx, dy, dz});
  const float A = D * (2.0f * draw() - 1.0f);
  p.start = {emitterPosition.x + d1.x * A * 0.25f, emitterPosition.y + d1.y * A * 0.25f,
             emitterPosition.z + d1.z * A * 0.25f};
  const float wx = offset(width);
  const float wy = offset(height);
  const float wz = offset(depth);
  p.direction = normalise({wx, wy, wz});
  p.speed = A * velocity + velocityRandom * (2.0f * draw() - 1.0f);
  p.alive = 1;
  p.birth = p.lastUpdate = ticks;
  const double base = std::trunc(double(lifetime) * ticksPerSecond / 1000.0);
  const double random_part = std::trunc(double(lifetimeRandom) * (2.0 * draw() - 1.0));
  p.lifetime = to_ticks(base + random_part);
  p.gravity = gravity;
  p.size = scale;
  p.position = p.start;
  // A new particle shows the colour of age 0 from its first frame, not the one its slot had.
  p.colour = colour_at(0);
}

void ParticlePool::update(Particle& p, int32_t ticks) {
  const int64_t age = int64_t(ticks) - p.birth;
  if (age > p.lifetime) {
    p.alive = 0;
    return;
  }
  const float s = float(double(age) / ticksPerSecond);
  const float travel = p.speed * s;
  p.position = {p.start.x + p.direction.x * travel, p.start.y + p.direction.y * travel,
                p.start.z + p.direction.z * travel + 0.5f * p.gravity * s * s};
  p.colour = colour_at(age);
  p.lastUpdate = ticks;
}

RgbaC ParticlePool::colour_at(int64_t age) const {
  RgbaC colour(1.0f, 1.0f, 1.0f, 1.0f);
  if (!colourSource) return colour;
  // Every particle plays the colour animation from its own birth.
  const AnimControllerC* controller = colourSource->get_controller();
  const int64_t first = controller ? controller->get_start_time() : 0;
  colourSource->get_value(to_ticks(double(first + age)), &colour);
  return colour;
}

void ParticlePool::Draw() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
  glColorPointer(4, GL_FLOAT, 0, colours_.data());

  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const float right[3] = {m[0], m[4], m[8]};
  const float up[3] = {m[1], m[5], m[9]};
  // Corner offsets in units of (right, up), with their texture coordinates.
  static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  static const float tex[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

  int32_t quads = 0;
  for (const Particle& p : particles_) {
    if (!p.alive) continue;
    const float centre[3] = {p.position.x, p.position.y, p.position.z};
    const float colour[4] = {p.colour.r, p.colour.g, p.colour.b, p.colour.a};
    for (int c = 0; c < 4; ++c) {
      const int32_t v = quads * 4 + c;
      for (int k = 0; k < 3; ++k)
        vertices_[v * 3 + k] =
            centre[k] + (corners[c][0] * right[k] + corners[c][1] * up[k]) * p.size;
      for (int k = 0; k < 4; ++k) colours_[v * 4 + k] = colour[k];
      texCoords_[v * 2] = tex[c][0];
      texCoords_[v * 2 + 1] = tex[c][1];
    }
    ++quads;
  }
  glDrawArrays(GL_QUADS, 0, quads * 4);

  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}
