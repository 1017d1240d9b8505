#pragma once
// The HOX player effect ("KVR HOX Player"): plays one HOX scene in a layer. Its "Transform"
// group places and sizes the scene's picture in the layout and maps the layer's clock onto
// the scene's; its "Attributes" group chooses the picture's size, the camera, the scene and
// whether the scene's render states override the renderer's defaults. The values the scene
// publishes follow as further groups, from the effect's scene-parameter list.
#include <cstdint>

#include "plugins/hox/scene_param_groups.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/math2d.hpp"
#include "sdk/param_group.hpp"

class FileParameterC;
class HoxSceneImportC;
class OstiOGLRenderer;

inline constexpr char HOX_PLAYER_NAME[] = "KVR HOX Player";

// A group of four parameters in fixed places, each saved in a chunk of its own after the
// group part (chunk 0x1000).
class HoxParamGroupC : public ParamGroupC {
 public:
  static constexpr int32_t PARAM_COUNT = 4;

  // Releases the parameters unless this is a linked copy.
  ~HoxParamGroupC() override;

  // The group part, then each parameter copies the source's in the same place.
  void copy(const EditObjectC* source) override;
  // The group part and the source's parameters themselves.
  void restore(const EditObjectC* source) override;
  int32_t save(ChunkWriterC* writer) override;
  // The group part and the four parameter chunks of version 1; others are skipped.
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_param_count() const override;
  ParameterC* get_param(int32_t index) const override;

 protected:
  HoxParamGroupC(LayerEffectC* parent, const char* name, int32_t user_data,
                 const uint32_t (&chunk_ids)[PARAM_COUNT]);
  HoxParamGroupC(EditObjectC* original, const uint32_t (&chunk_ids)[PARAM_COUNT]);

  ParameterC* params_[PARAM_COUNT] = {};

 private:
  const uint32_t (&chunk_ids_)[PARAM_COUNT];
};

class HoxTransformGroupC : public HoxParamGroupC {
 public:
  enum : int32_t { POSITION, SCALE, TIME_SHIFT, TIME_SCALE };

  explicit HoxTransformGroupC(LayerEffectC* parent = nullptr);
  explicit HoxTransformGroupC(EditObjectC* original);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
};

class HoxAttributesGroupC : public HoxParamGroupC {
 public:
  enum : int32_t { SIZE, CAMERA, SCENE, OVERRIDE_STATE };

  explicit HoxAttributesGroupC(LayerEffectC* parent = nullptr);
  explicit HoxAttributesGroupC(EditObjectC* original);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // For "Scene": lets the effect take the scene chosen at `time` (camera labels, published
  // parameters), then tells the base; 1. For any other parameter only the base is told; 0.
  int32_t notify_parent(int32_t param_id, int32_t time) override;

  FileParameterC* scene() const;
};

class HoxPlayerEffectC : public LayerEffectC {
 public:
  enum : int32_t { TRANSFORM_GROUP, ATTRIBUTES_GROUP, FIXED_GROUPS };

  // Both groups with their defaults, an empty scene-parameter list, a 320 × 200 renderer.
  HoxPlayerEffectC();
  // A linked copy: no groups, list or renderer of its own.
  explicit HoxPlayerEffectC(EditObjectC* original);
  ~HoxPlayerEffectC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000 (the effect base), 0x1500 (the last render time), 0x2000 "Transform",
  // 0x3000 "Attributes" and 0x4000 (the scene-parameter list), all version 1. The
  // "Attributes" group's status, or the list's when the list could not be saved.
  int32_t save(ChunkWriterC* writer) override;
  // The chunks above; a list that does not load fails with 5. Afterwards the list counts as
  // the document's: the first notification of the scene keeps it.
  int32_t load(ChunkReaderC* reader) override;

  // Tells "Attributes" that "Scene" may have changed, then 2, plus the list's groups once a
  // scene (or the document's list) is there.
  int32_t get_group_count() const override;
  // 0 "Transform", 1 "Attributes", then the list's groups (made to report to this effect).
  ParamGroupC* get_group(int32_t index) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // "Scene" gets the file at `time`, recorded with the effect's undo recorder.
  void set_default_file(int32_t time, FileHandleC* file) override;
  // Position and scale; null for any other role.
  ParameterC* get_default_param(int32_t role) override;
  // Inside the box of the last render, borders included.
  bool hit_test(const Vec2C& point) override;
  // Takes the document's time base into the plug-in's, loads the OpenGL entry points and
  // lets the renderer detect what the context offers (only with a context current).
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  // Draws the scene at `time` through the chosen camera inside the effect's box.
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  Box2C get_bbox() override;
  Transform2C& get_transform() override;

  // What "Attributes" does for a notification of "Scene" at `time`.
  void take_scene(int32_t time);

  HoxTransformGroupC* get_transform_group() const { return transform_group_; }
  HoxAttributesGroupC* get_attributes_group() const { return attributes_group_; }
  SceneParamGroupListC* get_scene_params() const { return scene_params_; }
  HoxSceneImportC* get_current_scene() const { return current_scene_; }
  // Whether the list came from the document and no scene has been taken since.
  bool has_document_params() const { return params_from_document_; }
  OstiOGLRenderer* get_renderer() const { return renderer_; }
  int32_t get_last_time() const { return last_time_; }
  float get_aspect() const { return aspect_; }

 private:
  // The HOX scene that "Scene" shows at `time`; null for none or another kind of file.
  HoxSceneImportC* scene_at(int32_t time) const;
  // Clears the list and lets the scene's objects publish into it.
  void publish_scene(HoxSceneImportC* scene);

  HoxTransformGroupC* transform_group_ = nullptr;
  HoxAttributesGroupC* attributes_group_ = nullptr;
  float aspect_ = 1.0f;
  Transform2C transform_;
  Box2C bbox_;
  int32_t last_time_ = 0;
  OstiOGLRenderer* renderer_ = nullptr;
  HoxSceneImportC* current_scene_ = nullptr;
  bool params_from_document_ = false;
  SceneParamGroupListC* scene_params_ = nullptr;
};

// The descriptor the registry creates HOX player effects through.
PluginClass::ClassDescC* get_hox_player_desc();
