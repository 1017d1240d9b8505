#pragma once
// A whole scene as one file of the import list: the scene effect draws it inside a rectangle
// of the host scene, and the scene-to-image importable draws it into an off-screen buffer.
#include <cstdint>

#include "sdk/importable.hpp"

class DemoSceneC;

inline constexpr uint32_t SCENE_IMPORT_CHUNK_SCENE = 0x1000;

class SceneImportC : public ImportableC {
 public:
  // A new empty scene of its own.
  SceneImportC();
  // A linked scene (`snapshot`) of the original's, sharing its layers.
  explicit SceneImportC(EditObjectC* original);
  ~SceneImportC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // The nested scene's `copy` and `restore` from the source's nested scene.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 version 1: the nested scene's own chunks. The scene's status.
  int32_t save(ChunkWriterC* writer) override;
  // The scene is loaded with its main values.
  int32_t load(ChunkReaderC* reader) override;

  // The nested scene's name.
  const char* get_file_name() const override;
  // Names the nested scene "Scene".
  bool create_empty(ImportInterfaceC* host) override;
  bool has_file_refs() const override;
  // Initialises every effect of the nested scene with the host's devices and time base.
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  // The files the nested scene's effects refer to, one entry per reference: every file key
  // of an animated file parameter with a controller, else its static file.
  int32_t get_file_ref_count() const override;
  FileHandleC* get_file_ref(int32_t index) const override;
  ClassKindC get_class_kind() const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // "W x H, N layers", in a buffer shared by every scene importable.
  const char* get_info() override;
  void eval(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  // The nested scene's end time.
  int32_t get_duration(TimeBaseC* time_base) override;
  float get_start_frame(TimeBaseC* time_base) override;
  float get_end_frame(TimeBaseC* time_base) override;
  ClassUidC get_default_effect_uid() const override;
  // A scene importable equals no importable, itself included.
  bool equals(const ImportableC* other) const override;

  // Owned by the importable.
  DemoSceneC* get_scene() const { return scene_; }

  // Marks the nested scene as being drawn. False when it already is: the scene shows itself,
  // directly or through other nested scenes, and the caller draws nothing for the repeat.
  bool begin_drawing();
  void end_drawing();

 private:
  // Calls `visit` with every file reference in order until it returns false.
  template <class Visit>
  void for_each_file_ref(Visit&& visit) const;

  DemoSceneC* scene_ = nullptr;
  bool drawing_ = false;
};

// The scene importable that `file` holds, or null when the file is null, holds no importable
// or holds one of another class.
SceneImportC* scene_import_of(const FileHandleC* file);

// The last frame of a scene that ends at `end_time` ticks: end time times the time base's
// timing value c, over 256, in wrapping 32-bit arithmetic; 0 without a time base.
float scene_end_frame(int32_t end_time, const TimeBaseC* time_base);
