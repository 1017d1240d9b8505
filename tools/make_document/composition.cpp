/*
 * Builds a composition in memory and writes it as one document file. The constructor fills the
 * class registry, from which importers and effects are then created by class id. Images and scenes
 * are first written to a temporary folder and read back by their importers; layers and effects are
 * set up on the timeline, and write puts out the imports, the scene and the device in that order.
 * Errors do not stop the work: fail prints a message and clears ok_, after which write refuses to
 * make a file. Callers may therefore pass on the null results of failed steps where a method
 * accepts them.
 */
#include "tools/make_document/composition.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "platform/fs.hpp"
#include "plugins/hox/hox_classes.hpp"
#include "plugins/hox/hox_player_effect.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "player/chunk_writer.hpp"
#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "player/import_list.hpp"
#include "plugins/image/ext_image_effect.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/anim_controller.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/chunk_values.hpp"
#include "sdk/device.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/importable.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/plugin_api.hpp"
#include "sdk/timeline.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace {

// Top-level chunks of a document.
constexpr uint32_t CHUNK_IMPORT = 0x1000;
constexpr uint32_t CHUNK_SCENE = 0x2000;
constexpr uint32_t CHUNK_DEVICE = 0x5000;
constexpr uint32_t DOCUMENT_CHUNK_VERSION = 1;
// An import entry with its flags and parent folder; the files here sit in no folder.
constexpr uint32_t IMPORT_VERSION_FOLDERS = 0x10001;
constexpr uint32_t IMPORT_FILE_FLAGS = 0;
constexpr uint32_t IMPORT_NO_PARENT = 0xFFFFFFFF;

// The head shared by import entries and the device: both halves of the class id, then the class
// name.
void write_uid_and_name(ChunkWriterC* writer, const ClassUidC& uid, const char* name) {
  write_fields(writer, uid.get_first(), uid.get_second());
  writer->write_name(name);
}

// Runs `body` with `folder` as the working directory, so that imported files keep plain names.
template <class Body>
bool in_folder(const std::filesystem::path& folder, Body&& body) {
  // The working directory belongs to the whole process, so no other thread may rely on relative
  // paths while body runs.
  std::error_code error;
  const std::filesystem::path previous = std::filesystem::current_path(error);
  // If the folder cannot be entered, body is not run at all.
  if (error || ::chdir(folder.c_str()) != 0) return false;
  const bool done = body();
  // The way back comes first in the condition: with done on the left, a failed body would leave
  // the process in the folder.
  return ::chdir(previous.c_str()) == 0 && done;
}

}  // namespace

// Time in documents counts 2048 ticks a second, rounded to the nearest: a bar of 2.5 s is 5120
// ticks and 172.5 s are 353,280.
int32_t ticks(double seconds) { return int32_t(std::lround(seconds * 2048.0)); }

// Classes must be registered before anything is imported or added, because both create their
// objects through the registry. The end time is set here as well, since add_layer reads it.
CompositionC::CompositionC(double seconds) {
  registry_.add_class(get_png_image_desc());
  registry_.add_class(get_jpg_image_desc());
  for (PluginClass::ClassDescC* desc : hox_classes()) registry_.add_class(desc);
  registry_.add_class(get_ext_image_effect_desc());
  scene_ = new DemoSceneC;
  scene_->set_end_time(ticks(seconds));
  imports_ = new ImportListC;
  // The process id keeps the folders of tools running at the same time apart.
  work_folder_ = std::filesystem::temp_directory_path() /
                 ("make_document." + std::to_string(::getpid()));
  std::error_code error;
  std::filesystem::create_directories(work_folder_, error);
  if (error) fail("cannot make the folder " + work_folder_.string());
}

CompositionC::~CompositionC() {
  // Layers not yet handed to the scene are the composition's own.
  for (EffectLayerC* layer : layers_) DataObjectC::release(layer);
  // Layers already handed over by write are no longer in layers_ and are left to the scene.
  DataObjectC::release(scene_);
  DataObjectC::release(imports_);
  std::error_code error;
  // The form with an error code is used so that a failed removal does not throw from the
  // destructor.
  std::filesystem::remove_all(work_folder_, error);
}

// Adds the classes of a plugin library to the registry. The interface version is compared before
// any class is asked for, so a library that does not match registers nothing.
void CompositionC::bind_library(const std::string& path) {
  auto library = std::make_unique<PluginDllC>();
  if (!library->load(path)) return fail("cannot load the library " + path);
  if (library->get_api_version() != PLUGIN_API_VERSION)
    return fail("the library " + path + " has another interface version");
  for (int32_t i = 0; i < library->get_classdesc_count(); ++i)
    if (PluginClass::ClassDescC* desc = library->get_classdesc(i)) registry_.add_class(desc);
  // The registered descriptors come from the library, so it has to stay loaded while the
  // composition uses them.
  libraries_.push_back(std::move(library));
}

// Shared path of all imports: create the importer, let write make the file in the work folder,
// have the importer read it by its plain name, and add it to the list. Any failure is reported and
// gives null.
template <class Write>
FileHandleC* CompositionC::import(const ClassUidC& importer, const char* name, Write&& write) {
  // Scenes find their files by name: a second file of one name would take the first's place.
  if (imports_->find_file_by_name(name)) {
    fail(std::string("a file named ") + name + " is in the composition already");
    return nullptr;
  }
  // The cast is unchecked, so the id must belong to an importer class.
  auto* importable = static_cast<ImportableC*>(registry_.create(importer));
  if (!importable) {
    fail(std::string("no importer class for ") + name);
    return nullptr;
  }
  const bool imported =
      in_folder(work_folder_, [&] { return write(name) && importable->import_file(name, this); });
  if (!imported) {
    // Not yet in the list, so it has no other owner and must be released here.
    importable->release();
    fail(std::string("cannot import ") + name);
    return nullptr;
  }
  // The list has taken the new file, so its index is the count less one; the first file gets 0.
  FileHandleC* handle = imports_->add_file(importable, IMPORT_NO_PARENT);
  // Stored references to a file are its index in the document's import entries.
  handle->set_tag(int32_t(imports_->get_file_count()) - 1);
  return handle;
}

FileHandleC* CompositionC::add_image(const ClassUidC& importer, const char* name,
                                     const std::vector<uint8_t>& bytes) {
  // The importers read files rather than memory, hence the detour over the disk.
  return import(importer, name, [&](const char* file) {
    return plat::write_whole_file(file, bytes.data(), bytes.size());
  });
}

// The node tree takes the same way as an image: it is saved to a file and read back by the scene
// importer, so a name in use is refused here too.
FileHandleC* CompositionC::add_scene(const char* name, Node* root) {
  return import(CLASS_UID_HOX_SCENE, name,
                [&](const char* file) { return default_scene::save(root, file); });
}

// Looks a file up by name, then by kind and class id. CLASS_KIND_NULL and CLASS_UID_NULL match
// anything; otherwise each given filter has to match. A missing file gives null without an error,
// so callers can probe.
FileHandleC* CompositionC::find_file(const char* name, const ClassKindC& kind,
                                     const ClassUidC& uid) {
  FileHandleC* handle = name ? imports_->find_file_by_name(name) : nullptr;
  ImportableC* importable = handle ? handle->get_importable() : nullptr;
  if (!importable) return nullptr;
  if (!(kind == CLASS_KIND_NULL) && !(importable->get_class_kind() == kind)) return nullptr;
  if (!(uid == CLASS_UID_NULL) && !(importable->get_class_uid() == uid)) return nullptr;
  return handle;
}

// The two keys make the layer span the whole composition. It stays in layers_, owned by the
// composition, until write hands it to the scene.
EffectLayerC* CompositionC::add_layer(const char* name) {
  auto* layer = new EffectLayerC;
  layer->set_name(name);
  layer->get_timeline()->add_key(0);
  layer->get_timeline()->add_key(scene_->get_end_time());
  layers_.push_back(layer);
  return layer;
}

// Creates an effect that runs from start to end, both in seconds, and puts it in the layer. Given
// the drawing order noted below, an effect added later is drawn after the earlier ones.
LayerEffectC* CompositionC::add_effect(EffectLayerC* layer, const ClassUidC& uid, double start,
                                       double end) {
  auto* effect = static_cast<LayerEffectC*>(registry_.create(uid));
  if (!effect) {
    // The text is 8 + 1 + 8 hex digits and colon plus the terminator, 18 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "%08x:%08x", unsigned(uid.get_first()),
                  unsigned(uid.get_second()));
    fail(std::string("no effect class ") + name);
    return nullptr;
  }
  TimelineC* timeline = effect->get_timeline();
  timeline->set_offset(ticks(start));
  timeline->add_key(ticks(start));
  timeline->add_key(ticks(end));
  // The player draws a layer's effects from the last index down, and a new effect takes
  // index 0.
  layer->add_effect(effect);
  return effect;
}

LayerEffectC* CompositionC::add_scene_player(EffectLayerC* layer, FileHandleC* file,
                                             double start, double end) {
  LayerEffectC* player = add_effect(layer, CLASS_UID_HOX_PLAYER, start, end);
  // A null file comes from an import that has already reported its error, so the player is
  // returned without a scene.
  if (!player || !file) return player;
  // Must come before the groups are asked for; find_published depends on what the scene then
  // publishes.
  player->set_default_file(0, file);
  // Asking for the groups lets the effect notice its new scene and publish it.
  player->get_group_count();
  return player;
}

// Finds a parameter by its id, not its position, within one group. A null effect gives null
// quietly, because add_effect has already reported it; a missing group or id is an error.
ParameterC* CompositionC::find_param(LayerEffectC* effect, int32_t group, int32_t id) {
  ParamGroupC* params = effect ? effect->get_group(group) : nullptr;
  for (int32_t i = 0; params && i < params->get_param_count(); ++i) {
    ParameterC* parameter = params->get_param(i);
    if (parameter && parameter->get_id() == id) return parameter;
  }
  if (effect)
    fail(std::string("no parameter ") + std::to_string(id) + " in group " +
         std::to_string(group) + " of " + effect->get_class_name());
  return nullptr;
}

// Finds a parameter by the object's name, which is the group's, and the track's name. The search
// goes on past a group of the right name that lacks the track, and the first full match wins.
ParameterC* CompositionC::find_published(LayerEffectC* effect, const char* object,
                                         const char* track) {
  if (!effect) return nullptr;
  // Groups 0 and 1 are the player's own; the scene's published groups follow.
  for (int32_t g = 2; g < effect->get_group_count(); ++g) {
    ParamGroupC* group = effect->get_group(g);
    if (!group || !group->get_name() || std::strcmp(group->get_name(), object) != 0) continue;
    for (int32_t i = 0; i < group->get_param_count(); ++i) {
      ParameterC* parameter = group->get_param(i);
      if (parameter && parameter->get_name() && std::strcmp(parameter->get_name(), track) == 0)
        return parameter;
    }
  }
  fail(std::string("no published parameter ") + track + " of " + object);
  return nullptr;
}

void CompositionC::clear_keys(ParameterC* parameter) {
  // A parameter without a controller has no keys, and the loop then does nothing.
  AnimControllerC* controller = parameter->get_controller();
  while (controller && controller->get_key_count() > 0)
    controller->remove_key(controller->get_key_count() - 1);
}

void CompositionC::animate(ParameterC* parameter) { parameter->add_flags(PARAM_ANIMATED); }

// Meant to take the result of set_value: a false one becomes an error that names the parameter.
void CompositionC::check(bool done, ParameterC* parameter) {
  if (!done) fail(std::string("the value does not fit the parameter ") + parameter->get_name());
}

void CompositionC::fail(const std::string& message) {
  std::fprintf(stderr, "make_document: %s\n", message.c_str());
  // Nothing in this file sets ok_ back to true, so one failure anywhere is enough to keep the
  // document from being written, while later steps can still report theirs.
  ok_ = false;
}

// The overload follows the argument's type, and the parameter's own type is compared before the
// cast. A mismatch returns false and changes nothing: passing 1 instead of 1.0f to a float
// parameter is refused, not converted.
bool CompositionC::set_value(ParameterC* parameter, int32_t time, int32_t value) {
  if (parameter->get_type() != PARAM_INT) return false;
  static_cast<IntParameterC*>(parameter)->set_value(time, &value);
  return true;
}
bool CompositionC::set_value(ParameterC* parameter, int32_t time, float value) {
  if (parameter->get_type() != PARAM_FLOAT) return false;
  static_cast<FloatParameterC*>(parameter)->set_value(time, &value);
  return true;
}
bool CompositionC::set_value(ParameterC* parameter, int32_t time, const Vec2C& value) {
  if (parameter->get_type() != PARAM_VEC2) return false;
  static_cast<Vec2ParameterC*>(parameter)->set_value(time, &value);
  return true;
}
bool CompositionC::set_value(ParameterC* parameter, int32_t time, const Vec3C& value) {
  if (parameter->get_type() != PARAM_VEC3) return false;
  static_cast<Vec3ParameterC*>(parameter)->set_value(time, &value);
  return true;
}
bool CompositionC::set_value(ParameterC* parameter, int32_t time, const RgbaC& value) {
  if (parameter->get_type() != PARAM_COLOR) return false;
  static_cast<ColorParameterC*>(parameter)->set_value(time, &value);
  return true;
}
// Text goes in as the pointer itself, where the other overloads pass the address of their
// argument.
bool CompositionC::set_value(ParameterC* parameter, int32_t time, const char* value) {
  if (parameter->get_type() != PARAM_TEXT) return false;
  static_cast<TextParameterC*>(parameter)->set_value(time, value);
  return true;
}

// Ties the files a scene's nodes refer to to the handles in this composition, which serves as the
// file list of the pass. It runs from write and not at import, so a scene can also refer to files
// added after it.
void CompositionC::bind_scene_files(ImportableC* importable) {
  Node* root = static_cast<HoxSceneImportC*>(importable)->get_scene_root();
  if (!root) return;
  PlayerContext record(PlayerContext::Publish);
  record.fileList = this;
  // Declared after record, so the scope ends before the context it refers to is destroyed.
  PlayerContextScope scope(record);
  Stream scene;
  scene.Insert(root);
  scene.BindFileHandlesPass(&record);
}

// Hands the layers to the scene and writes the document. Returns true only if no earlier step
// failed and the file was closed without an error.
bool CompositionC::write(const std::string& path, PluginClass::ClassDescC* device_desc) {
  // The scene draws its last layer first.
  for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) scene_->add_layer(*layer);
  // The scene owns the layers from here on. Clearing the list before the check of ok_ keeps the
  // destructor from releasing them a second time, even when nothing is written.
  layers_.clear();
  if (!ok_) return false;

  FileChunkWriterC writer;
  int32_t status = writer.open(path.c_str(), DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  if (status != CHUNK_OK) {
    fail("cannot write " + path);
    return false;
  }
  // The entries must follow the list's order, because the tags set at import are positions in it.
  for (uint32_t i = 0; i < imports_->get_file_count(); ++i) {
    ImportableC* importable = imports_->get_file(int32_t(i))->get_importable();
    // Has to happen before this entry is saved, so that the scene goes out with its file handles
    // bound.
    if (importable->get_class_uid() == CLASS_UID_HOX_SCENE) bind_scene_files(importable);
    writer.begin_chunk(CHUNK_IMPORT, IMPORT_VERSION_FOLDERS);
    write_fields(&writer, IMPORT_FILE_FLAGS, IMPORT_NO_PARENT);
    write_uid_and_name(&writer, importable->get_class_uid(), importable->get_class_name());
    importable->save(&writer);
    writer.end_chunk();
  }
  writer.begin_chunk(CHUNK_SCENE, DOCUMENT_CHUNK_VERSION);
  scene_->save(&writer);
  writer.end_chunk();

  // The device comes straight from the given descriptor, not from the registry. It is needed only
  // while its settings are saved and is released right after.
  auto* device = static_cast<DeviceC*>(device_desc->create());
  writer.begin_chunk(CHUNK_DEVICE, DOCUMENT_CHUNK_VERSION);
  write_uid_and_name(&writer, device_desc->get_class_uid(), device_desc->get_name());
  device->save(&writer);
  writer.end_chunk();
  device->release();

  // The result rests on the status of close, not on that of open.
  status = writer.close();
  if (status != CHUNK_OK) fail("cannot write " + path + " (status " + std::to_string(status) + ")");
  return status == CHUNK_OK;
}
