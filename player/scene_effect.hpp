#pragma once
// The effect that draws a scene importable's nested scene inside its own rectangle: the nested
// scene's layout (0, 0)-(W, H) is mapped onto the effect's quad, and its layers are drawn
// there at the file time, with the host's device set and time base, into the host's frame.
#include <cstdint>

#include "sdk/layer_effect.hpp"

class BasicParamGroupC;
class FileParameterC;
class IntParameterC;
class Vec2ParameterC;

// Chunks of the effect, each of version 1.
inline constexpr uint32_t SCENE_EFFECT_CHUNK_BASE = 0x1000;
inline constexpr uint32_t SCENE_EFFECT_CHUNK_TRANSFORM = 0x2000;
inline constexpr uint32_t SCENE_EFFECT_CHUNK_ATTRIBUTES = 0x3000;

// Parameter ids: "Position" and "Scale" in "Transform", "Scene" and "Clear Layout" in
// "Attributes".
inline constexpr int32_t SCENE_EFFECT_POSITION = 0;
inline constexpr int32_t SCENE_EFFECT_SCALE = 1;
inline constexpr int32_t SCENE_EFFECT_SCENE = 0;
inline constexpr int32_t SCENE_EFFECT_CLEAR_LAYOUT = 1;

class SceneEffectC : public LayerEffectC {
 public:
  SceneEffectC();
  // No groups of its own until `restore` gives it the original's.
  explicit SceneEffectC(EditObjectC* original);
  // Releases both groups unless this is a linked copy.
  ~SceneEffectC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000 (the base data), 0x2000 ("Transform"), 0x3000 ("Attributes"); the status of
  // the "Attributes" group's save.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  int32_t get_group_count() const override;
  ParamGroupC* get_group(int32_t index) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // On "Scene", with the effect's undo recorder.
  void set_default_file(int32_t time, FileHandleC* file) override;
  // "Position" and "Scale".
  ParameterC* get_default_param(int32_t role) override;
  // Even-odd rule over the quad as last drawn.
  bool hit_test(const Vec2C& point) override;
  // Nothing: the scene importable initialises the nested scene's effects.
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  // Updates transform, corners and bounding box, then draws the nested scene into them.
  // Nothing is drawn without a scene, without a graphics device or its viewport, for a
  // bounding box or scene without extent, and for a scene already being drawn further out
  // (a scene that shows itself).
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  Box2C get_bbox() override;
  Transform2C& get_transform() override;

  Vec2ParameterC* position() const;
  Vec2ParameterC* scale() const;
  FileParameterC* scene_file() const;
  IntParameterC* clear_layout() const;
  // Bottom-left, bottom-right, top-right, top-left, as last drawn.
  const Vec2C& get_corner(int32_t index) const { return corners_[index & 3]; }

 private:
  // Sets transform, corners and bounding box for a quad of half extents hw, hh.
  void place(const Vec2C& position, const Vec2C& scale, float hw, float hh);

  BasicParamGroupC* transform_group_ = nullptr;
  BasicParamGroupC* attributes_group_ = nullptr;
  Transform2C transform_;
  Box2C bbox_;
  Vec2C corners_[4];
};
