#pragma once
// The HOX scene importer ("KVR HOX Scene"): one engine scene kept inside the document as an
// engine stream image. An editing host imports a scene file (extension "hox") written by
// the engine stream; the document stores the scene's image, so the player needs no file on
// disk. The importer owns the scene's root node, lists the scene's camera nodes, and hands
// both to the HOX player effect.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/SmartPointer.hpp"
#include "engine/scene/Node.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/importable.hpp"

class CameraNode;

inline const ClassUidC CLASS_UID_HOX_SCENE(0x66600009, 0x10);
inline const ClassUidC CLASS_UID_HOX_PLAYER(0x6660000a, 0x10);
inline constexpr char HOX_SCENE_NAME[] = "KVR HOX Scene";

class HoxSceneImportC : public ImportableC {
 public:
  // Timing values kept with the scene: the frame rate, a value nothing reads, the first and
  // the last frame.
  enum : int32_t { FRAME_RATE, SETTING_1, START_FRAME, END_FRAME, SETTING_COUNT };

  HoxSceneImportC() = default;
  explicit HoxSceneImportC(EditObjectC* original) : ImportableC(original) {}
  ~HoxSceneImportC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Nothing: whether a copy should carry the scene is open.
  void copy(const EditObjectC* source) override;
  // The file name, the referenced files and the settings of the source.
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 version 104 (the file name, cut to 255 characters, and the four settings),
  // then chunk 0x2000 version 104 (the byte count and the scene's stream image, without
  // header), then, when there is a scene, chunk 0x3000 version 104 (the scene objects'
  // document data: one sub-chunk per object, as the stream writes it). 4, without chunks
  // 0x2000 and 0x3000, when the scene cannot be written.
  int32_t save(ChunkWriterC* writer) override;
  // Reads the three chunks (others are skipped; chunk 0x3000 is read into the scene loaded
  // before it, and its file indices are patched in when the document is read whole). A stream image that does not load, or whose
  // first object is no node, leaves no scene and one debugger line; the load still
  // succeeds. A byte count outside the chunk fails with 5.
  int32_t load(ChunkReaderC* reader) override;

  const char* get_file_name() const override;
  // Reads the scene file at `path` and binds its objects to the host's files. False, and no
  // scene, for an unreadable file or one whose first object is no node.
  bool import_file(const char* path, ImportInterfaceC* host) override;
  bool show_properties(DeviceSetC* devices, TimeBaseC* time_base, ImportInterfaceC* host) override;
  // True: the scene's images refer to files of the document.
  bool has_file_refs() const override;
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  // Rebuilds the list of files the scene's objects use; its count.
  int32_t get_file_ref_count() const override;
  FileHandleC* get_file_ref(int32_t index) const override;
  ClassKindC get_class_kind() const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // "<n> nodes | disk <KB>KB | mem <KB>KB", in a buffer shared by every HOX importer.
  const char* get_info() override;
  void eval(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  // (end frame - start frame) at the frame rate, in ticks; 0 without a positive frame rate.
  int32_t get_duration(TimeBaseC* time_base) override;
  float get_start_frame(TimeBaseC* time_base) override;
  float get_end_frame(TimeBaseC* time_base) override;
  ClassUidC get_default_effect_uid() const override;

  void get_settings(int32_t* frame_rate, int32_t* setting_1, int32_t* start, int32_t* end) const;
  void set_settings(const int32_t settings[SETTING_COUNT]);
  // Rebuilds the camera list: the camera nodes below the root (not the root itself), depth
  // first in child order. True.
  bool collect_cameras();
  Node* get_scene_root() const;
  // Replaces the scene (null for none) and lists its cameras.
  void set_scene_root(Node* root);
  int32_t get_camera_count() const;
  // Null outside 0 .. count - 1.
  CameraNode* get_camera(int32_t index) const;

 private:
  // Drops the scene and, with it, the cameras that point into it.
  void release_scene();

  std::string file_name_;
  mutable std::vector<FileHandleC*> referenced_files_;
  int32_t settings_[SETTING_COUNT] = {};
  SmartPointer<Node> scene_root_;
  std::vector<CameraNode*> cameras_;
};

// The descriptor the registry creates HOX scene importers through.
PluginClass::ClassDescC* get_hox_scene_desc();
