/*
 * Draws a nested scene into a scaled and moved rectangle of the host scene. Values flow from two
 * parameter groups through typed accessors into the render step, which places the quad and then
 * switches the device's viewport and layout so that the nested layers land inside it. The
 * transform, corners and box stored on the way are what hit tests and box queries use later, so
 * they reflect the last rendered time. Linked copies share the groups of their original, and only
 * the original releases them.
 */
#include "player/scene_effect.hpp"

#include <cmath>

#include "player/demo_host.hpp"
#include "player/demo_scene.hpp"
#include "player/scene_import.hpp"
#include "sdk/chunk.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"

namespace {

constexpr char kClassName[] = "Scene Effect";
// Half the side of the square an effect without a scene covers.
constexpr float kEmptyHalfExtent = 25.0f;

}  // namespace

SceneEffectC::SceneEffectC() {
  transform_group_ = BasicParamGroupC::create(this, "Transform", 0);
  const Vec2C zero(0.0f, 0.0f);
  transform_group_->add_param(Vec2ParameterC::create(transform_group_, "Position", zero,
                                                     SCENE_EFFECT_POSITION, PARAM_STYLE_POSITION,
                                                     true, zero, zero, 0.1f));
  transform_group_->add_param(Vec2ParameterC::create(transform_group_, "Scale",
                                                     Vec2C(1.0f, 1.0f), SCENE_EFFECT_SCALE,
                                                     PARAM_STYLE_SCALE, true, zero, zero, 0.01f));
  attributes_group_ = BasicParamGroupC::create(this, "Attributes", 1);
  // Ids are unique only within a group: this one and "Position" are both 0, so a lookup has to go
  // to the right group.
  attributes_group_->add_param(FileParameterC::create(attributes_group_, "Scene",
                                                      CLASS_KIND_NULL, CLASS_UID_SCENE_IMPORT,
                                                      SCENE_EFFECT_SCENE, 8, true));
  auto* clear = IntParameterC::create(attributes_group_, "Clear Layout", 1,
                                      SCENE_EFFECT_CLEAR_LAYOUT, 2, true, 0, 1, 1);
  // Rendering clears only for exactly 1, which is also its fallback when the parameter is missing.
  clear->add_label(0, "Off");
  clear->add_label(1, "On");
  attributes_group_->add_param(clear);
}

SceneEffectC::SceneEffectC(EditObjectC* original) : LayerEffectC(original) {}

SceneEffectC::~SceneEffectC() {
  // A linked copy only borrows the groups; releasing them here would take them from the original.
  if (get_original()) return;
  DataObjectC::release(transform_group_);
  DataObjectC::release(attributes_group_);
}

DataObjectC* SceneEffectC::create() const { return new SceneEffectC; }

EditObjectC* SceneEffectC::create_linked(EditObjectC* original) const {
  return new SceneEffectC(original);
}

// Copies group by group into the groups this effect already has, whereas `restore` takes over the
// source's pointers. The unchecked cast requires the source to be a scene effect.
void SceneEffectC::copy(const EditObjectC* source) {
  LayerEffectC::copy(source);
  for (int32_t i = 0; i < get_group_count(); ++i) {
    ParamGroupC* group = get_group(i);
    const ParamGroupC* other = static_cast<const SceneEffectC*>(source)->get_group(i);
    if (group && other) group->copy(other);
  }
}

void SceneEffectC::restore(const EditObjectC* source) {
  LayerEffectC::restore(source);
  const auto* other = static_cast<const SceneEffectC*>(source);
  transform_group_ = other->transform_group_;
  attributes_group_ = other->attributes_group_;
}

int32_t SceneEffectC::save(ChunkWriterC* writer) {
  writer->begin_chunk(SCENE_EFFECT_CHUNK_BASE, 1);
  LayerEffectC::save(writer);
  writer->end_chunk();
  writer->begin_chunk(SCENE_EFFECT_CHUNK_TRANSFORM, 1);
  // The chunk is written even without a group, so the sequence of three chunks stays the same.
  if (transform_group_) transform_group_->save(writer);
  writer->end_chunk();
  writer->begin_chunk(SCENE_EFFECT_CHUNK_ATTRIBUTES, 1);
  const int32_t status = attributes_group_ ? attributes_group_->save(writer) : CHUNK_OK;
  writer->end_chunk();
  return status;
}

int32_t SceneEffectC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    // A chunk of another version, like one with an unknown id, counts as success and is not read,
    // so the values it would have set stay as they were.
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case SCENE_EFFECT_CHUNK_BASE:
        return LayerEffectC::load(reader);
      case SCENE_EFFECT_CHUNK_TRANSFORM:
        return transform_group_ ? transform_group_->load(reader) : CHUNK_OK;
      case SCENE_EFFECT_CHUNK_ATTRIBUTES:
        return attributes_group_ ? attributes_group_->load(reader) : CHUNK_OK;
      default:
        return CHUNK_OK;
    }
  });
}

int32_t SceneEffectC::get_group_count() const { return 2; }

ParamGroupC* SceneEffectC::get_group(int32_t index) const {
  return index == 0 ? transform_group_ : index == 1 ? attributes_group_ : nullptr;
}

ClassUidC SceneEffectC::get_class_uid() const { return CLASS_UID_SCENE_EFFECT; }

const char* SceneEffectC::get_class_name() const { return kClassName; }

void SceneEffectC::set_default_file(int32_t time, FileHandleC* file) {
  set_default_file_of(scene_file(), time, file);
}

ParameterC* SceneEffectC::get_default_param(int32_t role) {
  if (role == DEFAULT_PARAM_POSITION) return position();
  if (role == DEFAULT_PARAM_SCALE) return scale();
  return nullptr;
}

// The cast is unchecked here and in the accessors below, so each return type must match what the
// constructor created under that id.
Vec2ParameterC* SceneEffectC::position() const {
  auto* p = transform_group_ ? transform_group_->find_param(SCENE_EFFECT_POSITION) : nullptr;
  return static_cast<Vec2ParameterC*>(p);
}

Vec2ParameterC* SceneEffectC::scale() const {
  auto* p = transform_group_ ? transform_group_->find_param(SCENE_EFFECT_SCALE) : nullptr;
  return static_cast<Vec2ParameterC*>(p);
}

FileParameterC* SceneEffectC::scene_file() const {
  auto* p = attributes_group_ ? attributes_group_->find_param(SCENE_EFFECT_SCENE) : nullptr;
  return static_cast<FileParameterC*>(p);
}

IntParameterC* SceneEffectC::clear_layout() const {
  auto* p =
      attributes_group_ ? attributes_group_->find_param(SCENE_EFFECT_CLEAR_LAYOUT) : nullptr;
  return static_cast<IntParameterC*>(p);
}

// Counts the edges crossed to the right of the point; an odd count means inside. For a square from
// (-25, -25) to (25, 25) and the point (0, 0), the left edge crosses at -25 and is ignored, the
// right edge crosses at 25 and flips the result to true, and the horizontal edges are skipped.
bool SceneEffectC::hit_test(const Vec2C& point) {
  bool inside = false;
  for (int32_t i = 0, j = 3; i < 4; j = i++) {
    const Vec2C& a = corners_[i];
    const Vec2C& b = corners_[j];
    // The range is half open, so a corner level with the point belongs to only one of the two
    // edges rising or falling through it. Horizontal edges never pass, which keeps the divisor
    // below from being zero.
    if (!((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y))) continue;
    const float x = a.x + (b.x - a.x) * (point.y - a.y) / (b.y - a.y);
    if (x > point.x) inside = !inside;
  }
  return inside;
}

void SceneEffectC::initialize(int32_t, DeviceSetC*, TimeBaseC*) {}

void SceneEffectC::place(const Vec2C& position, const Vec2C& scale, float hw, float hh) {
  Transform2C scaling, translation;
  scaling.set_scale(scale);
  translation.set_translation(position);
  // Scaling comes first, so the position is not scaled itself. With position (100, 50), scale 0.5
  // and half extents 320 and 240, the corner (-320, -240) becomes (-160, -120) and then (-60,
  // -70).
  transform_ = scaling * translation;
  const Vec2C quad[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (int32_t i = 0; i < 4; ++i) corners_[i] = quad[i] * transform_;
  Vec2C& lo = bbox_.corner[0];
  Vec2C& hi = bbox_.corner[1];
  // Starting from a real corner keeps the origin out of the box unless the quad covers it.
  // Comparing all corners keeps `lo` below `hi` even when a negative scale mirrors the quad.
  lo = hi = corners_[0];
  for (int32_t i = 1; i < 4; ++i) {
    const Vec2C& c = corners_[i];
    if (c.x < lo.x) lo.x = c.x;
    if (c.x > hi.x) hi.x = c.x;
    if (c.y < lo.y) lo.y = c.y;
    if (c.y > hi.y) hi.y = c.y;
  }
}

void SceneEffectC::render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) {
  Vec2C p(0.0f, 0.0f), s(1.0f, 1.0f);
  int32_t clear = 1;
  FileHandleC* file = nullptr;
  int32_t file_time = 0;
  if (position()) position()->get_value(time, &p);
  if (scale()) scale()->get_value(time, &s);
  if (clear_layout()) clear_layout()->get_value(time, &clear);
  if (scene_file()) scene_file()->get_value(time, &file, &file_time);

  SceneImportC* import = scene_import_of(file);
  DemoSceneC* scene = import ? import->get_scene() : nullptr;
  // Placement comes before every early return, so hit tests and the bounding box stay current even
  // when nothing can be drawn. Without a scene the quad is 50 by 50 before scaling.
  if (scene)
    place(p, s, float(scene->get_width()) * 0.5f, float(scene->get_height()) * 0.5f);
  else
    place(p, s, kEmptyHalfExtent, kEmptyHalfExtent);
  if (!scene || !devices) return;

  auto* device = static_cast<GfxDeviceC*>(devices->find_by_super_class(CLASS_KIND_GFX_DEVICE));
  auto* viewport = device ? static_cast<GfxViewportC*>(
                                device->query_interface(CLASS_KIND_GFX_VIEWPORT))
                          : nullptr;
  if (!viewport) return;

  // A box or scene without extent (or one so small the factors overflow) maps nothing.
  const float width = float(scene->get_width()), height = float(scene->get_height());
  const Vec2C& lo = bbox_.corner[0];
  const float kx = width / std::fabs(bbox_.corner[1].x - lo.x);
  const float ky = height / std::fabs(bbox_.corner[1].y - lo.y);
  if (!(width > 0.0f && height > 0.0f && std::isfinite(kx) && std::isfinite(ky))) return;
  // Claimed only after the other early returns, because each success must be paired with
  // `end_drawing`. A return between the two would leave the mark set, and the scene would be
  // refused from then on.
  if (!import->begin_drawing()) return;

  const Box2C kept_viewport = viewport->get_viewport();
  const Box2C kept_layout = viewport->get_layout();
  // Converts a host box to nested scene coordinates by subtracting the low corner and stretching.
  // For a 640 by 480 scene in a box from (-60, -70) to (260, 170), both factors are 2 and the host
  // point (0, 0) becomes (120, 140).
  auto nested = [&](const Box2C& box) {
    return Box2C(Vec2C((box.corner[0].x - lo.x) * kx, (box.corner[0].y - lo.y) * ky),
                 Vec2C((box.corner[1].x - lo.x) * kx, (box.corner[1].y - lo.y) * ky));
  };
  const Box2C whole(Vec2C(0.0f, 0.0f), Vec2C(width, height));
  // The viewport is limited to the nested scene's extent, while the layout is passed on untrimmed.
  viewport->set_viewport(whole.trim(nested(kept_viewport).normalize()));
  viewport->set_layout(nested(kept_layout));

  // The fill has to follow the viewport switch and precede the layers, which it would otherwise
  // paint over.
  if (clear == 1) {
    if (auto* guidi = static_cast<GfxGuidiC*>(device->query_interface(CLASS_KIND_GFX_GUIDI))) {
      guidi->begin_draw();
      guidi->draw_layout(*scene->get_layout_color());
      guidi->end_draw();
    }
  }
  render_scene(scene, file_time, devices, time_base);

  // Whatever the host draws next depends on its own viewport and layout, so both are put back.
  viewport->set_viewport(kept_viewport);
  viewport->set_layout(kept_layout);
  import->end_drawing();
}

Box2C SceneEffectC::get_bbox() { return bbox_; }

Transform2C& SceneEffectC::get_transform() { return transform_; }
