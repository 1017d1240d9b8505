#pragma once
// Stand-ins for the player's collaborators: a graphics device that logs its calls, an
// importable that refers to another file by index, descriptors for both, a player whose
// clock and device messages come from scripts; and documents of those classes, written chunk
// by chunk (the tests' fixtures and the seeds of the document fuzz target).
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/demo_scene.hpp"
#include "player/player.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/device.hpp"
#include "sdk/importable.hpp"
#include "tests/player/sample_scenes.hpp"

namespace fakes {

inline const ClassUidC FAKE_DEVICE_UID(0x7e57, 20);
inline const ClassUidC FAKE_FILE_UID(0x7e57, 21);

// Every call of a fake device, in order ("init 2 640x480", "activate", "clear 15" ...).
inline std::vector<std::string>& device_log() {
  static std::vector<std::string> log;
  return log;
}
inline bool& device_init_result() {
  static bool result = true;
  return result;
}

class FakeDeviceC : public GfxDeviceC {
 public:
  DataObjectC* create() const override { return new FakeDeviceC; }
  ClassUidC get_class_uid() const override { return FAKE_DEVICE_UID; }
  const char* get_name() const override { return "fake device"; }
  int32_t save(ChunkWriterC* writer) override { return writer->get_status(); }
  int32_t load(ChunkReaderC*) override { return CHUNK_OK; }
  bool init(void*, plat::Window*, uint32_t id, int32_t mode, uint32_t width, uint32_t height,
            int32_t bits, DemoHostC*) override {
    log("init " + std::to_string(id) + " mode " + std::to_string(mode) + " " +
        std::to_string(width) + "x" + std::to_string(height) + " bits " + std::to_string(bits));
    return device_init_result();
  }
  void destroy() override { log("destroy"); }
  void flush() override { log("flush"); }
  void activate() override { log("activate"); }
  plat::Window* get_window() override { return nullptr; }
  bool show_info_dialog() override { return true; }
  bool set_fullscreen(uint32_t, uint32_t, int32_t) override { return true; }
  bool set_windowed() override { return true; }
  void clear(uint32_t flags, const RgbaC* color, float depth, int32_t stencil) override {
    log("clear " + std::to_string(flags) + " " + std::to_string(color->r) + " " +
        std::to_string(depth) + " " + std::to_string(stencil));
  }
  void begin_frame() override { log("begin_frame"); }
  void end_frame() override { log("end_frame"); }
  void begin_draw() override { log("begin_draw"); }
  void end_draw() override { log("end_draw"); }
  void set_layout(int32_t, int32_t, int32_t, int32_t) override {}
  GfxBufferC* create_buffer() override { return nullptr; }
  GfxBufferC* set_render_target(GfxBufferC*) override { return nullptr; }

 private:
  static void log(const std::string& line) { device_log().push_back(line); }
};

// A file whose data is the index of another file of the document (-1: none); the reference
// is patched in after loading.
class FakeFileC : public ImportableC {
 public:
  DataObjectC* create() const override { return new FakeFileC; }
  EditObjectC* create_linked(EditObjectC*) const override { return nullptr; }
  void copy(const EditObjectC*) override {}
  void restore(const EditObjectC*) override {}
  int32_t save(ChunkWriterC* writer) override { return writer->get_status(); }
  int32_t load(ChunkReaderC* reader) override {
    int32_t index = -1;
    const int32_t status = read_fields(reader, &index);
    if (status == CHUNK_OK && index >= 0) reader->add_patch(&ref, index);
    return status;
  }
  const char* get_file_name() const override { return "fake"; }
  void initialize(int32_t, DeviceSetC*, TimeBaseC*) override {}
  ClassKindC get_class_kind() const override { return CLASS_KIND_IMPORTABLE; }
  ClassUidC get_class_uid() const override { return FAKE_FILE_UID; }
  const char* get_class_name() const override { return "fake file"; }
  const char* get_info() override { return ""; }
  void eval(int32_t, DeviceSetC*, TimeBaseC*) override {}
  int32_t get_duration(TimeBaseC*) override { return -1; }
  float get_start_frame(TimeBaseC*) override { return 0.0f; }
  float get_end_frame(TimeBaseC*) override { return 0.0f; }
  ClassUidC get_default_effect_uid() const override { return CLASS_UID_NULL; }

  FileHandleC* ref = nullptr;
};

template <class T, int32_t TYPE>
PluginClass::ClassDescC* fake_desc() {
  return PluginClass::class_desc<T>(
      {.type = TYPE, .uid = T().get_class_uid(), .kind = T().get_class_kind(), .name = "fake"});
}

inline PluginClass::ClassDescC* fake_device_desc() {
  return fake_desc<FakeDeviceC, CLASS_TYPE_DEVICE>();
}
inline PluginClass::ClassDescC* fake_file_desc() {
  return fake_desc<FakeFileC, CLASS_TYPE_IMPORTER>();
}

// A player whose clock reads the next of `clock_ms` per frame (the last one repeats), and
// whose device window delivers `messages` one per pass before any frame is drawn.
class ScriptedPlayerC : public PlayerC {
 public:
  std::deque<int32_t> clock_ms;
  std::deque<uint32_t> messages;
  std::vector<std::string> music_calls;

  bool open_music() override {
    music_calls.push_back("open");
    return false;
  }
  void start_music() override { music_calls.push_back("start"); }
  void stop_music() override { music_calls.push_back("stop"); }
  int32_t get_music_time() override {
    const int32_t ms = clock_ms.front();
    if (clock_ms.size() > 1) clock_ms.pop_front();
    return ms;
  }
  void close_music() override { music_calls.push_back("close"); }

 protected:
  bool dispatch_device_message(plat::Window*, uint32_t& id) override {
    if (messages.empty()) return false;
    id = messages.front();
    messages.pop_front();
    return true;
  }
  int32_t screen_color_bits() override { return 32; }
};

inline constexpr uint32_t FILE_V0 = 0x10000;
inline constexpr uint32_t FILE_V1 = 0x10001;

// A document written chunk by chunk.
class DocC {
 public:
  DocC() { w_.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH); }

  DocC& scene(DemoSceneC& scene) {
    w_.begin_chunk(0x2000, 1);
    scene.save(&w_);
    w_.end_chunk();
    return *this;
  }
  DocC& device(const ClassUidC& uid, const char* name = "gfx") {
    w_.begin_chunk(0x5000, 1);
    uid_and_name(uid, name);
    w_.end_chunk();
    return *this;
  }
  // A file entry; version 0x10001 carries flags 0 and `parent`. `ref` is a fake file's data.
  DocC& file(uint32_t version, const ClassUidC& uid, const char* name, int32_t ref = -1,
             uint32_t parent = 0xFFFFFFFF) {
    w_.begin_chunk(0x1000, version);
    if (version == FILE_V1) write_fields(&w_, uint32_t(0), parent);
    uid_and_name(uid, name);
    write_fields(&w_, ref);
    w_.end_chunk();
    return *this;
  }
  DocC& folder(const char* name) {
    w_.begin_chunk(0x1000, FILE_V1);
    write_fields(&w_, uint32_t(1), uint32_t(0xFFFFFFFF));
    w_.write_string(name);
    w_.end_chunk();
    return *this;
  }
  DocC& music(const char* name) {
    w_.begin_chunk(0x4000, 1);
    w_.write_string(name);
    w_.end_chunk();
    return *this;
  }
  // Any chunk with a few bytes of payload.
  DocC& raw(uint32_t id, uint32_t version) {
    w_.begin_chunk(id, version);
    w_.write("\x01\x02\x03", 3);
    w_.end_chunk();
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return w_.get_data(); }

 private:
  void uid_and_name(const ClassUidC& uid, const char* name) {
    write_fields(&w_, uid.get_first(), uid.get_second());
    w_.write_string(name);
  }
  MemChunkWriterC w_;
};

// The seeds of the document fuzz target, by file name.
struct SeedC {
  std::string name;
  std::vector<uint8_t> bytes;
};
inline std::vector<SeedC> document_seeds() {
  DemoSceneC scene;
  sample_scenes::add_layer(&scene, "Layer", 100, {0, 20000},
                           {sample_scenes::effect("E", 0, 20000)});
  scene.set_end_time(4096);
  const std::vector<uint8_t> full = DocC()
                                        .folder("Pictures")
                                        .file(FILE_V1, FAKE_FILE_UID, "a", 2, 0)
                                        .file(FILE_V0, FAKE_FILE_UID, "b", 1)
                                        .music("C:\\music\\track.mp3")
                                        .scene(scene)
                                        .device(FAKE_DEVICE_UID)
                                        .bytes();
  return {
      {"full.dmo", full},
      {"skipped_entry.dmo",
       DocC().raw(0x1000, 0x10002).file(FILE_V0, FAKE_FILE_UID, "a", 0).scene(scene).bytes()},
      {"unknown_classes.dmo",
       DocC().file(FILE_V0, ClassUidC(1, 2), "x").device(ClassUidC(3, 4)).bytes()},
  };
}

}  // namespace fakes
