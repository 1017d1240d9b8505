/*
 * Builds the effect's five parameter groups, stores and loads them as chunks, and turns them into
 * a drawn explosion. A render first finds the texture, because its size shapes the layout quad,
 * then copies the parameter values into the particle pool, advances the pool and draws it. The
 * quad's corners, box and transform are kept from that pass, so hit tests and box queries answer
 * for the last render. The default constructor makes the groups and the pool; a linked copy starts
 * with neither and gets group pointers only through restore.
 */
#include "ParticleSystem/particle_system_effect.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sdk/chunk.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/importable.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"

namespace {

// Stamped on every chunk saved and demanded of every chunk loaded. Raising it makes load pass over
// the chunks of older documents, whose settings then stay as they were before loading.
constexpr uint32_t CHUNK_VERSION = 2;
constexpr uint32_t BASE_CHUNK = 0x1000;

// Group chunks in the order they are saved.
struct GroupChunkC {
  uint32_t id;
  int32_t group;
};
// Saving walks this table in order, loading searches it by id. Changing an id, or the group beside
// it, would send the settings of existing documents to another group or to none.
constexpr GroupChunkC GROUP_CHUNKS[] = {
    {0x2000, ParticleSystemEffectC::TRANSFORM}, {0x3000, ParticleSystemEffectC::EMITTER},
    {0x6000, ParticleSystemEffectC::EXPLOSION}, {0x4000, ParticleSystemEffectC::PARTICLE},
    {0x5000, ParticleSystemEffectC::MATERIAL}};

// Without a texture the layout quad is 50 × 50.
constexpr float UNTEXTURED_HALF_EXTENT = 25.0f;

// The values are the OpenGL constants themselves, so draw hands the chosen one to glBlendFunc
// without a lookup. The saturate factor is offered for the source only.
void add_blend_labels(IntParameterC* parameter, bool source) {
  static const struct {
    int32_t value;
    const char* text;
  } labels[] = {{GL_ZERO, "GL_ZERO"},
                {GL_ONE, "GL_ONE"},
                {GL_SRC_COLOR, "GL_SRC_COLOR"},
                {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
                {GL_DST_COLOR, "GL_DST_COLOR"},
                {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"},
                {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
                {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
                {GL_DST_ALPHA, "GL_DST_ALPHA"},
                {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"}};
  for (const auto& label : labels) parameter->add_label(label.value, label.text);
  if (source) parameter->add_label(GL_SRC_ALPHA_SATURATE, "GL_SRC_ALPHA_SATURATE");
}

// A parameter's value at a time; the parameter is of the class named.
int32_t int_at(const ParameterC* parameter, int32_t time) {
  // The cast is unchecked and the pointer is used at once, so the caller must pass an existing
  // parameter of this class. The three readers below ask the same.
  int32_t value = 0;
  static_cast<const IntParameterC*>(parameter)->get_value(time, &value);
  return value;
}

float float_at(const ParameterC* parameter, int32_t time) {
  float value = 0;
  static_cast<const FloatParameterC*>(parameter)->get_value(time, &value);
  return value;
}

Vec2C vec2_at(const ParameterC* parameter, int32_t time) {
  Vec2C value;
  static_cast<const Vec2ParameterC*>(parameter)->get_value(time, &value);
  return value;
}

Vec3C vec3_at(const ParameterC* parameter, int32_t time) {
  Vec3C value;
  static_cast<const Vec3ParameterC*>(parameter)->get_value(time, &value);
  return value;
}

}  // namespace

ParticleSystemEffectC::ParticleSystemEffectC() : pool_(new ParticlePool) {
  const Vec2C none2(0, 0);
  const Vec3C none3(0, 0, 0);

  // Ids double as positions, so each group's parameters are added in the order of its enum. A new
  // one belongs at the end of both.
  auto* t = groups_[TRANSFORM] = BasicParamGroupC::create(this, "Transform", TRANSFORM);
  t->add_param(Vec2ParameterC::create(t, "Position", {0, 0}, POSITION, PARAM_STYLE_POSITION,
                                      true, none2, none2, 0.1f));
  t->add_param(Vec2ParameterC::create(t, "Pivot", {0, 0}, PIVOT, PARAM_STYLE_PIVOT, true, none2,
                                      none2, 0.1f));
  t->add_param(FloatParameterC::create(t, "Rotation", 0.0f, ROTATION, PARAM_STYLE_ANGLE, true, 0,
                                       0, 1.0f));
  t->add_param(Vec2ParameterC::create(t, "Scale", {1, 1}, SCALE, PARAM_STYLE_SCALE, true, none2,
                                      none2, 0.01f));

  auto* e = groups_[EMITTER] = BasicParamGroupC::create(this, "Emitter Attributes", EMITTER);
  e->add_param(Vec3ParameterC::create(e, "Emitter Position", {0, 0, 0}, EMITTER_POSITION, 0x200,
                                      true, none3, none3, 0.1f));
  // The pool clamps its slots to CAPACITY, so a value beyond this range does no harm there: 20000
  // would emit 10000 particles, a negative count none.
  e->add_param(IntParameterC::create(e, "Particle Count", 100, PARTICLE_COUNT, 1, true, 10, 9999,
                                     10));
  e->add_param(FloatParameterC::create(e, "Gravity", 0.0f, GRAVITY, 1, true, 0, 0, 0.01f));

  auto* x = groups_[EXPLOSION] = BasicParamGroupC::create(this, "Explosion", EXPLOSION);
  // Distribution scales both the start cloud and the speed. With 10 here and a Velocity of 10,
  // particles start up to 2.5 units from the emitter and move at -100 to 100 units per second. At
  // 0 they all start on the emitter, and only Velocity Random moves them.
  x->add_param(FloatParameterC::create(x, "Distribution", 10.0f, DISTRIBUTION, 3, true, 0, 0,
                                       0.01f));
  // Width, Height and Depth give a direction that the pool normalises, so their ratio counts and
  // not their size: 40, 40, 40 spreads like 1, 1, 1. An extent of 0 keeps the motion off that
  // axis.
  x->add_param(FloatParameterC::create(x, "Width", 40.0f, WIDTH, 3, true, 0, 0, 0.01f));
  x->add_param(FloatParameterC::create(x, "Height", 40.0f, HEIGHT, 3, true, 0, 0, 0.01f));
  x->add_param(FloatParameterC::create(x, "Depth", 40.0f, DEPTH, 3, true, 0, 0, 0.01f));

  auto* p = groups_[PARTICLE] = BasicParamGroupC::create(this, "Particle Attributes", PARTICLE);
  // Lifetime is in milliseconds but Lifetime Random is in ticks. At 2048 ticks per second these
  // defaults give 2048 ticks plus or minus up to 1000, so a particle lives 1048 to 3048 ticks,
  // about 0.5 to 1.5 seconds.
  p->add_param(IntParameterC::create(p, "Lifetime", 1000, LIFETIME, 1, true, 0, 0, 1));
  p->add_param(IntParameterC::create(p, "Lifetime Random", 1000, LIFETIME_RANDOM, 1, true, 0, 0,
                                     1));
  p->add_param(FloatParameterC::create(p, "Velocity", 10.0f, VELOCITY, 3, true, 0, 0, 0.01f));
  p->add_param(FloatParameterC::create(p, "Velocity Random", 0.0f, VELOCITY_RANDOM, 3, true, 0,
                                       0, 0.01f));
  p->add_param(FloatParameterC::create(p, "Scale", 1.0f, PARTICLE_SCALE, PARAM_STYLE_SCALE,
                                       true, 0, 0, 0.01f));

  auto* m = groups_[MATERIAL] = BasicParamGroupC::create(this, "Particle Material", MATERIAL);
  m->add_param(FileParameterC::create(m, "Texture 1", CLASS_KIND_IMAGE, CLASS_UID_NULL, TEXTURE,
                                      8, false));
  m->add_param(ColorParameterC::create(m, "Color", {1, 1, 1, 1}, COLOR, 0x10, true));
  // With the defaults GL_ONE and GL_ZERO a quad simply replaces the colour behind it, and its
  // alpha plays no part in the blend.
  auto* src = IntParameterC::create(m, "Src Blend Factor", GL_ONE, SRC_BLEND, 2, true, 0, 0, 1);
  add_blend_labels(src, true);
  m->add_param(src);
  auto* dst = IntParameterC::create(m, "Dst Blend Factor", GL_ZERO, DST_BLEND, 2, true, 0, 0, 1);
  add_blend_labels(dst, false);
  m->add_param(dst);
}

ParticleSystemEffectC::ParticleSystemEffectC(EditObjectC* original) : LayerEffectC(original) {}

// The pool is this object's own, and deleting a null one does nothing. Groups differ: restore
// copies bare pointers without adding a reference, so a linked copy releasing them would give up
// references it never took.
ParticleSystemEffectC::~ParticleSystemEffectC() {
  delete pool_;
  if (get_original()) return;
  for (BasicParamGroupC* group : groups_) DataObjectC::release(group);
}

DataObjectC* ParticleSystemEffectC::create() const { return new ParticleSystemEffectC; }

EditObjectC* ParticleSystemEffectC::create_linked(EditObjectC* original) const {
  return new ParticleSystemEffectC(original);
}

// Copies values into this effect's own groups, so the two stay independent afterwards. A group
// missing on either side is left out. The pool is untouched: particles already flying keep going.
void ParticleSystemEffectC::copy(const EditObjectC* source) {
  LayerEffectC::copy(source);
  const auto* other = static_cast<const ParticleSystemEffectC*>(source);
  for (int32_t i = 0; i < GROUP_COUNT; ++i)
    if (groups_[i] && other->groups_[i]) groups_[i]->copy(other->groups_[i]);
}

// Unlike copy, this shares the groups themselves: afterwards both effects point at the same
// objects, and a parameter changed through one is changed for the other. The source must be of
// this class, as the cast is unchecked.
void ParticleSystemEffectC::restore(const EditObjectC* source) {
  LayerEffectC::restore(source);
  const auto* other = static_cast<const ParticleSystemEffectC*>(source);
  std::copy(std::begin(other->groups_), std::end(other->groups_), groups_);
}

int32_t ParticleSystemEffectC::save(ChunkWriterC* writer) {
  writer->begin_chunk(BASE_CHUNK, CHUNK_VERSION);
  int32_t status = LayerEffectC::save(writer);
  writer->end_chunk();
  for (const GroupChunkC& chunk : GROUP_CHUNKS) {
    // A linked copy that was never restored has no groups and writes just its base chunk.
    if (!groups_[chunk.group]) continue;
    writer->begin_chunk(chunk.id, CHUNK_VERSION);
    status = groups_[chunk.group]->save(writer);
    writer->end_chunk();
  }
  // A failed write is not reported as success.
  return status != CHUNK_OK ? status : writer->get_status();
}

int32_t ParticleSystemEffectC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    // Answering CHUNK_OK for a chunk of another version, as for an unknown id below, makes it a
    // skipped chunk and not a failed load.
    if (reader->get_chunk_version() != CHUNK_VERSION) return CHUNK_OK;
    const uint32_t id = reader->get_chunk_id();
    if (id == BASE_CHUNK) return LayerEffectC::load(reader);
    for (const GroupChunkC& chunk : GROUP_CHUNKS)
      if (chunk.id == id && groups_[chunk.group]) return groups_[chunk.group]->load(reader);
    return CHUNK_OK;
  });
}

int32_t ParticleSystemEffectC::get_group_count() const { return GROUP_COUNT; }

ParamGroupC* ParticleSystemEffectC::get_group(int32_t index) const {
  return index >= 0 && index < GROUP_COUNT ? groups_[index] : nullptr;
}

ClassUidC ParticleSystemEffectC::get_class_uid() const { return PARTICLE_SYSTEM_UID; }

const char* ParticleSystemEffectC::get_class_name() const { return PARTICLE_SYSTEM_NAME; }

void ParticleSystemEffectC::set_default_file(int32_t time, FileHandleC* file) {
  set_default_file_of(param(MATERIAL, TEXTURE), time, file);
}

ParameterC* ParticleSystemEffectC::get_default_param(int32_t role) {
  switch (role) {
    case DEFAULT_PARAM_POSITION: return param(TRANSFORM, POSITION);
    case DEFAULT_PARAM_ROTATION: return param(TRANSFORM, ROTATION);
    case DEFAULT_PARAM_SCALE: return param(TRANSFORM, SCALE);
    case DEFAULT_PARAM_PIVOT: return param(TRANSFORM, PIVOT);
    default: return nullptr;
  }
}

// Toggles once for each edge crossed to the right of the point. For corners at ±25 and the point
// (0, 0), the left edge crosses at x = -25 and does not count, the right one at 25 does, so the
// point is inside.
bool ParticleSystemEffectC::hit_test(const Vec2C& point) {
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const Vec2C& a = corners_[j];
    const Vec2C& b = corners_[i];
    // The half-open ranges count a corner's height for one of two edges that continue through it,
    // not for both. They also rule out horizontal edges, where the division below would be by
    // zero.
    const bool spans = (a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y);
    if (spans && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

// Nothing to prepare: the constructor makes the pool, the first burst allocates its slots, and
// render is given the devices and the time base on every call.
void ParticleSystemEffectC::initialize(int32_t, DeviceSetC*, TimeBaseC*) {}

void ParticleSystemEffectC::render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) {
  // A linked copy has no pool, and an effect restored from one no groups.
  if (!pool_ || std::count(std::begin(groups_), std::end(groups_), nullptr)) return;
  ImageImportableC* image = texture_at(time, devices, time_base);
  // Placed before draw looks for a device, so the box and hit tests follow the parameters even
  // when nothing can be drawn.
  place_quad(time, image);
  // The pool starts from the first rendered tick and not from 0, so a first render at a negative
  // time is not taken for time going backwards.
  if (!pool_started_) {
    pool_->SetLastTime(time);
    pool_started_ = true;
  }
  // Must come before Advance, which may emit the burst from these values. The burst is born at the
  // tick rendered: after frames at 5000 and 6000, a render at 3000 clears the particles and starts
  // a new explosion at 3000.
  feed_pool(time, time_base);
  pool_->Advance(time);
  draw(time, devices, image);
}

Box2C ParticleSystemEffectC::get_bbox() { return bbox_; }

Transform2C& ParticleSystemEffectC::get_transform() { return transform_; }

// Null when the group is missing. The value readers would use that null, which is why render
// checks all groups before calling anything that reads a parameter.
ParameterC* ParticleSystemEffectC::param(int32_t group, int32_t id) const {
  return groups_[group] ? groups_[group]->get_param(id) : nullptr;
}

ImageImportableC* ParticleSystemEffectC::texture_at(int32_t time, DeviceSetC* devices,
                                                    TimeBaseC* time_base) const {
  const auto* parameter = static_cast<const FileParameterC*>(param(MATERIAL, TEXTURE));
  FileHandleC* file = nullptr;
  int32_t file_time = 0;
  parameter->get_value(time, &file, &file_time);
  ImportableC* importable = file ? file->get_importable() : nullptr;
  // A loaded document's reference is patched in unfiltered: only an image is used as one.
  if (!importable || !(importable->get_class_kind() == CLASS_KIND_IMAGE)) return nullptr;
  // The parameter yields a time within the file, which can differ from the effect's time, and the
  // image is evaluated at that one.
  importable->eval(file_time, devices, time_base);
  return static_cast<ImageImportableC*>(importable);
}

void ParticleSystemEffectC::place_quad(int32_t time, const ImageImportableC* image) {
  Transform2C pivot, rotation, scale, position;
  pivot.set_translation(vec2_at(param(TRANSFORM, PIVOT), time));
  rotation.set_rotation(float_at(param(TRANSFORM, ROTATION), time) *
                        std::numbers::pi_v<float> / 180.0f);
  scale.set_scale(vec2_at(param(TRANSFORM, SCALE), time));
  position.set_translation(vec2_at(param(TRANSFORM, POSITION), time));
  // Points are multiplied from the left, so the factors apply in reading order. With scale 2,
  // position (100, 0) and no pivot or rotation, the untextured corner (-25, -25) becomes (-50,
  // -50), then (50, -50). A pivot of (25, 25) would first bring that corner to the origin, the
  // centre of rotation and scaling.
  transform_ = pivot * rotation * scale * position;

  const float w = image ? image->get_width() * 0.5f : UNTEXTURED_HALF_EXTENT;
  const float h = image ? image->get_height() * 0.5f : UNTEXTURED_HALF_EXTENT;
  const Vec2C quad[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
  for (int i = 0; i < 4; ++i) corners_[i] = quad[i] * transform_;
  // Starts from a real corner; an empty box at the origin would stretch the result to include (0,
  // 0).
  bbox_ = Box2C(corners_[0], corners_[0]);
  for (const Vec2C& c : corners_) {
    bbox_.corner[0] = {std::min(bbox_.corner[0].x, c.x), std::min(bbox_.corner[0].y, c.y)};
    bbox_.corner[1] = {std::max(bbox_.corner[1].x, c.x), std::max(bbox_.corner[1].y, c.y)};
  }
}

// Most of these values are read only when a burst is emitted, so animating gravity or speed does
// not bend particles already in flight. The colour source and the tick rate act on live ones too.
void ParticleSystemEffectC::feed_pool(int32_t time, TimeBaseC* time_base) {
  ParticlePool& pool = *pool_;
  pool.emitterPosition = vec3_at(param(EMITTER, EMITTER_POSITION), time);
  pool.particleCount = int_at(param(EMITTER, PARTICLE_COUNT), time);
  pool.gravity = float_at(param(EMITTER, GRAVITY), time);
  pool.distribution = float_at(param(EXPLOSION, DISTRIBUTION), time);
  pool.width = float_at(param(EXPLOSION, WIDTH), time);
  pool.height = float_at(param(EXPLOSION, HEIGHT), time);
  pool.depth = float_at(param(EXPLOSION, DEPTH), time);
  pool.lifetime = int_at(param(PARTICLE, LIFETIME), time);
  pool.lifetimeRandom = int_at(param(PARTICLE, LIFETIME_RANDOM), time);
  pool.velocity = float_at(param(PARTICLE, VELOCITY), time);
  pool.velocityRandom = float_at(param(PARTICLE, VELOCITY_RANDOM), time);
  pool.scale = float_at(param(PARTICLE, PARTICLE_SCALE), time);
  // The parameter itself is passed, not its value at this time, because each particle evaluates it
  // at its own age.
  pool.colourSource = static_cast<const ColorParameterC*>(param(MATERIAL, COLOR));
  // Lifetimes and ages follow the time base the effect plays with.
  const double rate = time_base ? time_base->to_ticks(1.0, 1.0) : 0.0;
  // The pool divides ages by this rate, so a zero, negative, infinite or NaN result is replaced by
  // 2048.
  pool.ticksPerSecond = rate > 0.0 && std::isfinite(rate) ? rate : 2048.0;
}

void ParticleSystemEffectC::draw(int32_t time, DeviceSetC* devices, ImageImportableC* image) {
  DeviceC* device = devices ? devices->find_by_class(CLASS_UID_OPENGL_DEVICE) : nullptr;
  if (!device || !device->query_interface(CLASS_KIND_GFX_VIEWPORT)) return;
  if (image) {
    image->bind_texture(static_cast<GfxDeviceC*>(device), BIND_TEXTURE_LINEAR | BIND_TEXTURE_CLAMP);
    glEnable(GL_TEXTURE_2D);
  } else {
    // Switched off explicitly, since texturing may still be enabled from an earlier draw.
    glDisable(GL_TEXTURE_2D);
  }
  const int32_t src = int_at(param(MATERIAL, SRC_BLEND), time);
  const int32_t dst = int_at(param(MATERIAL, DST_BLEND), time);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GLenum(src), GLenum(dst));
  // Quads are drawn in slot order, unsorted by depth. With depth writes off they cannot hide one
  // another, while the depth test still lets nearer geometry already drawn cover them.
  glDepthMask(GL_FALSE);
  pool_->Draw();
  // glClear leaves the depth buffer alone while this mask is off, so writing has to be back on
  // before the next clear.
  glDepthMask(GL_TRUE);
}

// Uses the same uid and name constants as get_class_uid and get_class_name, so descriptor and
// objects cannot disagree.
ParticleSystemDescC::ParticleSystemDescC()
    : ClassDescT({.type = CLASS_TYPE_EFFECT, .uid = PARTICLE_SYSTEM_UID, .kind = CLASS_KIND_EFFECT,
                  .name = PARTICLE_SYSTEM_NAME, .description = "Particle System Effect",
                  .help_path = "res://ParticleSystemHelp.html", .required_device_count = 1}) {}
