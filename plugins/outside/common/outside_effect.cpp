/*
 * Keeps an effect's parameter groups and turns its placement parameters into the rectangle that
 * drawing and hit testing share. `place` evaluates position and size at a time and stores the box
 * and the transform; `hit_test`, `get_bbox` and `get_transform` answer from that stored state, so
 * they describe the last time placed. An original owns its groups, while a linked copy holds the
 * same pointers, taken over in `restore`. Saving and loading give each group a chunk numbered by
 * its index, so the order in which groups are added is part of the file format.
 */
#include "plugins/outside/common/outside_effect.hpp"

#include "sdk/chunk.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/time_base.hpp"

namespace {

constexpr double DEFAULT_TICKS_PER_SECOND = 2048.0;

}  // namespace

OutsideEffectC::OutsideEffectC() {
  // Must stay the first group added: `position` and `size` look their parameters up in groups_[0].
  BasicParamGroupC* placement = add_group("Placement");
  // Equal bounds: the placement is not clamped.
  const Vec2C any(0.0f, 0.0f);
  placement->add_param(Vec2ParameterC::create(placement, "Position", Vec2C(0.0f, 0.0f),
                                              POSITION_ID, 0, true, any, any, 1.0f));
  placement->add_param(Vec2ParameterC::create(placement, "Size", Vec2C(640.0f, 480.0f), SIZE_ID,
                                              0, true, any, any, 1.0f));
}

OutsideEffectC::~OutsideEffectC() {
  // A linked copy's groups belong to its original; releasing them here too would release them
  // twice.
  if (get_original()) return;
  for (BasicParamGroupC* group : groups_) DataObjectC::release(group);
}

void OutsideEffectC::copy(const EditObjectC* source) {
  LayerEffectC::copy(source);
  const auto* other = static_cast<const OutsideEffectC*>(source);
  // Values are copied into this effect's own groups, so the two stay independent afterwards.
  for (size_t i = 0; i < groups_.size() && i < other->groups_.size(); ++i)
    groups_[i]->copy(other->groups_[i]);
}

void OutsideEffectC::restore(const EditObjectC* source) {
  LayerEffectC::restore(source);
  // Takes the pointers, not the values: a change made through either effect is seen by both.
  groups_ = static_cast<const OutsideEffectC*>(source)->groups_;
}

int32_t OutsideEffectC::save(ChunkWriterC* writer) {
  writer->begin_chunk(BASE_CHUNK, CHUNK_VERSION);
  LayerEffectC::save(writer);
  writer->end_chunk();
  for (size_t i = 0; i < groups_.size(); ++i) {
    writer->begin_chunk(GROUP_CHUNK + uint32_t(i), CHUNK_VERSION);
    groups_[i]->save(writer);
    writer->end_chunk();
  }
  return writer->get_status();
}

int32_t OutsideEffectC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&] {
    if (reader->get_chunk_version() != CHUNK_VERSION) return CHUNK_OK;
    const uint32_t id = reader->get_chunk_id();
    if (id == BASE_CHUNK) return LayerEffectC::load(reader);
    // The comparison comes first because the ids are unsigned and a smaller one would wrap. With
    // two groups, 0x2001 loads group 1, while 0x2007 finds none and is passed over with CHUNK_OK.
    ParamGroupC* group = id >= GROUP_CHUNK ? get_group(int32_t(id - GROUP_CHUNK)) : nullptr;
    return group ? group->load(reader) : CHUNK_OK;
  });
}

int32_t OutsideEffectC::get_group_count() const { return int32_t(groups_.size()); }

ParamGroupC* OutsideEffectC::get_group(int32_t index) const {
  if (index < 0 || index >= get_group_count()) return nullptr;
  return groups_[size_t(index)];
}

void OutsideEffectC::set_default_file(int32_t, FileHandleC*) {}

ParameterC* OutsideEffectC::get_default_param(int32_t role) {
  return role == DEFAULT_PARAM_POSITION ? position() : nullptr;
}

bool OutsideEffectC::hit_test(const Vec2C& point) {
  // Edges count as inside. The test relies on corner[0] being the lower corner, which `place`
  // ensures by normalizing.
  return point.x >= bbox_.corner[0].x && point.x <= bbox_.corner[1].x &&
         point.y >= bbox_.corner[0].y && point.y <= bbox_.corner[1].y;
}

void OutsideEffectC::initialize(int32_t, DeviceSetC*, TimeBaseC*) {}

Box2C OutsideEffectC::get_bbox() { return bbox_; }

Transform2C& OutsideEffectC::get_transform() { return transform_; }

Vec2ParameterC* OutsideEffectC::position() const {
  return static_cast<Vec2ParameterC*>(groups_[0]->find_param(POSITION_ID));
}

Vec2ParameterC* OutsideEffectC::size() const {
  return static_cast<Vec2ParameterC*>(groups_[0]->find_param(SIZE_ID));
}

BasicParamGroupC* OutsideEffectC::add_group(const char* name) {
  BasicParamGroupC* group = BasicParamGroupC::create(this, name, int32_t(groups_.size()));
  groups_.push_back(group);
  return group;
}

Box2C OutsideEffectC::place(int32_t time) {
  Vec2C corner, extent;
  position()->get_value(time, &corner);
  size()->get_value(time, &extent);
  // A negative size extends the other way: position (100, 50) with size (-40, 30) covers (60, 50)
  // to (100, 80).
  bbox_ = Box2C(corner, corner + extent).normalize();
  transform_.set_translation(bbox_.corner[0]);
  return bbox_;
}

GfxViewportC* OutsideEffectC::find_viewport(DeviceSetC* devices) {
  if (!devices) return nullptr;
  if (DeviceC* viewport = devices->find_by_super_class(CLASS_KIND_GFX_VIEWPORT))
    return static_cast<GfxViewportC*>(viewport);
  DeviceC* device = devices->find_by_super_class(CLASS_KIND_GFX_DEVICE);
  DeviceC* viewport = device ? device->query_interface(CLASS_KIND_GFX_VIEWPORT) : nullptr;
  return static_cast<GfxViewportC*>(viewport);
}

GfxViewportC* OutsideEffectC::begin_layout(DeviceSetC* devices, const Box2C& clip) {
  GfxViewportC* viewport = find_viewport(devices);
  const Box2C box = clip.normalize();
  // Written as a negated "less than" so that a NaN bound is refused along with an empty box.
  if (!viewport || !(box.corner[0].x < box.corner[1].x && box.corner[0].y < box.corner[1].y))
    return nullptr;
  // The box's own extent as its volume: layout units throughout the layout rectangle.
  viewport->set_ortho(box, box.corner[0].x, box.corner[1].x, box.corner[1].y, box.corner[0].y,
                      -1.0f, 1.0f);
  return viewport;
}

double OutsideEffectC::seconds(int32_t time, const TimeBaseC* time_base) {
  // Without a time base, 1024 ticks are 0.5 seconds.
  return time_base ? time_base->from_ticks(time, 1.0) : time / DEFAULT_TICKS_PER_SECOND;
}
