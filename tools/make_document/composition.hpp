#pragma once
// The pieces the default composition is written with: a scene, its imported files and its
// layers of effects, every object made by its class descriptor through a class registry, the
// way the player makes them when it reads the document back. Times are in seconds of the
// scene; a failed step is reported on stderr and remembered (`ok`), so that a script runs on
// and the tool still fails.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/class_registry.hpp"
#include "player/plugin_dll.hpp"
#include "sdk/importable.hpp"
#include "sdk/math2d.hpp"

class DemoSceneC;
class Node;
class EffectLayerC;
class FileHandleC;
class ImportListC;
class LayerEffectC;
class ParameterC;

// The scene's time base: 2048 ticks a second.
int32_t ticks(double seconds);

// The composition is the host of its imports as well: scenes ask it for the document's files
// their objects name.
class CompositionC : public ImportInterfaceC {
 public:
  // A scene `seconds` long, with the image and HOX classes of the program itself registered.
  explicit CompositionC(double seconds);
  CompositionC(const CompositionC&) = delete;
  CompositionC& operator=(const CompositionC&) = delete;
  ~CompositionC() override;

  DemoSceneC* get_scene() const { return scene_; }
  bool ok() const { return ok_; }

  // Loads a built plug-in library and registers its classes.
  void bind_library(const std::string& path);

  // Writes `bytes` as the file `name` and imports it with a new object of class `importer`,
  // which keeps the file's bytes; the file's handle in the import list, null on failure.
  FileHandleC* add_image(const ClassUidC& importer, const char* name,
                         const std::vector<uint8_t>& bytes);
  // Writes `root` as the engine scene file `name` and imports it with a new HOX scene
  // importer, through this host, so that the scene's images find the files imported before;
  // the file's handle in the import list, null on failure.
  FileHandleC* add_scene(const char* name, Node* root);

  // The imported file the import list finds under `name` (its first file of that name and
  // extension, whatever the case) when its importable is of kind `kind` and class `uid`;
  // CLASS_KIND_NULL and CLASS_UID_NULL accept any. Null otherwise: this host imports nothing
  // on request.
  FileHandleC* find_file(const char* name, const ClassKindC& kind, const ClassUidC& uid) override;

  // A layer on for the whole scene. Layers are drawn in the order they are added.
  EffectLayerC* add_layer(const char* name);
  // A new effect of class `uid` in `layer`, on from `start` to `end`; its own time (that of
  // its keys) starts at 0 at `start`. Effects of a layer are drawn in the order they are added.
  LayerEffectC* add_effect(EffectLayerC* layer, const ClassUidC& uid, double start, double end);

  // A new HOX player effect in `layer`, on from `start` to `end`, playing the scene `file`:
  // it takes the scene at once, so that the scene's published parameters (a texture's
  // "Image") are the effect's groups from 2 on and are saved with it.
  LayerEffectC* add_scene_player(EffectLayerC* layer, FileHandleC* file, double start,
                                 double end);

  // The parameter `id` of the effect's group `group`, set, or keyed at effect times.
  template <class Value>
  void set(LayerEffectC* effect, int32_t group, int32_t id, const Value& value) {
    if (ParameterC* p = find_param(effect, group, id)) check(set_value(p, 0, value), p);
  }
  template <class Value>
  void key(LayerEffectC* effect, int32_t group, int32_t id,
           const std::vector<std::pair<double, Value>>& keys) {
    ParameterC* p = find_param(effect, group, id);
    if (!p) return;
    animate(p);
    for (const auto& [seconds, value] : keys) check(set_value(p, ticks(seconds), value), p);
  }

  // The parameter `track` that the scene of the HOX player `effect` published in the group of
  // the animated object `object`, its exported keys replaced by `keys` at effect times.
  template <class Value>
  void rekey(LayerEffectC* effect, const char* object, const char* track,
             const std::vector<std::pair<double, Value>>& keys) {
    ParameterC* p = find_published(effect, object, track);
    if (!p) return;
    clear_keys(p);
    animate(p);
    for (const auto& [seconds, value] : keys) check(set_value(p, ticks(seconds), value), p);
  }

  // Writes the document: the imported files, the scene, and a device of class `device`.
  // Each HOX scene's objects are bound to the document's files first (an effect state finds
  // its effect file by its own name), so that the document stores the files' indices.
  bool write(const std::string& path, PluginClass::ClassDescC* device);

 private:
  ParameterC* find_param(LayerEffectC* effect, int32_t group, int32_t id);
  ParameterC* find_published(LayerEffectC* effect, const char* object, const char* track);
  static void clear_keys(ParameterC* parameter);
  void animate(ParameterC* parameter);
  void check(bool done, ParameterC* parameter);
  void fail(const std::string& message);
  // Runs the file-binding pass over the scene of a HOX scene importer, with this host's
  // file list.
  void bind_scene_files(ImportableC* importable);
  // Imports the file `name` written by `write` in the work folder with a new object of class
  // `importer`, which may ask this host for files, and lists it.
  template <class Write>
  FileHandleC* import(const ClassUidC& importer, const char* name, Write&& write);

  // Stores `value` at `time` when the parameter is of the value's type.
  static bool set_value(ParameterC* parameter, int32_t time, int32_t value);
  static bool set_value(ParameterC* parameter, int32_t time, float value);
  static bool set_value(ParameterC* parameter, int32_t time, const Vec2C& value);
  static bool set_value(ParameterC* parameter, int32_t time, const Vec3C& value);
  static bool set_value(ParameterC* parameter, int32_t time, const RgbaC& value);
  static bool set_value(ParameterC* parameter, int32_t time, const char* value);

  // Declared first, so that they outlive the objects their classes made.
  std::vector<std::unique_ptr<PluginDllC>> libraries_;
  ClassRegistryC registry_;
  DemoSceneC* scene_ = nullptr;
  ImportListC* imports_ = nullptr;
  std::vector<EffectLayerC*> layers_;
  std::filesystem::path work_folder_;
  bool ok_ = true;
};
