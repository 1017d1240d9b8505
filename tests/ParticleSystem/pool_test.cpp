// The particle pool over time: emission, lifetimes, motion, death and the burst after time
// went back, driven directly with settings as the effect copies them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "ParticleSystem/particle_pool.hpp"
#include "sdk/parameter.hpp"

namespace {

// Settings that make every particle easy to predict: no spread, no randomness.
std::unique_ptr<ParticlePool> still_pool(int32_t count) {
  auto pool = std::make_unique<ParticlePool>();
  pool->particleCount = count;
  pool->lifetime = 1000;
  pool->lifetimeRandom = 0;
  pool->distribution = 0;
  pool->width = pool->height = pool->depth = 40;
  pool->velocity = 10;
  pool->velocityRandom = 0;
  pool->scale = 1;
  return pool;
}

float length(const Vec3C& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(ParticlePool, PoolsDrawFromTheLibrarysOneSequence) {
  // The same settings in two pools give two other clouds: the second pool goes on with the
  // sequence the first one left, as every explosion of a run does.
  const auto first_particle = [] {
    auto pool = still_pool(1);
    pool->distribution = 10;
    pool->lifetimeRandom = 500;
    pool->velocityRandom = 5;
    pool->SetLastTime(0);
    pool->Advance(0);
    return pool->get_particle(0);
  };
  const Particle a = first_particle();
  const Particle b = first_particle();
  EXPECT_NE(a.lifetime, b.lifetime);
  EXPECT_NE(a.speed, b.speed);
  EXPECT_NE(a.direction.x, b.direction.x);
}

TEST(ParticlePool, FirstAdvanceEmitsTheBurstIntoTheFirstSlots) {
  struct Case {
    int32_t count;
    int32_t live;
  } cases[] = {{100, 100}, {1, 1}, {0, 0}, {-5, 0}, {9999, 9999}, {25000, ParticlePool::CAPACITY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto pool = still_pool(c.count);
    EXPECT_EQ(pool->get_live_count(), 0);
    EXPECT_EQ(pool->get_slot_count(), 0);  // nothing allocated before the burst
    pool->SetLastTime(300);
    pool->Advance(300);
    EXPECT_EQ(pool->get_live_count(), c.live);
    EXPECT_EQ(pool->get_slot_count(), c.live);  // slots for the burst, no more
    for (int32_t slot = 0; slot < c.live; ++slot) ASSERT_TRUE(pool->get_particle(slot).alive);
    EXPECT_FALSE(pool->get_particle(c.live).alive);
    // A later advance does not emit again, even with room to spare.
    pool->particleCount = 50;
    pool->Advance(400);
    EXPECT_EQ(pool->get_live_count(), c.live);
  }
}

TEST(ParticlePool, LifetimeFollowsTheTickRateAndDeathComesAfterIt) {
  struct Case {
    int32_t lifetime_ms;
    double ticks_per_second;
    int32_t lifetime_ticks;
  } cases[] = {{1000, 2048, 2048}, {1, 2048, 2}, {250, 2048, 512}, {1000, 1024, 1024},
               {1000, 3000, 3000}, {0, 2048, 0},  {-10, 2048, -20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lifetime_ms);
    SCOPED_TRACE(c.ticks_per_second);
    auto pool = still_pool(10);
    pool->lifetime = c.lifetime_ms;
    pool->ticksPerSecond = c.ticks_per_second;
    pool->SetLastTime(1000);
    pool->Advance(1000);
    EXPECT_EQ(pool->get_particle(0).lifetime, c.lifetime_ticks);
    EXPECT_EQ(pool->get_particle(9).birth, 1000);
    // An age equal to the lifetime still lives; one tick more and the particle dies.
    pool->Advance(1000 + std::max(c.lifetime_ticks, 0));
    EXPECT_EQ(pool->get_live_count(), c.lifetime_ticks >= 0 ? 10 : 0);
    pool->Advance(1001 + std::max(c.lifetime_ticks, 0));
    EXPECT_EQ(pool->get_live_count(), 0);
    // The slots stay dead: one explosion per run.
    pool->Advance(100000);
    EXPECT_EQ(pool->get_live_count(), 0);
  }
}

TEST(ParticlePool, RandomLifetimePartIsAddedInTicksAsDrawn) {
  auto pool = still_pool(2000);
  pool->lifetimeRandom = 300;
  pool->Advance(0);
  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  for (int32_t i = 0; i < 2000; ++i) {
    lowest = std::min(lowest, pool->get_particle(i).lifetime);
    highest = std::max(highest, pool->get_particle(i).lifetime);
  }
  EXPECT_GE(lowest, 2048 - 300);
  EXPECT_LE(highest, 2048 + 300);
  EXPECT_LT(lowest, 2048 - 250);  // spread over the whole range
  EXPECT_GT(highest, 2048 + 250);
}

TEST(ParticlePool, HugeLifetimesStayWithinTheTickRange) {
  auto pool = still_pool(10);
  pool->lifetime = INT32_MAX;
  pool->lifetimeRandom = INT32_MAX;
  pool->Advance(0);
  pool->Advance(INT32_MAX);
  EXPECT_EQ(pool->get_live_count(), 10);
}

TEST(ParticlePool, PositionsAfterAFixedStep) {
  // Without spread every particle starts at the emitter; speed then is velocityRandom·(2r − 1)
  // and gravity adds 0.5·g·s² along z.
  struct Case {
    float velocity_random;
    float gravity;
    int32_t step;  // ticks after birth
  } cases[] = {{0, 0, 1024}, {0, 2, 2048}, {0, -3, 1024}, {4, 0, 2048}, {4, 1, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    auto pool = still_pool(200);
    pool->lifetime = 5000;
    pool->emitterPosition = {1, 2, 3};
    pool->velocityRandom = c.velocity_random;
    pool->gravity = c.gravity;
    pool->Advance(0);
    pool->Advance(c.step);
    const float s = c.step / 2048.0f;
    for (int32_t i = 0; i < 200; ++i) {
      const Particle& p = pool->get_particle(i);
      ASSERT_TRUE(p.start == Vec3C(1, 2, 3));
      ASSERT_LE(std::fabs(p.speed), c.velocity_random);
      const Vec3C fall(p.position.x, p.position.y, p.position.z - 0.5f * c.gravity * s * s);
      const Vec3C moved(fall.x - 1, fall.y - 2, fall.z - 3);
      ASSERT_NEAR(length(moved), std::fabs(p.speed) * s, 1e-4f);
      ASSERT_NEAR(moved.x, p.direction.x * p.speed * s, 1e-4f);
      ASSERT_EQ(p.lastUpdate, c.step);
    }
  }
}

TEST(ParticlePool, SpreadCloudMovesAlongUnitDirectionsAndLeansNegative) {
  auto pool = still_pool(3000);
  pool->lifetime = 5000;
  pool->distribution = 8;
  pool->velocity = 2;
  pool->emitterPosition = {10, 0, -4};
  pool->Advance(0);
  pool->Advance(2048);
  Vec3C mean;
  for (int32_t i = 0; i < 3000; ++i) {
    const Particle& p = pool->get_particle(i);
    const Vec3C offset(p.start.x - 10, p.start.y, p.start.z + 4);
    ASSERT_LE(length(offset), 8 * 0.25f + 1e-4f);
    ASSERT_NEAR(length(p.direction), 1.0f, 1e-5f);
    ASSERT_LE(std::fabs(p.speed), 8 * 2 + 1e-4f);
    ASSERT_NEAR(p.position.y, p.start.y + p.direction.y * p.speed, 1e-4f);
    mean = {mean.x + p.direction.x, mean.y + p.direction.y, mean.z + p.direction.z};
  }
  // Offsets are uniform in [−1.5, +0.5] times the extent.
  EXPECT_LT(mean.x, -0.3f * 3000);
  EXPECT_LT(mean.y, -0.3f * 3000);
  EXPECT_LT(mean.z, -0.3f * 3000);
}

TEST(ParticlePool, TimeGoingBackKillsEverythingAndEmitsANewBurstThen) {
  auto pool = still_pool(100);
  pool->Advance(5000);
  pool->Advance(6000);
  pool->particleCount = 40;
  pool->Advance(4000);
  EXPECT_EQ(pool->get_live_count(), 40);
  EXPECT_EQ(pool->get_last_time(), 4000);
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(pool->get_particle(i).birth, 4000);
  EXPECT_FALSE(pool->get_particle(40).alive);
  // The same time again is not "back": nothing dies, nothing is emitted.
  pool->particleCount = 100;
  pool->Advance(4000);
  EXPECT_EQ(pool->get_live_count(), 40);
  // A later burst that needs more slots than there are gets them all.
  pool->particleCount = 300;
  pool->Advance(3000);
  EXPECT_EQ(pool->get_live_count(), 300);
  EXPECT_EQ(pool->get_slot_count(), 300);
  EXPECT_EQ(pool->get_particle(299).birth, 3000);
}

TEST(ParticlePool, ColourPlaysTheAnimationFromEachParticlesBirth) {
  ColorParameterC* colour = ColorParameterC::create(nullptr, "Color", {1, 1, 1, 1}, 1, 0, true);
  colour->add_flags(PARAM_ANIMATED);
  const RgbaC red(1, 0, 0, 1), blue(0, 0, 1, 0.5f);
  colour->set_value(100, &red);
  colour->set_value(100 + 2048, &blue);

  auto pool = still_pool(10);
  pool->lifetime = 3000;
  pool->colourSource = colour;
  pool->Advance(7000);  // emitted at age 0: the first key from the start
  EXPECT_EQ(pool->get_particle(3).colour.r, 1.0f);
  EXPECT_EQ(pool->get_particle(3).colour.b, 0.0f);
  pool->Advance(7000 + 2048);  // age 2048: the second key
  EXPECT_EQ(pool->get_particle(3).colour.r, 0.0f);
  EXPECT_EQ(pool->get_particle(3).colour.b, 1.0f);
  EXPECT_EQ(pool->get_particle(3).colour.a, 0.5f);

  // Without a source particles stay white.
  pool->colourSource = nullptr;
  pool->Advance(0);
  pool->Advance(10);
  EXPECT_EQ(pool->get_particle(0).colour.g, 1.0f);
  DataObjectC::release(colour);
}

}  // namespace
