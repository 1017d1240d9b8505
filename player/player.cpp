/*
 * Loads a document from a file or a memory block into a scene, an import list and a device set,
 * then plays it against the music clock. Both load calls end in load_with, which runs
 * read_document and shows failures in a box. init belongs before loading, because it registers the
 * built-in scene classes that documents may name. run initialises the devices, draws frames until
 * the end tick or a stop message, and finally releases the document, so playing again needs
 * another load.
 */
#include "player/player.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "player/demo_scene.hpp"
#include "player/import_list.hpp"
#include "player/mem_chunk_reader.hpp"
#include "player/scene_classes.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"
#include "platform/window.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/importable.hpp"
#include "sdk/time_base.hpp"

namespace {

// Top-level chunks of a document.
constexpr uint32_t CHUNK_IMPORT = 0x1000;
constexpr uint32_t CHUNK_SCENE = 0x2000;
constexpr uint32_t CHUNK_MUSIC = 0x4000;
constexpr uint32_t CHUNK_DEVICE = 0x5000;
// Import entries of this version carry flags and a parent folder; later versions are skipped.
constexpr uint32_t IMPORT_VERSION_FOLDERS = 0x10001;
constexpr uint32_t IMPORT_FLAG_FOLDER = 1;
// Also the parent given to import entries of earlier versions, which store none.
constexpr uint32_t NO_PARENT = 0xFFFFFFFF;

// The device window's id and what the frame clears: colour, depth and stencil.
constexpr uint32_t DEVICE_WINDOW_ID = 123;
constexpr uint32_t FRAME_CLEAR_FLAGS = 15;

// The module instance every graphics device init receives.
void* g_instance = nullptr;

// Names the class types whose objects read_import may cast to ImportableC; any other type is
// refused just like an unknown class.
bool makes_importables(int32_t class_type) {
  return class_type == CLASS_TYPE_IMPORTER || class_type == CLASS_TYPE_SCENE_TO_IMAGE ||
         class_type == CLASS_TYPE_SCENE_IMPORTABLE;
}

// A new object of class `uid` when the registry knows the class and it makes objects of the
// wanted sort (so that the object can be used as one); null otherwise.
DataObjectC* create_object(ChunkReaderC* reader, const ClassUidC& uid,
                           bool (*wanted)(int32_t class_type)) {
  ClassRegistryC* registry = reader->get_registry();
  PluginClass::ClassDescC* desc = registry ? registry->find_class(uid) : nullptr;
  // The type is tested before anything is created, because the callers cast the result without
  // another check.
  if (!desc || !wanted(desc->get_class_type())) return nullptr;
  return desc->create();
}

int32_t read_class_uid(ChunkReaderC* reader, ClassUidC& uid) {
  uint32_t first = 0, second = 0;
  const int32_t status = read_fields(reader, &first, &second);
  // The id is set whatever the status, so callers test the status before they use it.
  uid = ClassUidC(first, second);
  return status;
}

void add_missing_class_error(ChunkReaderC* reader, const char* what, const char* name,
                             const ClassUidC& uid) {
  // The formatted id takes 25 characters plus the terminator, so it fits with room to spare.
  char id[40];
  std::snprintf(id, sizeof id, " (0x%08x, 0x%08x)", uid.get_first(), uid.get_second());
  const std::string line =
      std::string(what) + name + id + " cannot be created. Propably missing DLL.";
  reader->add_error(line.c_str());
}

void load_error_box(const char* text) {
  plat::message_box(text, "Load Error", plat::Icon::Error);
}

}  // namespace

// init adds these to the registry, so documents can use them without a plugin.
std::vector<PluginClass::ClassDescC*> builtin_scene_classes() {
  return {get_scene_importable_desc(), get_scene_image_desc(), get_scene_effect_desc()};
}

PlayerC::~PlayerC() { release_document(); }

int32_t PlayerC::load_plugins(const char* folder) { return registry_.load_plugins(folder); }

void PlayerC::add_class(PluginClass::ClassDescC* desc) { registry_.add_class(desc); }

bool PlayerC::init(void* instance, uint8_t full_screen) {
  full_screen_ = full_screen;
  g_instance = instance;
  // A set that already exists is kept, with its devices. read_document and run also make one when
  // it is missing, as it is after release_document.
  if (!devices_) devices_ = new DeviceSetC;
  for (PluginClass::ClassDescC* desc : builtin_scene_classes()) registry_.add_class(desc);
  return true;
}

// Used in full screen only. While either value is 0, init_graphics_devices replaces both with the
// scene's size.
void PlayerC::set_resolution(int32_t width, int32_t height) {
  full_screen_width_ = width;
  full_screen_height_ = height;
}

void PlayerC::set_progress_callback(ProgressCallback callback) { progress_ = callback; }

void PlayerC::set_music_data(const void* data, uint32_t size) { music_.set_music_data(data, size); }

// Each pointer is cleared once its object is gone, because run calls this at its end and the
// destructor calls it again; a stale pointer would be freed twice.
void PlayerC::release_document() {
  DataObjectC::release(scene_);
  scene_ = nullptr;
  DataObjectC::release(import_list_);
  import_list_ = nullptr;
  delete devices_;
  devices_ = nullptr;
  delete time_base_;
  time_base_ = nullptr;
}

int32_t PlayerC::load_document(const char* file_name) {
  DataObjectC::release(import_list_);
  DataObjectC::release(scene_);
  scene_ = new DemoSceneC;
  import_list_ = new ImportListC;
  // The file is read whole and parsed in memory: chunk by chunk, its reads and seeks would
  // cost more than the parse. An empty file still opens (and fails on its signature).
  std::vector<uint8_t> bytes;
  // The reader takes a 32-bit size, so a larger file counts as unreadable. Without the test the
  // cast would wrap: a file of 4 GiB and 10 bytes would be opened as 10 bytes.
  const bool read = file_name && plat::read_whole_file(file_name, bytes) &&
                    bytes.size() <= std::numeric_limits<uint32_t>::max();
  // The data pointer of an empty vector may be null, which open_memory reports as a block it
  // cannot open. Pointing at this byte with size 0 gives the wrong-format status instead.
  static const uint8_t nothing = 0;
  // The reader works in place on `bytes`, which is declared before it and therefore destroyed
  // after it.
  MemChunkReaderC reader(&registry_);
  return load_with(&reader, read ? reader.open_memory(bytes.empty() ? &nothing : bytes.data(),
                                                      uint32_t(bytes.size()), DOCUMENT_SIGNATURE,
                                                      DOCUMENT_SIGNATURE_LENGTH)
                                 : CHUNK_NOT_OPEN);
}

int32_t PlayerC::load_document_memory(const void* data, uint32_t size) {
  DataObjectC::release(import_list_);
  import_list_ = nullptr;
  DataObjectC::release(scene_);
  scene_ = nullptr;
  // The previous document is already gone here, so after a refusal run returns -1. No box appears,
  // because load_with is not reached.
  if (!data || size == 0) return CHUNK_NOT_OPEN;
  scene_ = new DemoSceneC;
  import_list_ = new ImportListC;
  MemChunkReaderC reader(&registry_);
  return load_with(&reader, reader.open_memory(data, size, DOCUMENT_SIGNATURE,
                                               DOCUMENT_SIGNATURE_LENGTH));
}

int32_t PlayerC::load_with(ChunkReaderC* reader, int32_t open_status) {
  if (open_status != CHUNK_OK) {
    load_error_box(open_status == CHUNK_WRONG_SIGNATURE ? "File is in wrong format."
                                                        : "Cannot open file for input.");
    return open_status;
  }
  const int32_t status = read_document(reader);
  // Reaching the end of the data counts as success, so callers need to compare with CHUNK_OK only.
  if (status == CHUNK_OK || status == CHUNK_END) return CHUNK_OK;
  // A scene whose size no window can have.
  if (status == CHUNK_WRONG_SIGNATURE) {
    load_error_box("File is in wrong format.");
    return status;
  }
  std::string text = "Loading file failed.\n\n";
  // The lines gathered while reading, such as those from add_missing_class_error, follow the
  // heading one per row; without any, the heading is left out.
  if (reader->get_error_count() > 0) {
    text += "Following error occured:\n";
    for (uint32_t i = 0; i < reader->get_error_count(); ++i) {
      text += reader->get_error_text(i);
      text += "\n";
    }
  }
  load_error_box(text.c_str());
  return status;
}

int32_t PlayerC::read_document(ChunkReaderC* reader) {
  if (progress_) progress_(0.0f);
  // A document read without init still gets its devices somewhere.
  if (!devices_) devices_ = new DeviceSetC;
  if (!scene_) scene_ = new DemoSceneC;
  if (!import_list_) import_list_ = new ImportListC;

  // One entry per import chunk, in order, whether it was read or not: stored file indices
  // count those chunks.
  std::vector<FileHandleC*> handles;
  int32_t status;
  // Takes the top-level chunks in stored order. A chunk with an unknown id is closed unread and
  // does not stop the load.
  while ((status = reader->open_chunk()) == CHUNK_OK) {
    const uint32_t id = reader->get_chunk_id();
    int32_t result = CHUNK_OK;
    if (reader->get_chunk_version() > IMPORT_VERSION_FOLDERS) {
      // Not read; a skipped import entry still takes its index.
      if (id == CHUNK_IMPORT) handles.push_back(nullptr);
    } else if (id == CHUNK_IMPORT) {
      result = read_import(reader, handles);
    } else if (id == CHUNK_SCENE) {
      result = scene_->load(reader, false);
    } else if (id == CHUNK_MUSIC) {
      char name[NAME_BUFFER_SIZE];
      result = reader->read_string(name, sizeof name);
      if (result == CHUNK_OK) music_file_ = name;
    } else if (id == CHUNK_DEVICE) {
      result = read_device(reader);
    }
    // Closed before the result is examined, so a failing chunk is closed too.
    reader->close_chunk();
    if (progress_) {
      const uint32_t size = reader->get_size();
      // With 500 of 2000 bytes passed, the callback gets 0.25. A size of 0 reports 0 rather than
      // dividing by it.
      progress_(size ? static_cast<float>(reader->tell()) / static_cast<float>(size) : 0.0f);
    }
    // A loader that ran to the end of its chunk returns CHUNK_END, which is no failure.
    if (result != CHUNK_OK && result != CHUNK_END) return result;
  }
  // Any status other than CHUNK_OK ends the loop, but only CHUNK_END means the whole document was
  // read.
  if (status != CHUNK_END) return status;

  // Uses the table and not the import list, which lacks skipped entries. If the second of three
  // import chunks is too new, the table is A, null, B: stored index 2 still finds B, although B is
  // at position 1 in the list and gets tag 1.
  patch_file_handles(reader, handles);
  // Saving refers to a file by its handle's tag: each handle gets its position in the import
  // list, the index a saved import list gives it (the stored index when no entry was skipped).
  for (uint32_t i = 0; i < import_list_->get_file_count(); ++i)
    import_list_->get_file(int32_t(i))->set_tag(int32_t(i));

  if (devices_->find_by_super_class(CLASS_KIND_GFX_DEVICE)) return CHUNK_OK;
  DataObjectC* device = create_object(reader, CLASS_UID_OPENGL_DEVICE,
                                      [](int32_t type) { return type == CLASS_TYPE_DEVICE; });
  load_error_box("No default device driver.");
  if (device)
    devices_->add(static_cast<DeviceC*>(device));
  else
    reader->add_error("Load Doc: Could not initialise graphics device.");
  return LOAD_NO_DEVICE;
}

int32_t PlayerC::read_import(ChunkReaderC* reader, std::vector<FileHandleC*>& handles) {
  // The entry takes its place in the table before anything can fail.
  handles.push_back(nullptr);
  // This reference into the vector stays valid because nothing more is appended before the
  // function returns.
  FileHandleC*& handle = handles.back();
  uint32_t flags = 0, parent = NO_PARENT;
  // Earlier versions begin directly with the class id or name, so flags stay 0 and the entry is a
  // file without a parent.
  if (reader->get_chunk_version() == IMPORT_VERSION_FOLDERS) {
    const int32_t status = read_fields(reader, &flags, &parent);
    if (status != CHUNK_OK) return status;
  }
  char name[NAME_BUFFER_SIZE];
  if (flags & IMPORT_FLAG_FOLDER) {
    const int32_t status = reader->read_string(name, sizeof name);
    if (status != CHUNK_OK) return status;
    handle = import_list_->add_folder(name, parent);
    return CHUNK_OK;
  }
  ClassUidC uid;
  int32_t status = read_class_uid(reader, uid);
  // For a file entry this name serves only the error line below; the importable reads its own data
  // afterwards.
  if (status == CHUNK_OK) status = reader->read_string(name, sizeof name);
  if (status != CHUNK_OK) return status;
  DataObjectC* object = create_object(reader, uid, makes_importables);
  if (!object) {
    add_missing_class_error(reader, "- Load File: Importable ", name, uid);
    return CHUNK_IO_ERROR;
  }
  auto* importable = static_cast<ImportableC*>(object);
  const int32_t result = importable->load(reader);
  // Added even when its load failed, so that the import list owns the importable and releases it
  // with the document. The failure is still returned.
  handle = import_list_->add_file(importable, parent);
  return result;
}

int32_t PlayerC::read_device(ChunkReaderC* reader) {
  ClassUidC uid;
  char name[NAME_BUFFER_SIZE];
  int32_t status = read_class_uid(reader, uid);
  if (status == CHUNK_OK) status = reader->read_string(name, sizeof name);
  if (status != CHUNK_OK) return status;
  DataObjectC* object =
      create_object(reader, uid, [](int32_t type) { return type == CLASS_TYPE_DEVICE; });
  if (!object) {
    add_missing_class_error(reader, "- Device driver: Device driver ", name, uid);
    return CHUNK_IO_ERROR;
  }
  auto* device = static_cast<DeviceC*>(object);
  const int32_t result = device->load(reader);
  // As with importables, the device joins its set before a failed load is reported, so the set
  // holds it either way.
  devices_->add(device);
  return result;
}

void PlayerC::init_effects(int32_t reason) {
  // Needs the scene, the import list and the devices in place; run calls it only after
  // init_graphics_devices has succeeded.
  init_document(scene_, import_list_, reason, devices_);
}

bool PlayerC::init_graphics_devices() {
  const int32_t width = scene_->get_width(), height = scene_->get_height();
  // Devices of other kinds are passed over, and the first failure ends the loop. With no graphics
  // device at all the result is still true; run then finds none and skips playback.
  for (uint32_t i = 0; i < devices_->get_count(); ++i) {
    DeviceC* entry = devices_->get(i);
    if (!entry || !(entry->get_class_kind() == CLASS_KIND_GFX_DEVICE)) continue;
    auto* device = static_cast<GfxDeviceC*>(entry);
    const int32_t bits = screen_color_bits();
    if (auto* viewport =
            static_cast<GfxViewportC*>(device->query_interface(CLASS_KIND_GFX_VIEWPORT))) {
      // Set before the device is initialised, and in the scene's own size even in full screen: a
      // 640 by 480 scene gives a box from (0, 0) to (640, 480) whatever the screen resolution.
      const Box2C box(Vec2C(0.0f, 0.0f), Vec2C(float(width), float(height)));
      viewport->set_layout(box);
      viewport->set_viewport(box);
    }
    if (full_screen_) {
      // One missing value discards both, so the pair stays consistent: 1024 by 0 with a 640 by 480
      // scene becomes 640 by 480.
      if (full_screen_width_ == 0 || full_screen_height_ == 0) {
        full_screen_width_ = width;
        full_screen_height_ = height;
      }
      if (!device->init(g_instance, nullptr, DEVICE_WINDOW_ID, DEVICE_MODE_FULLSCREEN,
                        uint32_t(full_screen_width_), uint32_t(full_screen_height_), bits,
                        &host_)) {
        plat::message_box("Could not initialise graphics device (init fullscreen).", "Error",
                          plat::Icon::Plain);
        return false;
      }
    } else if (!device->init(g_instance, nullptr, DEVICE_WINDOW_ID, DEVICE_MODE_WINDOW,
                             uint32_t(width), uint32_t(height), bits, &host_)) {
      plat::message_box("Could not initialise graphics device (init windowed).", "Error",
                        plat::Icon::Plain);
      return false;
    }
  }
  return true;
}

int32_t PlayerC::run() {
  // Leaves before the music is opened, so this exit needs none of the shutdown below.
  if (!scene_ || !import_list_) return -1;
  if (!devices_) devices_ = new DeviceSetC;
  // Made anew for each run, because its values come from the scene loaded last.
  delete time_base_;
  time_base_ = new TimeBaseC(scene_->get_tempo(), scene_->get_value_b(), scene_->get_value_c());
  // Filled in before init_graphics_devices, which passes the address of host_ to each graphics
  // device.
  host_.set_scene(scene_);
  host_.set_import_list(import_list_);
  host_.set_device_set(devices_);
  // The result is not needed: when no stream opens, the music clock runs on its timer.
  open_music();

  int32_t result = -1;
  GfxDeviceC* device = nullptr;
  if (init_graphics_devices()) {
    init_effects(1);
    device = static_cast<GfxDeviceC*>(devices_->find_by_super_class(CLASS_KIND_GFX_DEVICE));
  }
  if (device) {
    start_music();
    const int32_t end_tick = scene_->get_end_time();
    const double rate = ticks_per_second(scene_->get_tempo(), scene_->get_value_b());
    plat::Window* window = device->get_window();
    for (;;) {
      uint32_t id = 0;
      // Going back after each message empties the queue first, so a frame is drawn only when no
      // message is waiting.
      if (dispatch_device_message(window, id)) {
        if (id == DEVICE_STOP_MESSAGE) break;
        continue;
      }
      // Milliseconds become whole ticks: at 4800 ticks per second, 1234 ms gives 5923.2, cut to
      // 5923.
      const double tick = std::trunc(double(get_music_time()) * rate * 0.001);
      // Compared as a double, before the conversion to int32_t. Past this test the tick lies below
      // the end tick, so it cannot overflow upwards.
      if (tick >= end_tick) break;
      // The lower clamp covers a far negative time, which would otherwise be outside the range of
      // int32_t.
      draw_frame(device, int32_t(std::max(tick, double(INT32_MIN))));
    }
    result = 0;
  }

  // The same shutdown on every way out: the music stops, the document goes, the sound
  // library closes.
  stop_music();
  // The host lets go of its pointers before release_document frees the objects behind them.
  host_.set_scene(nullptr);
  host_.set_import_list(nullptr);
  host_.set_device_set(nullptr);
  release_document();
  close_music();
  return result;
}

void PlayerC::draw_frame(GfxDeviceC* device, int32_t tick) {
  // Set before render_scene, which receives this time base.
  time_base_->set_frame_word(1);
  device->activate();
  device->begin_frame();
  // Clearing to the scene's layout colour comes before drawing, so the scene lands on a fresh
  // background; the end calls then close the begin calls in reverse order.
  device->clear(FRAME_CLEAR_FLAGS, scene_->get_layout_color(), 1.0f, 0);
  device->begin_draw();
  render_scene(scene_, tick, devices_, time_base_);
  device->end_draw();
  device->end_frame();
  device->flush();
}

bool PlayerC::open_music() {
  // Handed over at each opening, since the name is known only after the document's music chunk has
  // been read.
  music_.set_music_file(music_file_);
  return music_.open_music();
}

void PlayerC::start_music() {
  // The same rate that run uses to turn milliseconds into ticks; it is read from the scene, which
  // must still exist.
  music_.start_music(ticks_per_second(scene_->get_tempo(), scene_->get_value_b()));
}

void PlayerC::stop_music() { music_.stop_music(); }

int32_t PlayerC::get_music_time() { return music_.get_music_time(); }

void PlayerC::close_music() { music_.close_music(); }

bool PlayerC::dispatch_device_message(plat::Window* window, uint32_t& id) {
  plat::Message msg;
  // Takes at most one message per call. `id` is written only when there was one, so it means
  // nothing after a false result.
  if (!plat::peek_message(msg, window)) return false;
  // Dispatched before the caller sees the id, so the window also receives the stop message that
  // ends the loop in run.
  plat::dispatch_message(msg);
  id = msg.id;
  return true;
}

int32_t PlayerC::screen_color_bits() { return plat::screen_bits_per_pixel(); }
