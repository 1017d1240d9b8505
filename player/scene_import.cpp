/*
 * Wraps a nested scene as an importable and passes loading, saving, copying, initialisation and
 * timing on to it. Each instance holds a scene object of its own, either new or a snapshot, and
 * releases it on destruction. File references are found by walking the scene's layers, effects,
 * groups and parameters afresh on each query, with nothing cached. A flag tells whoever renders
 * the scene that a drawing of it is already under way.
 */
#include "player/scene_import.hpp"

#include <cstdio>

#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "sdk/anim_controller.hpp"
#include "sdk/anim_key.hpp"
#include "sdk/chunk.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/param_group.hpp"
#include "sdk/time_base.hpp"

namespace {

constexpr char kClassName[] = "Scene";

}  // namespace

SceneImportC::SceneImportC() : scene_(new DemoSceneC) {}

// The original must be a scene importable, since the cast is unchecked. The destructor releases
// the snapshot just as it would a new scene.
SceneImportC::SceneImportC(EditObjectC* original) : ImportableC(original) {
  auto* source = static_cast<SceneImportC*>(original);
  scene_ = static_cast<DemoSceneC*>(source->scene_->snapshot());
}

SceneImportC::~SceneImportC() { DataObjectC::release(scene_); }

DataObjectC* SceneImportC::create() const { return new SceneImportC; }

EditObjectC* SceneImportC::create_linked(EditObjectC* original) const {
  return new SceneImportC(original);
}

void SceneImportC::copy(const EditObjectC* source) {
  scene_->copy(static_cast<const SceneImportC*>(source)->scene_);
}

void SceneImportC::restore(const EditObjectC* source) {
  scene_->restore(static_cast<const SceneImportC*>(source)->scene_);
}

int32_t SceneImportC::save(ChunkWriterC* writer) {
  writer->begin_chunk(SCENE_IMPORT_CHUNK_SCENE, 1);
  const int32_t status = scene_->save(writer);
  writer->end_chunk();
  return status;
}

int32_t SceneImportC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    // Other chunks are passed over as success, so data without a matching chunk leaves the scene
    // as it was.
    if (reader->get_chunk_id() != SCENE_IMPORT_CHUNK_SCENE || reader->get_chunk_version() != 1)
      return CHUNK_OK;
    return scene_->load(reader, false);
  });
}

const char* SceneImportC::get_file_name() const { return scene_->get_name(); }

bool SceneImportC::create_empty(ImportInterfaceC*) {
  scene_->set_name("Scene");
  return true;
}

bool SceneImportC::has_file_refs() const { return true; }

void SceneImportC::initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) {
  scene_->init_effects(reason, devices, time_base);
}

// The fixed depth-first order gives counting and indexed lookup the same numbering. Null entries
// at any level are skipped and take no index.
template <class Visit>
void SceneImportC::for_each_file_ref(Visit&& visit) const {
  for (uint32_t l = 0; l < scene_->get_layer_count(); ++l) {
    const EffectLayerC* layer = scene_->get_layer(l);
    if (!layer) continue;
    for (uint32_t e = 0; e < layer->get_effect_count(); ++e) {
      const LayerEffectC* effect = layer->get_effect(e);
      if (!effect) continue;
      for (int32_t g = 0; g < effect->get_group_count(); ++g) {
        const ParamGroupC* group = effect->get_group(g);
        if (!group) continue;
        for (int32_t p = 0; p < group->get_param_count(); ++p) {
          const ParameterC* parameter = group->get_param(p);
          if (!parameter || parameter->get_type() != PARAM_FILE) continue;
          const auto* file_parameter = static_cast<const FileParameterC*>(parameter);
          const AnimControllerC* controller = file_parameter->get_controller();
          // An animated parameter whose controller holds no file keys contributes nothing; its
          // static file is not consulted.
          if ((file_parameter->get_flags() & PARAM_ANIMATED) && controller) {
            for (int32_t k = 0; k < controller->get_key_count(); ++k) {
              const AnimKeyC* key = controller->get_key(k);
              if (!key || !key->is_file_key()) continue;
              FileHandleC* file = static_cast<const FileRefKeyC*>(key)->get_file();
              // Returning leaves the whole walk, not just the loop over the keys.
              if (file && !visit(file)) return;
            }
          } else if (FileHandleC* file = file_parameter->get_file(0)) {
            if (!visit(file)) return;
          }
        }
      }
    }
  }
}

int32_t SceneImportC::get_file_ref_count() const {
  int32_t count = 0;
  for_each_file_ref([&](FileHandleC*) {
    ++count;
    return true;
  });
  return count;
}

// Walks from the start for each index, so fetching all references one by one takes quadratic time.
// For index 2 the first two files compare as 0 and 1 and the third ends the walk. A negative index
// or one past the end matches nothing and gives null.
FileHandleC* SceneImportC::get_file_ref(int32_t index) const {
  FileHandleC* found = nullptr;
  int32_t position = 0;
  for_each_file_ref([&](FileHandleC* file) {
    if (position++ != index) return true;
    found = file;
    return false;
  });
  return found;
}

ClassKindC SceneImportC::get_class_kind() const { return CLASS_KIND_IMPORTABLE; }

ClassUidC SceneImportC::get_class_uid() const { return CLASS_UID_SCENE_IMPORT; }

const char* SceneImportC::get_class_name() const { return kClassName; }

const char* SceneImportC::get_info() {
  // The next call on any scene importable overwrites this text, so a caller that needs it longer
  // must copy it.
  static char info[256];
  std::snprintf(info, sizeof info, "%d x %d, %d layers", scene_->get_width(),
                scene_->get_height(), int(scene_->get_layer_count()));
  return info;
}

void SceneImportC::eval(int32_t, DeviceSetC*, TimeBaseC*) {}

int32_t SceneImportC::get_duration(TimeBaseC*) { return scene_->get_end_time(); }

float SceneImportC::get_start_frame(TimeBaseC*) { return 0.0f; }

float SceneImportC::get_end_frame(TimeBaseC* time_base) {
  return scene_end_frame(scene_->get_end_time(), time_base);
}

ClassUidC SceneImportC::get_default_effect_uid() const { return CLASS_UID_SCENE_EFFECT; }

bool SceneImportC::equals(const ImportableC*) const { return false; }

// The mark is a flag, not a counter. A caller that was refused must not call `end_drawing`, since
// that would clear the mark of the drawing still in progress.
bool SceneImportC::begin_drawing() {
  if (drawing_) return false;
  drawing_ = true;
  return true;
}

void SceneImportC::end_drawing() { drawing_ = false; }

SceneImportC* scene_import_of(const FileHandleC* file) {
  ImportableC* importable = file ? file->get_importable() : nullptr;
  // A null importable and one of another class both come out of the cast as null.
  return dynamic_cast<SceneImportC*>(importable);
}

float scene_end_frame(int32_t end_time, const TimeBaseC* time_base) {
  if (!time_base) return 0.0f;
  // The product wraps as 32-bit arithmetic does; the division truncates toward zero.
  const auto product = int32_t(uint32_t(end_time) * uint32_t(time_base->get_value_c()));
  return float(product / 256);
}
