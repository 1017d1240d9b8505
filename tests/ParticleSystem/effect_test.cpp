// The particle-system effect in-process: its groups, standard parameters, layout quad and hit
// test, what a render feeds its pool, and its chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ParticleSystem/particle_system_effect.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"
#include "tests/ParticleSystem/stand_ins.hpp"

namespace {

using Effect = ParticleSystemEffectC;

// Drives the effect through its public calls alone, with no GL context: parameters are set by
// group and id, a render evaluates them, and the layout box, the hit test or the particle pool is
// read afterwards. Saving and loading go through chunk writers and readers in memory, so documents
// can be compared byte by byte, cut short or put together by hand. Effects are held by a pointer
// that gives them back through DataObjectC::release instead of deleting them.
struct Release {
  void operator()(DataObjectC* object) const { DataObjectC::release(object); }
};
using EffectPtr = std::unique_ptr<Effect, Release>;

EffectPtr make_effect() { return EffectPtr(new Effect); }

template <class P>
P* param(const Effect& effect, int32_t group, int32_t id) {
  // The cast is unchecked: P has to be the class that fits the parameter's type, as the table in
  // the first test lists them.
  return static_cast<P*>(effect.get_group(group)->get_param(id));
}

template <class P, class V>
void set(const Effect& effect, int32_t group, int32_t id, V value) {
  // set_value wants an address, which is why the value is taken by copy. V is deduced from the
  // argument, so a float parameter needs 4.0f, not 4.
  param<P>(effect, group, id)->set_value(0, &value);
}

std::vector<uint8_t> save(Effect& effect) {
  MemChunkWriterC writer;
  // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
  EXPECT_EQ(writer.open_memory(nullptr, 0), CHUNK_OK);
  EXPECT_EQ(effect.save(&writer), CHUNK_OK);
  return writer.get_data();
}

int32_t load(Effect& effect, const std::vector<uint8_t>& bytes) {
  // No registry is needed: the effect being loaded already exists along with its groups. The -1
  // tells bytes that could not be opened from a status of the load itself.
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0) != CHUNK_OK) return -1;
  return effect.load(&reader);
}

TEST(ParticleSystemEffect, GroupsHoldTheirParametersByIdAndType) {
  struct Group {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> params;  // name, type
  } groups[] = {
      {"Transform", {{"Position", PARAM_VEC2}, {"Pivot", PARAM_VEC2}, {"Rotation", PARAM_FLOAT},
                     {"Scale", PARAM_VEC2}}},
      {"Emitter Attributes",
       {{"Emitter Position", PARAM_VEC3}, {"Particle Count", PARAM_INT}, {"Gravity", PARAM_FLOAT}}},
      {"Explosion", {{"Distribution", PARAM_FLOAT}, {"Width", PARAM_FLOAT},
                     {"Height", PARAM_FLOAT}, {"Depth", PARAM_FLOAT}}},
      {"Particle Attributes",
       {{"Lifetime", PARAM_INT}, {"Lifetime Random", PARAM_INT}, {"Velocity", PARAM_FLOAT},
        {"Velocity Random", PARAM_FLOAT}, {"Scale", PARAM_FLOAT}}},
      {"Particle Material", {{"Texture 1", PARAM_FILE}, {"Color", PARAM_COLOR},
                             {"Src Blend Factor", PARAM_INT}, {"Dst Blend Factor", PARAM_INT}}},
  };
  EffectPtr effect = make_effect();
  ASSERT_EQ(effect->get_group_count(), 5);
  EXPECT_EQ(effect->get_group(5), nullptr);
  EXPECT_EQ(effect->get_group(-1), nullptr);
  for (int32_t g = 0; g < 5; ++g) {
    ParamGroupC* group = effect->get_group(g);
    EXPECT_STREQ(group->get_name(), groups[g].name);
    EXPECT_EQ(group->get_user_data(), g);
    ASSERT_EQ(group->get_param_count(), int32_t(groups[g].params.size())) << groups[g].name;
    for (int32_t i = 0; i < group->get_param_count(); ++i) {
      EXPECT_STREQ(group->get_param(i)->get_name(), groups[g].params[i].first);
      // Ids equal positions within the group, and the group's user data equals its index, so the
      // Effect constants can be passed straight to get_group and get_param.
      EXPECT_EQ(group->get_param(i)->get_id(), i);
      EXPECT_EQ(group->get_param(i)->get_type(), groups[g].params[i].second);
    }
  }
  // The count is kept within 10 .. 9999; the blend factors carry their GL names.
  set<IntParameterC>(*effect, Effect::EMITTER, Effect::PARTICLE_COUNT, 20000);
  int32_t count = 0;
  param<IntParameterC>(*effect, Effect::EMITTER, Effect::PARTICLE_COUNT)->get_value(0, &count);
  EXPECT_EQ(count, 9999);
  auto* src = param<IntParameterC>(*effect, Effect::MATERIAL, Effect::SRC_BLEND);
  auto* dst = param<IntParameterC>(*effect, Effect::MATERIAL, Effect::DST_BLEND);
  // Labels count from 0: the source list ends at 10 with GL_SRC_ALPHA_SATURATE, while the
  // destination list ends at 9.
  EXPECT_EQ(src->get_label_count(), 11);
  EXPECT_EQ(dst->get_label_count(), 10);
  EXPECT_STREQ(src->get_label_text(10), "GL_SRC_ALPHA_SATURATE");
  EXPECT_STREQ(dst->get_label_text(1), "GL_ONE");
}

TEST(ParticleSystemEffect, DefaultParametersByRole) {
  EffectPtr effect = make_effect();
  // Roles have their own order, which differs from the order in the Transform group: Pivot is role
  // 4 but parameter 1. Role 0 and the first number past the last role give null.
  const char* expected[] = {nullptr, "Position", "Rotation", "Scale", "Pivot", nullptr};
  for (int32_t role = 0; role < 6; ++role) {
    ParameterC* p = effect->get_default_param(role);
    if (!expected[role]) {
      EXPECT_EQ(p, nullptr) << role;
    } else {
      ASSERT_NE(p, nullptr) << role;
      EXPECT_STREQ(p->get_name(), expected[role]);
    }
  }
}

TEST(ParticleSystemEffect, LayoutQuadFollowsTransformAndTextureSize) {
  struct Case {
    Vec2C position, pivot, scale;
    float rotation;
    float image_w, image_h;  // 0: no texture
    // Half sizes are 25 without a texture, else half the image. In the second case 64 x 32 turned
    // by 90 degrees is 32 x 64, and the scale (2, 1) then acts on the turned axes, giving 64 x 64,
    // so 32 to each side of (10, 20). In the third, 20 x 10 moved by the pivot spans x -5..15 and
    // y -5..5; turning it gives x -5..5 and y -5..15. Scaling before turning would break the
    // second case.
    Box2C box;
    std::vector<std::pair<Vec2C, bool>> hits;
  } cases[] = {
      {{0, 0}, {0, 0}, {1, 1}, 0, 0, 0, {{-25, -25}, {25, 25}},
       {{{0, 0}, true}, {{24.9f, -24.9f}, true}, {{26, 0}, false}, {{0, -26}, false}}},
      {{10, 20}, {0, 0}, {2, 1}, 90, 64, 32, {{10 - 32, 20 - 32}, {10 + 32, 20 + 32}},
       {{{10, 20}, true}, {{40, 20}, true}, {{10, 50}, true}, {{43, 20}, false}}},
      // Pivot first, then rotation and scale, then position.
      {{0, 0}, {5, 0}, {1, 1}, 90, 20, 10, {{-5, -5}, {5, 15}},
       {{{0, 10}, true}, {{0, -6}, false}, {{-4, 14}, true}, {{6, 10}, false}}},
      // Turned by 45 degrees: corners of the box lie outside the diamond.
      {{0, 0}, {0, 0}, {1, 1}, 45, 0, 0, {{-35.3553f, -35.3553f}, {35.3553f, 35.3553f}},
       {{{0, 0}, true}, {{0, 35}, true}, {{30, 30}, false}, {{-30, -30}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    EffectPtr effect = make_effect();
    set<Vec2ParameterC>(*effect, Effect::TRANSFORM, Effect::POSITION, c.position);
    set<Vec2ParameterC>(*effect, Effect::TRANSFORM, Effect::PIVOT, c.pivot);
    set<Vec2ParameterC>(*effect, Effect::TRANSFORM, Effect::SCALE, c.scale);
    set<FloatParameterC>(*effect, Effect::TRANSFORM, Effect::ROTATION, c.rotation);
    standin::ImageC image(c.image_w, c.image_h);
    FileHandleC file;
    file.set_importable(&image);
    // A width of 0 leaves the texture slot empty, so the quad falls back to 50 x 50 rather than
    // shrinking to nothing.
    if (c.image_w > 0) effect->set_default_file(0, &file);
    // The box and the hits are read after a render; the layout needs neither devices nor a time
    // base.
    effect->render(0, nullptr, nullptr);
    const Box2C box = effect->get_bbox();
    // Corner 0 holds the minima and corner 1 the maxima. The tolerance covers the sine and cosine
    // as well as 25 * sqrt(2) written as 35.3553.
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(box.corner[k].x, c.box.corner[k].x, 1e-3f);
      EXPECT_NEAR(box.corner[k].y, c.box.corner[k].y, 1e-3f);
    }
    for (const auto& [point, inside] : c.hits)
      EXPECT_EQ(effect->hit_test(point), inside) << point.x << "," << point.y;
  }
}

TEST(ParticleSystemEffect, TextureIsEvaluatedAtItsFileTimeAndOnlyAnImageCounts) {
  EffectPtr effect = make_effect();
  auto* texture = param<FileParameterC>(*effect, Effect::MATERIAL, Effect::TEXTURE);
  standin::ImageC image(100, 60);
  FileHandleC file;
  file.set_importable(&image);
  effect->set_default_file(0, &file);
  texture->set_time_offset(0, 40);
  effect->render(500, nullptr, nullptr);
  // The image is asked for render time plus file offset, 500 + 40 = 540, and exactly once.
  EXPECT_EQ(image.evaluated, std::vector<int32_t>{540});
  EXPECT_NEAR(effect->get_bbox().corner[1].x, 50, 1e-4f);

  // A file that is no image (as a document may patch one in) is not used as a texture.
  standin::ImageC other(100, 60, CLASS_KIND_IMPORTABLE);
  FileHandleC other_file;
  other_file.set_importable(&other);
  // Changed before set_value so that a file that is no image can get in. The ASSERT below confirms
  // that it did; with an empty slot the checks after the render would pass without testing
  // anything.
  texture->set_filter_kind(CLASS_KIND_NULL);
  texture->set_value(0, &other_file);
  ASSERT_EQ(texture->get_file(0), &other_file);
  effect->render(600, nullptr, nullptr);
  EXPECT_TRUE(other.evaluated.empty());
  // The other file has the same 100 x 60 size, so a corner at 50 would mean it was used. 25 is the
  // half size without a texture.
  EXPECT_NEAR(effect->get_bbox().corner[1].x, 25, 1e-4f);
}

TEST(ParticleSystemEffect, RenderFeedsThePoolWithoutADeviceToDrawOn) {
  struct Case {
    const char* what;
    DeviceSetC* devices;
  } cases[] = {{"no device set", nullptr},
               {"empty set", new DeviceSetC},
               {"device without viewport", standin::devices_with_gl(false)}};
  // Each case gets a fresh effect, because the pool keeps its burst between renders. The device
  // sets belong to this loop, which deletes them at its end; for the null one that does nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectPtr effect = make_effect();
    set<IntParameterC>(*effect, Effect::EMITTER, Effect::PARTICLE_COUNT, 30);
    set<IntParameterC>(*effect, Effect::PARTICLE, Effect::LIFETIME_RANDOM, 0);
    set<FloatParameterC>(*effect, Effect::EMITTER, Effect::GRAVITY, 4.0f);
    set<FloatParameterC>(*effect, Effect::EXPLOSION, Effect::DISTRIBUTION, 0.0f);
    set<Vec3ParameterC>(*effect, Effect::EMITTER, Effect::EMITTER_POSITION, Vec3C(1, 2, 3));
    // Tempo 60 with b = 4: 1024 ticks a second, so 1000 ms last 1024 ticks.
    TimeBaseC time_base(60, 4, 2);
    effect->render(3000, c.devices, &time_base);
    const ParticlePool& pool = *effect->get_pool();
    EXPECT_EQ(pool.get_live_count(), 30);
    EXPECT_EQ(pool.get_particle(0).birth, 3000);
    // Lifetime is left at its default, and with the random part at 0 every particle lasts exactly
    // the 1000 ms, converted to 1024 ticks.
    EXPECT_EQ(pool.get_particle(0).lifetime, 1024);
    effect->render(3000 + 512, c.devices, &time_base);
    // 512 ticks are half a second, so gravity 4 adds 0.5 * 4 * 0.5 * 0.5 = 0.5 to the emitter's z
    // of 3. With the distribution at 0 nothing else moves the particle.
    EXPECT_FLOAT_EQ(pool.get_particle(29).position.z, 3 + 0.5f * 4 * 0.25f);
    // One tick past the lifetime the whole burst is gone, and this render does not start another.
    effect->render(3000 + 1025, c.devices, &time_base);
    EXPECT_EQ(pool.get_live_count(), 0);
    delete c.devices;
  }
}

TEST(ParticleSystemEffect, InstancesKeepTheirOwnBursts) {
  EffectPtr first = make_effect(), second = make_effect();
  set<IntParameterC>(*first, Effect::EMITTER, Effect::PARTICLE_COUNT, 20);
  set<IntParameterC>(*second, Effect::EMITTER, Effect::PARTICLE_COUNT, 50);
  // The two effects render in turn at times far apart, 100 to 140 and 9000 to 9040. If they shared
  // a pool, one would disturb the other's count or birth times; instead each birth stays at that
  // effect's own first frame.
  for (int32_t frame = 0; frame < 5; ++frame) {
    first->render(100 + frame * 10, nullptr, nullptr);
    second->render(9000 + frame * 10, nullptr, nullptr);
  }
  EXPECT_EQ(first->get_pool()->get_live_count(), 20);
  EXPECT_EQ(first->get_pool()->get_particle(0).birth, 100);
  EXPECT_EQ(second->get_pool()->get_live_count(), 50);
  EXPECT_EQ(second->get_pool()->get_particle(0).birth, 9000);
}

// An effect with a changed value in every group and an animated colour.
EffectPtr changed_effect() {
  EffectPtr effect = make_effect();
  effect->set_name("sparks");
  effect->set_flags(0x25);
  set<Vec2ParameterC>(*effect, Effect::TRANSFORM, Effect::PIVOT, Vec2C(3, -4));
  set<Vec3ParameterC>(*effect, Effect::EMITTER, Effect::EMITTER_POSITION, Vec3C(1, 2, 3));
  set<FloatParameterC>(*effect, Effect::EXPLOSION, Effect::DEPTH, 7.5f);
  set<IntParameterC>(*effect, Effect::PARTICLE, Effect::LIFETIME, 333);
  set<IntParameterC>(*effect, Effect::MATERIAL, Effect::DST_BLEND, 1);
  auto* colour = param<ColorParameterC>(*effect, Effect::MATERIAL, Effect::COLOR);
  // The flag goes on before the values, so that the colours at 0 and 2048 are kept as two keys.
  // The save test reads between them at 1024.
  colour->add_flags(PARAM_ANIMATED);
  const RgbaC red(1, 0, 0, 1), clear(0, 0, 0, 0);
  colour->set_value(0, &red);
  colour->set_value(2048, &clear);
  return effect;
}

TEST(ParticleSystemEffect, SaveLoadSaveGivesTheSameBytes) {
  EffectPtr original = changed_effect();
  const std::vector<uint8_t> first = save(*original);
  // Guards the comparison below: if save left the changes out, two equal results would prove
  // nothing.
  EXPECT_NE(first, save(*make_effect()));

  EffectPtr loaded = make_effect();
  ASSERT_EQ(load(*loaded, first), CHUNK_OK);
  EXPECT_EQ(save(*loaded), first);
  EXPECT_STREQ(loaded->get_name(), "sparks");
  // Equal bytes alone would not show a value that both saves leave out, so some values are read
  // back as well.
  int32_t lifetime = 0;
  param<IntParameterC>(*loaded, Effect::PARTICLE, Effect::LIFETIME)->get_value(0, &lifetime);
  EXPECT_EQ(lifetime, 333);
  RgbaC colour;
  param<ColorParameterC>(*loaded, Effect::MATERIAL, Effect::COLOR)->get_value(1024, &colour);
  // Halfway between red at 0 and black at 2048, red must lie strictly between 1 and 0. This shows
  // that both keys came back, without fixing the shape of the curve.
  EXPECT_GT(colour.r, 0.0f);
  EXPECT_LT(colour.r, 1.0f);

  // A deep copy saves the same bytes as well.
  EffectPtr copy(static_cast<Effect*>(original->clone()));
  EXPECT_EQ(save(*copy), first);
}

TEST(ParticleSystemEffect, ChunksAreSavedInTheirOrderAndOnlyVersionTwoIsLoaded) {
  EffectPtr original = changed_effect();
  const std::vector<uint8_t> bytes = save(*original);
  // The top-level chunks: ids and versions.
  std::vector<std::pair<uint32_t, uint32_t>> chunks;
  // A chunk starts with three 32-bit words: id, version and size. The size includes these 12 bytes
  // and any chunks nested inside, so adding it leads to the next top-level chunk. The header is
  // copied out because a chunk may start at an unaligned byte.
  for (size_t at = 0; at + 12 <= bytes.size();) {
    uint32_t header[3];
    std::memcpy(header, &bytes[at], 12);
    chunks.push_back({header[0], header[1]});
    at += header[2];
  }
  // The order is part of the format and is not ascending: 0x6000 comes before 0x4000 and 0x5000.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x1000, 2}, {0x2000, 2}, {0x3000, 2}, {0x6000, 2}, {0x4000, 2}, {0x5000, 2}};
  EXPECT_EQ(chunks, expected);

  // The transform group in a chunk of version 1 is passed over; the emitter group, stored
  // out of order, is read.
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  writer.begin_chunk(0x3000, 2);
  original->get_group(Effect::EMITTER)->save(&writer);
  writer.end_chunk();
  writer.begin_chunk(0x2000, 1);
  original->get_group(Effect::TRANSFORM)->save(&writer);
  writer.end_chunk();
  // An id the effect does not know, with an accepted version, must not make the load fail.
  writer.begin_chunk(0x7000, 2);
  writer.end_chunk();
  EffectPtr loaded = make_effect();
  ASSERT_EQ(load(*loaded, writer.get_data()), CHUNK_OK);
  Vec2C pivot;
  param<Vec2ParameterC>(*loaded, Effect::TRANSFORM, Effect::PIVOT)->get_value(0, &pivot);
  // The stored pivot was (3, -4), so (0, 0) shows that the new effect kept its default and the
  // version 1 chunk was not read.
  EXPECT_TRUE(pivot == Vec2C(0, 0));
  Vec3C emitter;
  param<Vec3ParameterC>(*loaded, Effect::EMITTER, Effect::EMITTER_POSITION)->get_value(0, &emitter);
  EXPECT_TRUE(emitter == Vec3C(1, 2, 3));
}

TEST(ParticleSystemEffect, CutDocumentsLoadWithoutHarm) {
  const std::vector<uint8_t> bytes = save(*changed_effect());
  // Tries each proper prefix of the document, from one byte up to all but the last. Every round
  // uses a new effect, so nothing from an earlier load can help, and a partly loaded effect also
  // has to be released cleanly each time.
  for (size_t size = 1; size < bytes.size(); ++size) {
    EffectPtr effect = make_effect();
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(size));
    const int32_t status = load(*effect, cut);
    if (status == CHUNK_OK) continue;  // cut at a chunk boundary
    EXPECT_EQ(status, CHUNK_IO_ERROR) << size;
  }
}

TEST(ParticleSystemEffect, LinkedCopySharesTheGroupsAndDrawsNothing) {
  EffectPtr original = changed_effect();
  EffectPtr linked(static_cast<Effect*>(original->snapshot()));
  EXPECT_EQ(linked->get_original(), original.get());
  EXPECT_EQ(linked->get_group(Effect::MATERIAL), original->get_group(Effect::MATERIAL));
  // A linked copy has no pool of its own, so its render has to return without touching one. Its
  // groups are the original's, hence the same saved bytes.
  EXPECT_EQ(linked->get_pool(), nullptr);
  linked->render(0, nullptr, nullptr);
  EXPECT_EQ(save(*linked), save(*original));
  // Released first, the linked copy leaves the original's groups alone.
  linked.reset();
  EXPECT_STREQ(original->get_group(Effect::MATERIAL)->get_name(), "Particle Material");

  // create_linked alone, unlike snapshot, gives an effect without groups. Rendering has to cope
  // with that state too.
  EffectPtr bare(static_cast<Effect*>(original->create_linked(original.get())));
  bare->render(0, nullptr, nullptr);
  EXPECT_EQ(bare->get_group(0), nullptr);
}

}  // namespace
