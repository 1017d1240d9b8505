#pragma once
// A scene importable of the import list offered to image effects as an image: each `eval`
// draws the scene into an off-screen buffer of the graphics device, whose texture the effect
// then binds. All importables of the process share one table of buffers, one per
// power-of-two size, rebuilt only after the set of importables (or their alive flags)
// changed.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/importable.hpp"

class DemoSceneC;
class GfxBufferC;
class SceneImportC;

inline constexpr uint32_t SCENE_TO_IMAGE_CHUNK = 0x1000;
// The default effect class: none of the system has it.
inline const ClassUidC SCENE_TO_IMAGE_DEFAULT_EFFECT(0, 100);

// The nearest power of two of a buffer side: the smallest one not below n, or half of it
// when n lies closer to that. 0 for n <= 0; at most 2^30.
int32_t nearest_power_of_two(int32_t n);

class SceneToImageImportC : public ImageImportableC {
 public:
  struct BufferEntryC {
    GfxBufferC* buffer;  // owned by the table; null when it could not be made
    int32_t width;
    int32_t height;
  };

  // No file, no name, no buffer; registered with the shared instance list.
  SceneToImageImportC();
  // The original's field values; never registered.
  explicit SceneToImageImportC(EditObjectC* original);
  // Unregisters the importable unless it is a linked copy.
  ~SceneToImageImportC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // The table is rebuilt at the next `update_buffers`.
  void set_alive(bool alive) override;
  // Both take file, name and buffer index.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 version 1: the name and the file's index in the import list (its tag; -1
  // without a file). The status of the index write.
  int32_t save(ChunkWriterC* writer) override;
  // A stored index other than -1 is patched into the file once the document is read.
  int32_t load(ChunkReaderC* reader) override;

  const char* get_file_name() const override;
  // Names the importable "Scene to Image".
  bool create_empty(ImportInterfaceC* host) override;
  bool has_file_refs() const override;
  // Reason 1: `update_buffers`.
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  int32_t get_file_ref_count() const override;
  FileHandleC* get_file_ref(int32_t index) const override;
  ClassKindC get_class_kind() const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // "W x H" of the scene, in a buffer shared by every scene-to-image importable; without a
  // scene the buffer as it stands.
  const char* get_info() override;
  // Draws the scene at `time` into this importable's buffer and flushes it into the buffer's
  // texture. Nothing without a scene, a buffer or a graphics device, and nothing for a scene
  // already being drawn further out (a scene that shows itself).
  void eval(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  // The scene's end time; 0 without a scene.
  int32_t get_duration(TimeBaseC* time_base) override;
  float get_start_frame(TimeBaseC* time_base) override;
  float get_end_frame(TimeBaseC* time_base) override;
  ClassUidC get_default_effect_uid() const override;
  bool equals(const ImportableC* other) const override;

  // The scene's layout size, not the buffer's; 0 without a scene.
  float get_width() const override;
  float get_height() const override;
  // The pixels stay in the graphics device: 0 and null.
  int32_t get_data_width() const override;
  int32_t get_data_height() const override;
  int32_t get_data_pitch() const override;
  int32_t get_data_bpp() const override;
  const uint8_t* get_data() const override;
  // The buffer's texture, when the importable has a buffer.
  void bind_texture(GfxDeviceC* device, uint32_t flags) override;

  FileHandleC* get_file() const { return file_; }
  void set_file(FileHandleC* file) { file_ = file; }
  int32_t get_buffer_index() const { return buffer_index_; }
  // The scene of the scene importable the file holds; null when there is none.
  DemoSceneC* get_scene() const;

  // The shared state. Registering an importable already listed does nothing.
  static void register_instance(SceneToImageImportC* importable);
  // The last one to go releases every buffer.
  static void unregister_instance(SceneToImageImportC* importable);
  // Rebuilds the table when the instance list changed: one entry per power-of-two size of
  // the live importables' scenes, buffers of an earlier table kept for sizes that remain,
  // new ones made by the device set's graphics device. Importables that are not alive, or
  // have no scene, get no buffer (index -1).
  static void update_buffers(DeviceSetC* devices);
  static const std::vector<BufferEntryC>& get_buffer_table();

 private:
  SceneImportC* scene_import() const;

  FileHandleC* file_ = nullptr;
  std::string name_;
  int32_t buffer_index_ = -1;
};
