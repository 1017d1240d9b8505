/*
 * Turns the parameters at one frame time into a list of transformed quads and draws them with
 * immediate-mode OpenGL. `render` evaluates the render, border and blur groups first, asks the
 * blur group for each copy, and stores the resulting corners in `quads_` and their extent in
 * `bbox_`. Those members outlive the call: `hit_test`, `get_bbox` and `get_transform` answer from
 * the last `render`. The effect owns its five groups, whereas a linked copy only borrows the
 * pointers it gets in `restore`. Saving and loading walk the groups by index, so that index is
 * part of the file format.
 */
#include "plugins/image/ext_image_effect.hpp"

#include <GL/gl.h>

#include <cfloat>

#include "plugins/image/ext_image_blur_group.hpp"
#include "plugins/image/ext_image_border_group.hpp"
#include "plugins/image/ext_image_render_group.hpp"
#include "sdk/chunk.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"

namespace {

constexpr uint32_t EFFECT_CHUNK = 0x1000;
constexpr uint32_t GROUP_CHUNK = 0x2000;  // + the group's index
constexpr uint32_t CHUNK_VERSION = 1;

// Degrees to radians as the transform has always turned them.
constexpr float DEGREES_TO_RADIANS = 0.0174533f;

// The directions in which the border grows each corner.
const Vec2C kBorderDirections[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

// The importable behind a file parameter at `time`, and the file's own time then.
ImportableC* importable_at(FileParameterC* parameter, int32_t time, int32_t* file_time) {
  // Both results start empty, so a missing parameter yields no importable and a file time of 0.
  FileHandleC* file = nullptr;
  int32_t local = 0;
  if (parameter) parameter->get_value(time, &file, &local);
  if (file_time) *file_time = local;
  return file ? file->get_importable() : nullptr;
}

// Keys of the file parameters are not filtered: a key may hold any importable, so its kind
// decides how it is used.
ImageImportableC* as_image(ImportableC* importable) {
  return importable && importable->get_class_kind() == CLASS_KIND_IMAGE
             ? static_cast<ImageImportableC*>(importable)
             : nullptr;
}

ImageMapImportableC* as_image_map(ImportableC* importable) {
  return importable && importable->get_class_kind() == CLASS_KIND_IMAGE_MAP
             ? static_cast<ImageMapImportableC*>(importable)
             : nullptr;
}

Transform2C translation(const Vec2C& t) {
  Transform2C m;
  m.set_translation(t);
  return m;
}

}  // namespace

// ---- the "Attributes" group ----

DataObjectC* ExtendedImageAttributesGroupC::create() const {
  return new ExtendedImageAttributesGroupC;
}

EditObjectC* ExtendedImageAttributesGroupC::create_linked(EditObjectC* original) const {
  return new ExtendedImageAttributesGroupC(original);
}

// Old keys and labels refer to regions of the previous map, so the selection is emptied before the
// new map is read. The order matters: keys go first, then the constant value becomes -1, then the
// labels are rebuilt.
int32_t ExtendedImageAttributesGroupC::notify_parent(int32_t param_id, int32_t time) {
  int32_t result = 0;
  auto* selection = static_cast<IntParameterC*>(find_param(SELECTION));
  if (param_id == IMAGE_MAPS && selection) {
    selection->clear_flags(PARAM_ANIMATED | 0x001);
    if (AnimControllerC* controller = selection->get_controller()) {
      // Removing key 0 moves the others down, so the loop takes index 0 until none is left.
      while (controller->get_key_count() > 0) {
        AnimKeyC* key = controller->get_key(0);
        controller->remove_key(0);
        // A recorder that was told of the removal owns the key; else nobody does.
        if (!controller->get_undo()) DataObjectC::release(key);
      }
    }
    const int32_t whole = -1;
    selection->set_value(0, &whole);
    selection->clear_labels();
    selection->add_label(-1, "whole image");
    auto* maps = static_cast<FileParameterC*>(find_param(IMAGE_MAPS));
    if (ImageMapImportableC* map = as_image_map(importable_at(maps, time, nullptr))) {
      const int32_t count = map->get_map_count();
      // The range includes -1 for the whole image: a map with 3 regions gives -1 to 2, with labels
      // 0 to 2 added beside "whole image".
      selection->set_min_max(-1, count - 1);
      for (int32_t i = 0; i < count; ++i) selection->add_label(i, map->get_map_name(i));
    }
    result = 1;
  }
  BasicParamGroupC::notify_parent(param_id, time);
  return result;
}

// ---- the effect ----

ExtendedImageEffectC::ExtendedImageEffectC() {
  transform_group_ = BasicParamGroupC::create(this, "Transform", 0);
  BasicParamGroupC* t = transform_group_;
  const Vec2C zero(0, 0);
  t->add_param(Vec2ParameterC::create(t, "Position", zero, POSITION, PARAM_STYLE_POSITION, true,
                                      zero, zero, 0.1f));
  t->add_param(
      Vec2ParameterC::create(t, "Pivot", zero, PIVOT, PARAM_STYLE_PIVOT, true, zero, zero, 0.1f));
  t->add_param(FloatParameterC::create(t, "Rotation", 0.0f, ROTATION, PARAM_STYLE_ANGLE, true, 0,
                                       0, 1.0f));
  t->add_param(Vec2ParameterC::create(t, "Scale", Vec2C(1, 1), SCALE, PARAM_STYLE_SCALE, true,
                                      zero, zero, 0.01f));
  const char* const shifts[4] = {"UL Shift", "UR Shift", "BR Shift", "BL Shift"};
  // Ids 4 to 7 are handed out in the order of the names, which is the enum's order; `render` reads
  // them by id and puts them in corner order itself.
  for (int32_t i = 0; i < 4; ++i)
    t->add_param(Vec2ParameterC::create(t, shifts[i], zero, UL_SHIFT + i, 1, true, zero, zero, 1));

  using A = ExtendedImageAttributesGroupC;
  attributes_group_ = new A(this, "Attributes", 1);
  A* a = attributes_group_;
  a->add_param(
      ColorParameterC::create(a, "Fill Color", RgbaC(1, 1, 1, 1), A::FILL_COLOR, 16, true));
  a->add_param(FileParameterC::create(a, "Image Source", CLASS_KIND_IMAGE, CLASS_UID_NULL,
                                      A::IMAGE_SOURCE, 8, true));
  a->add_param(FileParameterC::create(a, "Image Maps", CLASS_KIND_IMAGE_MAP, CLASS_UID_NULL,
                                      A::IMAGE_MAPS, 8, true));
  // The range is just -1 until an image map is chosen; `notify_parent` then widens it to the map's
  // regions.
  auto* selection = IntParameterC::create(a, "Selection", -1, A::SELECTION, 2, true, -1, -1, 1);
  selection->add_label(-1, "whole image");
  a->add_param(selection);
  auto* filter = IntParameterC::create(a, "Filter mode", 1, A::FILTER_MODE, 2, true, -1, -1, 1);
  filter->add_label(0, "Nearest");
  filter->add_label(1, "Bilinear");
  a->add_param(filter);

  render_group_ = ExtendedImageRenderGroupC::create(this, 0);
  border_group_ = ExtendedImageBorderGroupC::create(this, 0);
  blur_group_ = ExtendedImageBlurGroupC::create(this, 0);
}

ExtendedImageEffectC::ExtendedImageEffectC(EditObjectC* original) : LayerEffectC(original) {}

ExtendedImageEffectC::~ExtendedImageEffectC() {
  // A linked copy shares its original's groups after `restore`, so releasing them here would
  // release them a second time when the original goes.
  if (get_original()) return;
  for (int32_t i = 0; i < get_group_count(); ++i) DataObjectC::release(get_group(i));
}

DataObjectC* ExtendedImageEffectC::create() const { return new ExtendedImageEffectC; }

EditObjectC* ExtendedImageEffectC::create_linked(EditObjectC* original) const {
  return new ExtendedImageEffectC(original);
}

// Copies the contents group by group, so both effects keep groups of their own. The cast is
// unchecked: `source` must be an effect of this class.
void ExtendedImageEffectC::copy(const EditObjectC* source) {
  LayerEffectC::copy(source);
  const auto* other = static_cast<const ExtendedImageEffectC*>(source);
  for (int32_t i = 0; i < get_group_count(); ++i) {
    ParamGroupC* mine = get_group(i);
    ParamGroupC* theirs = other->get_group(i);
    if (mine && theirs) mine->copy(theirs);
  }
}

// Takes over the pointers rather than the contents, so both objects then refer to the same groups.
// The quads, the box and the transform are not carried over; the next `render` builds them.
void ExtendedImageEffectC::restore(const EditObjectC* source) {
  LayerEffectC::restore(source);
  const auto* other = static_cast<const ExtendedImageEffectC*>(source);
  transform_group_ = other->transform_group_;
  attributes_group_ = other->attributes_group_;
  render_group_ = other->render_group_;
  border_group_ = other->border_group_;
  blur_group_ = other->blur_group_;
}

int32_t ExtendedImageEffectC::save(ChunkWriterC* writer) {
  writer->begin_chunk(EFFECT_CHUNK, CHUNK_VERSION);
  LayerEffectC::save(writer);
  writer->end_chunk();
  int32_t status = writer->get_status();
  for (int32_t i = 0; i < get_group_count(); ++i) {
    // Group 0 gets chunk 0x2000 and group 4 gets 0x6000. A missing group still writes an empty
    // chunk.
    writer->begin_chunk(GROUP_CHUNK + uint32_t(i) * 0x1000, CHUNK_VERSION);
    if (ParamGroupC* group = get_group(i)) status = group->save(writer);
    writer->end_chunk();
  }
  return status;
}

int32_t ExtendedImageEffectC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&] {
    const uint32_t id = reader->get_chunk_id();
    if (reader->get_chunk_version() != CHUNK_VERSION) return CHUNK_OK;
    if (id == EFFECT_CHUNK) return LayerEffectC::load(reader);
    // Ids below the first group or between two group ids are skipped; without the first test the
    // unsigned subtraction below would wrap around.
    if (id < GROUP_CHUNK || id % 0x1000 != 0) return CHUNK_OK;
    // Inverts the numbering of `save`: 0x4000 gives index 2, the render group. An index past the
    // last group finds null and is skipped as well.
    ParamGroupC* group = get_group(int32_t((id - GROUP_CHUNK) / 0x1000));
    return group ? group->load(reader) : CHUNK_OK;
  });
}

// Must agree with the enum and the switch in `get_group`, since copying, saving and releasing all
// loop up to this count.
int32_t ExtendedImageEffectC::get_group_count() const { return 5; }

ParamGroupC* ExtendedImageEffectC::get_group(int32_t index) const {
  switch (index) {
    case TRANSFORM_GROUP:
      return transform_group_;
    case ATTRIBUTES_GROUP:
      return attributes_group_;
    case RENDER_GROUP:
      return render_group_;
    case BORDER_GROUP:
      return border_group_;
    case BLUR_GROUP:
      return blur_group_;
    default:
      return nullptr;
  }
}

ClassUidC ExtendedImageEffectC::get_class_uid() const { return CLASS_UID_EXTENDED_IMAGE; }

const char* ExtendedImageEffectC::get_class_name() const { return EXTENDED_IMAGE_NAME; }

ParameterC* ExtendedImageEffectC::param(int32_t group, int32_t id) const {
  const ParamGroupC* g = get_group(group);
  return g ? g->get_param(id) : nullptr;
}

FileParameterC* ExtendedImageEffectC::file_param(int32_t id) const {
  return static_cast<FileParameterC*>(param(ATTRIBUTES_GROUP, id));
}

void ExtendedImageEffectC::set_default_file(int32_t time, FileHandleC* file) {
  if (ParameterC* source = file_param(ExtendedImageAttributesGroupC::IMAGE_SOURCE))
    set_default_file_of(source, time, file);
}

ParameterC* ExtendedImageEffectC::get_default_param(int32_t role) {
  switch (role) {
    case DEFAULT_PARAM_POSITION:
      return param(TRANSFORM_GROUP, POSITION);
    case DEFAULT_PARAM_ROTATION:
      return param(TRANSFORM_GROUP, ROTATION);
    case DEFAULT_PARAM_SCALE:
      return param(TRANSFORM_GROUP, SCALE);
    case DEFAULT_PARAM_PIVOT:
      return param(TRANSFORM_GROUP, PIVOT);
    default:
      return nullptr;
  }
}

// Casts a ray from the point towards larger x and flips `inside` at each edge it crosses. The
// first stored quad is the drawn copy with the highest index, and its corners 4 to 7 equal the
// image's when there is no border. For a square from -25 to 25 and the point (0, 0), only the
// right edge at x = 25 counts, so the result is true.
bool ExtendedImageEffectC::hit_test(const Vec2C& point) {
  if (quads_.empty()) return false;
  const Vec2C* c = quads_.front().corner;
  static constexpr int32_t kEdges[4][2] = {{4, 7}, {5, 4}, {6, 5}, {7, 6}};
  bool inside = false;
  for (const auto& edge : kEdges) {
    const Vec2C& a = c[edge[0]];
    const Vec2C& b = c[edge[1]];
    // Each edge includes its lower end but not its upper one, so a corner shared by two edges is
    // not counted twice. Horizontal edges never pass, which keeps the division below from having a
    // zero divisor.
    if ((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y)) {
      const float x = (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x;
      if (x > point.x) inside = !inside;
    }
  }
  return inside;
}

void ExtendedImageEffectC::initialize(int32_t, DeviceSetC*, TimeBaseC*) {}

void ExtendedImageEffectC::render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) {
  // A linked copy has no groups before `restore`; leaving here keeps the quads and the box as they
  // were.
  if (!transform_group_ || !attributes_group_ || !render_group_ || !border_group_ || !blur_group_)
    return;
  render_group_->eval(time);
  border_group_->eval(time);
  blur_group_->eval(time);

  // Half the width and height: a 200 x 100 image gives 100 and 50. The quad is centred on the
  // origin, so with a zero pivot the image turns about its centre.
  float hw = 25.0f, hh = 25.0f;
  int32_t file_time = 0;
  ImageImportableC* image = as_image(
      importable_at(file_param(ExtendedImageAttributesGroupC::IMAGE_SOURCE), time, &file_time));
  if (image) {
    // The image is evaluated at the file's own time, not the layer's, and before its size is read.
    image->eval(file_time, devices, time_base);
    hw = image->get_width() * 0.5f;
    hh = image->get_height() * 0.5f;
  }
  const Vec2C base[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};

  quads_.clear();
  RgbaC fill(0, 0, 0, 1);
  using A = ExtendedImageAttributesGroupC;
  static_cast<ColorParameterC*>(param(ATTRIBUTES_GROUP, A::FILL_COLOR))->get_value(time, &fill);
  static_cast<IntParameterC*>(param(ATTRIBUTES_GROUP, A::SELECTION))->get_value(time, &selection_);
  static_cast<IntParameterC*>(param(ATTRIBUTES_GROUP, A::FILTER_MODE))
      ->get_value(time, &filter_mode_);

  // Seeding by frame time makes a frame repeat the same random trail each time it is rendered. It
  // has to come before the loop, because `get_copy` draws from that sequence.
  blur_group_->seed_random(uint32_t(time));
  const int32_t count = blur_group_->get_copy_count();
  // The box's maximum starts at the smallest positive float, not at -FLT_MAX: documents were
  // made with boxes that always reach the origin.
  Vec2C lo(FLT_MAX, FLT_MAX), hi(FLT_MIN, FLT_MIN);
  const auto vec2_at = [&](int32_t id, int32_t t) {
    Vec2C v;
    static_cast<Vec2ParameterC*>(param(TRANSFORM_GROUP, id))->get_value(t, &v);
    return v;
  };
  // Goes from the highest index down, so copy 0 is drawn last. The direction also decides which
  // random numbers each copy receives, so turning it round would change existing trails.
  for (int32_t j = count - 1; j >= 0; --j) {
    Transform2C copy_transform;
    copy_transform.set_identity();
    ImageQuadC quad;
    quad.color = fill;
    int32_t copy_time = time;
    // `get_copy` may shift `copy_time`, and the transform parameters below are sampled at that
    // shifted time; this is how a trail follows earlier positions. A copy that is not drawn adds
    // nothing to the box.
    if (!blur_group_->get_copy(j, copy_transform, quad.color, copy_time)) continue;

    float rotation = 0.0f;
    static_cast<FloatParameterC*>(param(TRANSFORM_GROUP, ROTATION))
        ->get_value(copy_time, &rotation);
    Transform2C rotate, scale;
    rotate.set_rotation(rotation * DEGREES_TO_RADIANS);
    scale.set_scale(vec2_at(SCALE, copy_time));
    // Points are multiplied from the left, so the leftmost factor acts first: pivot, rotation,
    // scale, position. With pivot (10, 0), no rotation, scale 2 and position (100, 0), the corner
    // (-25, -25) goes to (-15, -25), then (-30, -50), then (70, -50). Since scaling follows
    // rotation, unequal scales skew a turned image.
    transform_ = translation(vec2_at(PIVOT, copy_time)) * rotate * scale *
                 translation(vec2_at(POSITION, copy_time));
    // The copy's own transform acts first and stays out of `transform_`, which ends up holding the
    // value of the last copy that was drawn.
    const Transform2C m = copy_transform * transform_;

    const Vec2C shift[4] = {vec2_at(BL_SHIFT, copy_time), vec2_at(BR_SHIFT, copy_time),
                            vec2_at(UR_SHIFT, copy_time), vec2_at(UL_SHIFT, copy_time)};
    const bool border = border_group_->is_enabled();
    const float size = float(border_group_->get_size());
    // The border grows before the transform, so its size is scaled and turned with the image:
    // corner (-25, -25) with size 2 and no shifts becomes (-27, -27). The image's corner shifts
    // move the border too, while the border's shifts leave the image alone.
    for (int32_t k = 0; k < 4; ++k) {
      quad.corner[k] = (base[k] + shift[k]) * m;
      quad.corner[4 + k] =
          border
              ? (base[k] + border_group_->get_shift(k) + shift[k] + kBorderDirections[k] * size) * m
              : quad.corner[k];
    }
    // All eight corners count, so the box encloses the border as well as the image.
    for (const Vec2C& v : quad.corner) {
      if (v.x < lo.x) lo.x = v.x;
      if (v.y < lo.y) lo.y = v.y;
      if (v.x > hi.x) hi.x = v.x;
      if (v.y > hi.y) hi.y = v.y;
    }
    quads_.push_back(quad);
  }
  bbox_ = Box2C(lo, hi);

  DeviceC* found = devices ? devices->find_by_class(CLASS_UID_OPENGL_DEVICE) : nullptr;
  // The quads and the box are complete by now, so `hit_test` and `get_bbox` also work after a
  // render without an OpenGL device.
  if (!found || found->get_class_kind() != CLASS_KIND_GFX_DEVICE) return;
  auto* device = static_cast<GfxDeviceC*>(found);
  DeviceC* viewport = device->query_interface(CLASS_KIND_GFX_VIEWPORT);
  if (!viewport) return;
  // With nothing to draw the box is still at its start, which makes no projection.
  if (!quads_.empty())
    static_cast<GfxViewportC*>(viewport)->set_ortho(bbox_, lo.x, hi.x, hi.y, lo.y, -1, 1);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  // The borders of all copies are drawn before any image, so no border covers the image of another
  // copy. They share one colour, without the copies' alpha.
  if (border_group_->is_enabled() && !quads_.empty()) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    // Borders and images lie in the same plane, so borders must leave no depth values that a depth
    // test could reject the images against.
    glDepthMask(GL_FALSE);
    const RgbaC& c = border_group_->get_color();
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    glBegin(GL_QUADS);
    glColor4fv(colour);
    for (const ImageQuadC& quad : quads_)
      for (int32_t k = 4; k < 8; ++k) glVertex2f(quad.corner[k].x, quad.corner[k].y);
    glEnd();
  }

  // Comes after the border pass so that these states govern the image quads and not the border. It
  // also runs when there are no quads.
  render_group_->clear_buffers();
  render_group_->apply_states();
  if (quads_.empty()) return;

  Vec2C uv[4];
  texture_coords(time, image, uv);
  draw(device, image, uv);
}

// Starts from the whole texture and replaces it only when there are both a map with the selected
// region and an image, whose size is needed to turn pixels into fractions. In a 200 x 100 image
// the region corner (50, 25) becomes (0.25, 0.25). It relies on the `selection_` that `render` has
// just read.
void ExtendedImageEffectC::texture_coords(int32_t time, const ImageImportableC* image,
                                          Vec2C* uv) const {
  static const Vec2C kWhole[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t k = 0; k < 4; ++k) uv[k] = kWhole[k];
  ImageMapImportableC* map = as_image_map(
      importable_at(file_param(ExtendedImageAttributesGroupC::IMAGE_MAPS), time, nullptr));
  // Stored selections are not clamped: only a region the map has is used.
  if (!map || !image || selection_ < 0 || selection_ >= int32_t(map->get_map_count())) return;
  uint16_t rect[8] = {};
  map->get_map_rect(uint16_t(selection_), rect);
  const float width = image->get_width();
  const float height = image->get_height();
  for (int32_t k = 0; k < 4; ++k)
    uv[k] = Vec2C(float(rect[2 * k]) / width, float(rect[2 * k + 1]) / height);
}

// Draws the quads in stored order, each in its own colour and all with the same four texture
// coordinates. Without an image texturing is off, so the plain colour shows and the coordinates
// have no effect.
void ExtendedImageEffectC::draw(GfxDeviceC* device, ImageImportableC* image, const Vec2C* uv) {
  if (image) {
    glEnable(GL_TEXTURE_2D);
    // A filter mode of 0 means nearest; every other value, including -1, counts as linear.
    image->bind_texture(device, filter_mode_ != 0 ? BIND_TEXTURE_CLAMP | BIND_TEXTURE_LINEAR
                                                 : BIND_TEXTURE_CLAMP | BIND_TEXTURE_NEAREST);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glBegin(GL_QUADS);
  for (const ImageQuadC& quad : quads_) {
    const GLfloat colour[4] = {quad.color.r, quad.color.g, quad.color.b, quad.color.a};
    glColor4fv(colour);
    for (int32_t k = 0; k < 4; ++k) {
      // The coordinate must precede its vertex, because `glVertex2f` takes the texture coordinate
      // current at that moment.
      glTexCoord2f(uv[k].x, uv[k].y);
      glVertex2f(quad.corner[k].x, quad.corner[k].y);
    }
  }
  glEnd();
  // Switched off again so that texturing does not carry over into whatever is drawn next.
  glDisable(GL_TEXTURE_2D);
}

Box2C ExtendedImageEffectC::get_bbox() { return bbox_; }

// Hands out the member itself, so a caller can change it, but the next `render` that draws a copy
// overwrites it.
Transform2C& ExtendedImageEffectC::get_transform() { return transform_; }
