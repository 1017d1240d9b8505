/*
 * Implements the HOX player effect's parameter groups, their storage in documents and the link
 * between the chosen scene and the parameters it publishes. A notification for "Scene" runs from
 * the attributes group to take_scene(), which looks up the HOX scene at that time, refreshes the
 * camera choices and refills the scene-parameter list; get_group() then offers that list after the
 * two fixed groups. After a load the stored list stands in for the scene's until the first
 * notification. Linked copies own no groups, parameters or list: restore() lends them the source's
 * pointers, and their destructors release nothing.
 */
#include "plugins/hox/hox_player_effect.hpp"

#include "engine/render/OstiOGLRenderer.hpp"
#include "engine/scene/CameraNode.hpp"
#include "plugins/hox/hox_classes.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/hox/hox_shared.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"

namespace {

constexpr uint32_t VERSION = 1;
// The ids of a group's chunks overlap with the effect's below, but they do not clash: a group is
// written inside the effect's TRANSFORM_CHUNK or ATTRIBUTES_CHUNK and read back from there.
constexpr uint32_t GROUP_BASE_CHUNK = 0x1000;

constexpr uint32_t EFFECT_BASE_CHUNK = 0x1000;
constexpr uint32_t LAST_TIME_CHUNK = 0x1500;
constexpr uint32_t TRANSFORM_CHUNK = 0x2000;
constexpr uint32_t ATTRIBUTES_CHUNK = 0x3000;
constexpr uint32_t SCENE_PARAMS_CHUNK = 0x4000;

// The chunk of each parameter, by its place in the group.
constexpr uint32_t TRANSFORM_PARAM_CHUNKS[HoxParamGroupC::PARAM_COUNT] = {0x2000, 0x3000, 0x4000,
                                                                         0x5000};
// The places are SIZE, CAMERA, SCENE and OVERRIDE_STATE, so "Scene" is stored under 0x7000. The
// ids need not ascend, because load() searches for them; changing one would make stored values
// unreadable.
constexpr uint32_t ATTRIBUTES_PARAM_CHUNKS[HoxParamGroupC::PARAM_COUNT] = {0x2000, 0x4000, 0x7000,
                                                                          0x5000};

// Until a scene gives "Camera" its cameras' count.
constexpr int32_t CAMERA_MAX_WITHOUT_SCENE = 65536;

// Running out of chunks is the normal end of a nested list, so CHUNK_END counts as success too.
bool is_status_ok(int32_t status) { return status == CHUNK_OK || status == CHUNK_END; }

}  // namespace

// ---- the two fixed groups ----

HoxParamGroupC::HoxParamGroupC(LayerEffectC* parent, const char* name, int32_t user_data,
                               const uint32_t (&chunk_ids)[PARAM_COUNT])
    : ParamGroupC(parent, user_data), chunk_ids_(chunk_ids) {
  set_name(name);
}

// Leaves the parameters null until restore() lends them. chunk_ids_ is a reference, so the array
// passed in has to outlive the group; the two tables above last as long as the program.
HoxParamGroupC::HoxParamGroupC(EditObjectC* original, const uint32_t (&chunk_ids)[PARAM_COUNT])
    : ParamGroupC(original), chunk_ids_(chunk_ids) {}

HoxParamGroupC::~HoxParamGroupC() {
  // A linked copy's parameters belong to the group it was restored from, and releasing them here
  // would take them from their owner.
  if (get_original()) return;
  for (ParameterC* param : params_) DataObjectC::release(param);
}

void HoxParamGroupC::copy(const EditObjectC* source) {
  ParamGroupC::copy(source);
  const auto* other = static_cast<const HoxParamGroupC*>(source);
  // Values go from parameter to parameter and each group keeps its own objects; a place that is
  // empty on either side is skipped.
  for (int32_t i = 0; i < PARAM_COUNT; ++i)
    if (params_[i] && other->params_[i]) params_[i]->copy(other->params_[i]);
}

void HoxParamGroupC::restore(const EditObjectC* source) {
  ParamGroupC::restore(source);
  const auto* other = static_cast<const HoxParamGroupC*>(source);
  // Pointers are borrowed and nothing held before is released, so this suits a linked copy; a
  // group owning its parameters would lose track of them.
  for (int32_t i = 0; i < PARAM_COUNT; ++i) params_[i] = other->params_[i];
}

int32_t HoxParamGroupC::save(ChunkWriterC* writer) {
  writer->begin_chunk(GROUP_BASE_CHUNK, VERSION);
  ParamGroupC::save(writer);
  writer->end_chunk();
  // Each parameter gets its own chunk, so a reader can find it by id whatever the order, and a
  // missing one leaves the parameter as it was.
  for (int32_t i = 0; i < PARAM_COUNT; ++i) {
    if (!params_[i]) continue;
    writer->begin_chunk(chunk_ids_[i], VERSION);
    params_[i]->save(writer);
    writer->end_chunk();
  }
  return writer->get_status();
}

int32_t HoxParamGroupC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    // Returning CHUNK_OK without reading passes over a chunk of another version, and the loop goes
    // on with the next.
    if (reader->get_chunk_version() != VERSION) return CHUNK_OK;
    const uint32_t id = reader->get_chunk_id();
    if (id == GROUP_BASE_CHUNK) return ParamGroupC::load(reader);
    // The place in the id table is the place in params_: in "Attributes", id 0x4000 matches i = 1
    // and loads "Camera".
    for (int32_t i = 0; i < PARAM_COUNT; ++i)
      if (id == chunk_ids_[i]) return params_[i] ? params_[i]->load(reader) : CHUNK_OK;
    return CHUNK_OK;
  });
}

int32_t HoxParamGroupC::get_param_count() const { return PARAM_COUNT; }

ParameterC* HoxParamGroupC::get_param(int32_t index) const {
  return index >= 0 && index < PARAM_COUNT ? params_[index] : nullptr;
}

HoxTransformGroupC::HoxTransformGroupC(LayerEffectC* parent)
    : HoxParamGroupC(parent, "Transform", HoxPlayerEffectC::TRANSFORM_GROUP, TRANSFORM_PARAM_CHUNKS) {
  const Vec2C zero(0, 0);
  // The enum value is both the place in params_ and the number handed to create(), so the two have
  // to stay in step.
  params_[POSITION] = Vec2ParameterC::create(this, "Position", zero, POSITION,
                                             PARAM_STYLE_POSITION, true, zero, zero, 0.1f);
  params_[SCALE] = Vec2ParameterC::create(this, "Scale", Vec2C(1, 1), SCALE, PARAM_STYLE_SCALE,
                                          true, zero, zero, 0.01f);
  params_[TIME_SHIFT] =
      FloatParameterC::create(this, "Time Shift", 0.0f, TIME_SHIFT, 1, true, 0, 0, 0.01f);
  params_[TIME_SCALE] =
      FloatParameterC::create(this, "Time Scale", 1.0f, TIME_SCALE, 1, true, 0, 0, 0.01f);
}

HoxTransformGroupC::HoxTransformGroupC(EditObjectC* original)
    : HoxParamGroupC(original, TRANSFORM_PARAM_CHUNKS) {}

DataObjectC* HoxTransformGroupC::create() const { return new HoxTransformGroupC; }

EditObjectC* HoxTransformGroupC::create_linked(EditObjectC* original) const {
  return new HoxTransformGroupC(original);
}

HoxAttributesGroupC::HoxAttributesGroupC(LayerEffectC* parent)
    : HoxParamGroupC(parent, "Attributes", HoxPlayerEffectC::ATTRIBUTES_GROUP, ATTRIBUTES_PARAM_CHUNKS) {
  const Vec2C zero(0, 0);
  // The default is the same 320 x 200 that the effect's constructor gives its renderer.
  params_[SIZE] =
      Vec2ParameterC::create(this, "Size", Vec2C(320, 200), SIZE, 1, true, zero, zero, 1.0f);
  // The upper limit is provisional: take_scene() replaces it with the scene's camera count and
  // adds the labels.
  params_[CAMERA] = IntParameterC::create(this, "Camera", 0, CAMERA, 2, true, 0,
                                          CAMERA_MAX_WITHOUT_SCENE, 1);
  params_[SCENE] = FileParameterC::create(this, "Scene", CLASS_KIND_IMPORTABLE,
                                          CLASS_UID_HOX_SCENE, SCENE, 8, false);
  auto* override_state = IntParameterC::create(this, "Override State", 0, OVERRIDE_STATE, 2,
                                               true, 0, 1, 1);
  override_state->add_label(0, "No");
  override_state->add_label(1, "Yes");
  params_[OVERRIDE_STATE] = override_state;
}

HoxAttributesGroupC::HoxAttributesGroupC(EditObjectC* original)
    : HoxParamGroupC(original, ATTRIBUTES_PARAM_CHUNKS) {}

DataObjectC* HoxAttributesGroupC::create() const { return new HoxAttributesGroupC; }

EditObjectC* HoxAttributesGroupC::create_linked(EditObjectC* original) const {
  return new HoxAttributesGroupC(original);
}

FileParameterC* HoxAttributesGroupC::scene() const {
  return static_cast<FileParameterC*>(params_[SCENE]);
}

int32_t HoxAttributesGroupC::notify_parent(int32_t param_id, int32_t time) {
  // Only "Scene" changes which cameras and published parameters exist, so the other parameters
  // skip that work.
  if (param_id != SCENE) {
    ParamGroupC::notify_parent(param_id, time);
    return 0;
  }
  // Only the effect makes groups of this class, and makes itself their parent.
  if (auto* effect = static_cast<HoxPlayerEffectC*>(get_parent())) effect->take_scene(time);
  // The base is told after the effect has taken the scene, so whoever reacts to it finds the new
  // camera labels and list in place.
  ParamGroupC::notify_parent(param_id, time);
  return 1;
}

// ---- the effect ----

HoxPlayerEffectC::HoxPlayerEffectC()
    : transform_group_(new HoxTransformGroupC(this)),
      attributes_group_(new HoxAttributesGroupC(this)),
      renderer_(new OstiOGLRenderer(320, 200)),
      scene_params_(new SceneParamGroupListC) {}

// Groups, list and renderer stay null. restore() supplies the groups and the list but not the
// renderer, which is why the methods here test these pointers before use.
HoxPlayerEffectC::HoxPlayerEffectC(EditObjectC* original) : LayerEffectC(original) {}

HoxPlayerEffectC::~HoxPlayerEffectC() {
  if (get_original()) return;
  DataObjectC::release(transform_group_);
  DataObjectC::release(attributes_group_);
  DataObjectC::release(scene_params_);
  delete renderer_;
}

DataObjectC* HoxPlayerEffectC::create() const { return new HoxPlayerEffectC; }

EditObjectC* HoxPlayerEffectC::create_linked(EditObjectC* original) const {
  return new HoxPlayerEffectC(original);
}

void HoxPlayerEffectC::copy(const EditObjectC* source) {
  LayerEffectC::copy(source);
  const auto* other = static_cast<const HoxPlayerEffectC*>(source);
  // The groups and the list are copied by value into this effect's own objects; a side that lacks
  // one is skipped.
  if (transform_group_ && other->transform_group_) transform_group_->copy(other->transform_group_);
  if (attributes_group_ && other->attributes_group_)
    attributes_group_->copy(other->attributes_group_);
  if (scene_params_ && other->scene_params_) scene_params_->copy(other->scene_params_);
}

void HoxPlayerEffectC::restore(const EditObjectC* source) {
  LayerEffectC::restore(source);
  const auto* other = static_cast<const HoxPlayerEffectC*>(source);
  // From here on both effects work on the same groups and list, and the source has to outlive this
  // use of them.
  transform_group_ = other->transform_group_;
  attributes_group_ = other->attributes_group_;
  scene_params_ = other->scene_params_;
}

int32_t HoxPlayerEffectC::save(ChunkWriterC* writer) {
  writer->begin_chunk(EFFECT_BASE_CHUNK, VERSION);
  LayerEffectC::save(writer);
  writer->end_chunk();
  writer->begin_chunk(LAST_TIME_CHUNK, VERSION);
  write_fields(writer, last_time_);
  writer->end_chunk();
  int32_t status = writer->get_status();
  writer->begin_chunk(TRANSFORM_CHUNK, VERSION);
  // The chunk is opened and closed even without a group, so the document keeps the same sequence
  // of chunks.
  if (transform_group_) transform_group_->save(writer);
  writer->end_chunk();
  writer->begin_chunk(ATTRIBUTES_CHUNK, VERSION);
  if (attributes_group_) status = attributes_group_->save(writer);
  writer->end_chunk();
  writer->begin_chunk(SCENE_PARAMS_CHUNK, VERSION);
  // A list that cannot be written is no success of the whole save.
  const int32_t list_status = scene_params_ ? scene_params_->save(writer) : CHUNK_OK;
  writer->end_chunk();
  return list_status != CHUNK_OK ? list_status : status;
}

int32_t HoxPlayerEffectC::load(ChunkReaderC* reader) {
  const int32_t status = read_chunks(reader, [&]() -> int32_t {
    if (reader->get_chunk_version() != VERSION) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case EFFECT_BASE_CHUNK:
        return LayerEffectC::load(reader);
      case LAST_TIME_CHUNK:
        return read_fields(reader, &last_time_);
      case TRANSFORM_CHUNK:
        return transform_group_ ? transform_group_->load(reader) : CHUNK_OK;
      case ATTRIBUTES_CHUNK:
        return attributes_group_ ? attributes_group_->load(reader) : CHUNK_OK;
      case SCENE_PARAMS_CHUNK:
        if (!scene_params_) return CHUNK_OK;
        // Any other failure of the list is reported as CHUNK_IO_ERROR, which stops the load
        // instead of accepting half a list.
        return is_status_ok(scene_params_->load(reader)) ? CHUNK_OK : CHUNK_IO_ERROR;
      default:
        return CHUNK_OK;
    }
  });
  // On failure the two members below keep their values, so a list read only in part is not taken
  // for the document's.
  if (status != CHUNK_OK) return status;
  // Together these make the next take_scene() treat its scene as new, yet keep the stored list
  // instead of publishing over it.
  current_scene_ = nullptr;
  params_from_document_ = true;
  return CHUNK_OK;
}

int32_t HoxPlayerEffectC::get_group_count() const {
  // Despite being const, this can refill or empty the list through take_scene(), so it has to come
  // before the groups are counted. With a scene that published three groups the result is 2 + 3 =
  // 5.
  if (attributes_group_) attributes_group_->notify_parent(HoxAttributesGroupC::SCENE, last_time_);
  const bool has_scene = current_scene_ || params_from_document_;
  return FIXED_GROUPS + (has_scene && scene_params_ ? scene_params_->get_group_count() : 0);
}

ParamGroupC* HoxPlayerEffectC::get_group(int32_t index) const {
  if (index == TRANSFORM_GROUP) return transform_group_;
  if (index == ATTRIBUTES_GROUP) return attributes_group_;
  // The list's groups start at index 2, which maps to its group 0. This method does not look for a
  // changed scene itself, so callers ask for get_group_count() first; a negative index ends here
  // with null.
  if (index < FIXED_GROUPS || !scene_params_ || !(current_scene_ || params_from_document_))
    return nullptr;
  SceneParamGroupC* group = scene_params_->get_group(index - FIXED_GROUPS);
  // A group handed out reports to this effect (the effect is not changed by it: the group
  // keeps a pointer through which its parameters reach the effect).
  if (group) group->set_parent(const_cast<HoxPlayerEffectC*>(this));
  return group;
}

ClassUidC HoxPlayerEffectC::get_class_uid() const { return CLASS_UID_HOX_PLAYER; }

const char* HoxPlayerEffectC::get_class_name() const { return HOX_PLAYER_NAME; }

void HoxPlayerEffectC::set_default_file(int32_t time, FileHandleC* file) {
  if (attributes_group_) set_default_file_of(attributes_group_->scene(), time, file);
}

ParameterC* HoxPlayerEffectC::get_default_param(int32_t role) {
  if (!transform_group_) return nullptr;
  if (role == DEFAULT_PARAM_POSITION) return transform_group_->get_param(HoxTransformGroupC::POSITION);
  if (role == DEFAULT_PARAM_SCALE) return transform_group_->get_param(HoxTransformGroupC::SCALE);
  return nullptr;
}

bool HoxPlayerEffectC::hit_test(const Vec2C& point) {
  // Relies on corner[0] holding the smaller x and y; with the corners swapped no point would
  // match.
  return point.x >= bbox_.corner[0].x && point.x <= bbox_.corner[1].x &&
         point.y >= bbox_.corner[0].y && point.y <= bbox_.corner[1].y;
}

void HoxPlayerEffectC::initialize(int32_t, DeviceSetC*, TimeBaseC* time_base) {
  // Taken whether or not the OpenGL entry points load, because publish_scene() hands this time
  // base to the scene's objects.
  hox_take_time_base(time_base);
  // The capability result is the renderer's own; the layer's initialisation returns nothing.
  if (hox_init_gl_extensions() && renderer_) renderer_->DetectCapabilities();
}

Box2C HoxPlayerEffectC::get_bbox() { return bbox_; }

Transform2C& HoxPlayerEffectC::get_transform() { return transform_; }

HoxSceneImportC* HoxPlayerEffectC::scene_at(int32_t time) const {
  // Each step may find nothing, and then null is passed on, so a missing group, parameter, file or
  // importable all end as "no scene".
  FileParameterC* scene = attributes_group_ ? attributes_group_->scene() : nullptr;
  FileHandleC* file = scene ? scene->get_file(time) : nullptr;
  ImportableC* importable = file ? file->get_importable() : nullptr;
  // File keys are not filtered: only a HOX scene is one.
  if (!importable || !(importable->get_class_uid() == CLASS_UID_HOX_SCENE)) return nullptr;
  return static_cast<HoxSceneImportC*>(importable);
}

void HoxPlayerEffectC::publish_scene(HoxSceneImportC* scene) {
  if (!scene_params_) return;
  // Emptied first, or the groups of the previous scene would stay beside the new ones. The caller
  // makes sure that scene is not null.
  scene_params_->clear();
  PlayerContext record(PlayerContext::Publish);
  record.timeBase = &hox_time_base();
  record.sceneParams = scene_params_;
  {
    // The record is the current player context only within this block, and it lives on the stack,
    // so nothing may keep a pointer to it.
    PlayerContextScope scope(record);
    hox_publish_params_pass(scene->get_scene_root(), &record);
  }
  // Runs once the pass is over, when the list is complete.
  scene_params_->update_hidden_flags();
}

void HoxPlayerEffectC::take_scene(int32_t time) {
  HoxSceneImportC* scene = scene_at(time);
  // The document's list counts as no scene: the first scene taken after a load is new.
  const bool same = !params_from_document_ && scene == current_scene_;
  if (!same && scene) {
    auto* camera =
        static_cast<IntParameterC*>(attributes_group_->get_param(HoxAttributesGroupC::CAMERA));
    // The camera's labels and range follow from the choice of scene, so they are recorded with the
    // undo recorder of "Scene"; the camera's previous recorder is put back below.
    UndoC* previous = camera->begin_undo(attributes_group_->scene()->get_undo());
    camera->clear_labels();
    // A camera without a node gets no label but keeps its number, so the labels still match the
    // scene's indices.
    const int32_t count = scene->get_camera_count();
    for (int32_t i = 0; i < count; ++i)
      if (CameraNode* node = scene->get_camera(i))
        camera->add_label(i, node->GetName() ? node->GetName() : "");
    // The count itself is the maximum, one past the last camera, as stored documents have it.
    camera->set_min_max(0, count);
    camera->set_undo(previous);
    // The document's list is the one the scene published when the document was written.
    if (!params_from_document_) publish_scene(scene);
  } else if (!same && scene_params_) {
    // No scene is chosen any more, so its parameters go, and a list that came from the document
    // goes with them.
    scene_params_->clear();
  }
  // Updated last, because the comparison above needs the previous scene and the publishing step
  // the old flag. The pointer is not owned: the destructor does not release it.
  current_scene_ = scene;
  params_from_document_ = false;
}

PluginClass::ClassDescC* get_hox_player_desc() {
  // The uid and name are the constants that get_class_uid() and get_class_name() return, so the
  // descriptor and its instances agree.
  return PluginClass::class_desc<HoxPlayerEffectC>(
      {.type = CLASS_TYPE_EFFECT, .uid = CLASS_UID_HOX_PLAYER, .kind = CLASS_KIND_EFFECT,
       .name = HOX_PLAYER_NAME, .description = "KVR HOX Player Effect",
       .help_path = "int://HoxPlayer.html", .required_device_count = 1});
}

std::vector<PluginClass::ClassDescC*> hox_classes() {
  return {get_hox_scene_desc(), get_hox_player_desc()};
}
