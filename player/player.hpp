#pragma once
// The player: owns the class registry, the device set, the time base, the document's import
// list and scene, and the host the graphics device is given. It loads a document from a file
// or from memory, turns its top-level chunks into objects, and runs the frame loop that draws
// the scene's layers in step with the music until the user stops it or the scene ends.
// There is one player per process.
#include <cstdint>
#include <string>
#include <vector>

#include "player/class_registry.hpp"
#include "player/demo_host.hpp"
#include "player/music_clock.hpp"

class ChunkReaderC;
class DemoSceneC;
class DeviceSetC;
class FileHandleC;
class GfxDeviceC;
class ImportListC;
class TimeBaseC;

namespace PluginClass {
class ClassDescC;
}

namespace plat {
struct Window;
}

// Statuses of the document loads besides the reader's own.
inline constexpr int32_t LOAD_NO_DEVICE = 3;  // no graphics device in the document

// The descriptors of the scene classes built into the player (scene importable,
// scene-to-image importable, scene effect), in the order `init` registers them.
std::vector<PluginClass::ClassDescC*> builtin_scene_classes();

class PlayerC {
 public:
  using ProgressCallback = void (*)(float fraction);

  PlayerC() = default;
  PlayerC(const PlayerC&) = delete;
  PlayerC& operator=(const PlayerC&) = delete;
  // Releases the scene, then the import list; deletes the device set, then the time base.
  virtual ~PlayerC();

  int32_t load_plugins(const char* folder);
  void add_class(PluginClass::ClassDescC* desc);
  // Keeps the flag (and, process-wide, the instance), creates the empty device set and
  // registers the built-in scene classes. Always true.
  bool init(void* instance, uint8_t full_screen);
  // The screen size of full-screen play; 0 for either takes the scene's size.
  void set_resolution(int32_t width, int32_t height);
  void set_progress_callback(ProgressCallback callback);
  // An MP3 image in memory (not owned; alive until the end of the run) played instead of
  // the document's music file.
  void set_music_data(const void* data, uint32_t size);

  // Replace the import list and the scene with those of the document: 0, or the status of
  // the failure after its "Load Error" box. A null or empty block gives 3 without a box.
  int32_t load_document(const char* file_name);
  int32_t load_document_memory(const void* data, uint32_t size);
  // The walk over the top-level chunks of a reader positioned after the signature. Each
  // handle of the import list is then tagged with its position in the list, the file index
  // the classes' save code writes for a reference to it.
  int32_t read_document(ChunkReaderC* reader);
  // Initialises every effect, then every imported file, with `reason`.
  void init_effects(int32_t reason);

  // The frame loop, until the device window's stop message or the scene's end tick. 0 after
  // the loop ran, -1 when it could not start. Everything the document brought is released
  // afterwards, and the music shut down, on every way out.
  int32_t run();

  // The music clock.
  virtual bool open_music();
  virtual void start_music();
  virtual void stop_music();
  virtual int32_t get_music_time();
  virtual void close_music();

  ClassRegistryC* get_registry() { return &registry_; }
  DeviceSetC* get_device_set() const { return devices_; }
  DemoSceneC* get_scene() const { return scene_; }
  ImportListC* get_import_list() const { return import_list_; }
  const std::string& get_music_file() const { return music_file_; }
  uint8_t get_full_screen() const { return full_screen_; }

 protected:
  // Takes the oldest waiting message of the device window, if any, and dispatches it; its id
  // in `id`. False when none waits.
  virtual bool dispatch_device_message(plat::Window* window, uint32_t& id);
  // The colour depth handed to the graphics device.
  virtual int32_t screen_color_bits();

 private:
  int32_t load_with(ChunkReaderC* reader, int32_t open_status);
  int32_t read_import(ChunkReaderC* reader, std::vector<FileHandleC*>& handles);
  int32_t read_device(ChunkReaderC* reader);
  void release_document();
  bool init_graphics_devices();
  void draw_frame(GfxDeviceC* device, int32_t tick);

  DeviceSetC* devices_ = nullptr;
  TimeBaseC* time_base_ = nullptr;
  ImportListC* import_list_ = nullptr;
  DemoSceneC* scene_ = nullptr;
  ClassRegistryC registry_;
  uint8_t full_screen_ = 0;
  std::string music_file_;
  DemoHostC host_;
  MusicClockC music_;
  int32_t full_screen_width_ = 0;
  int32_t full_screen_height_ = 0;
  ProgressCallback progress_ = nullptr;
};
