/*
 * Lets a demo scene serve as an image by drawing it into an off-screen buffer whose texture can
 * then be bound. Importables made with the default constructor enter a process-wide list; a change
 * to that list or to an alive flag only clears up_to_date, and the next update_buffers() shares
 * out buffers by rounded size and stores each importable's place in the table as its
 * buffer_index_. eval() refreshes the table before it draws, while bind_texture() only hands over
 * what the buffer holds. Importables of equal rounded size share one buffer, so a picture has to
 * be bound before another of them is evaluated.
 */
#include "player/scene_to_image.hpp"

#include <algorithm>
#include <cstdio>

#include "player/demo_host.hpp"
#include "player/demo_scene.hpp"
#include "player/scene_import.hpp"
#include "sdk/chunk.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/layer_effect.hpp"

namespace {

constexpr char kClassName[] = "Scene to Image";
// Every CLEAR_* bit, and the one above them for devices that know more buffers.
constexpr uint32_t kClearEverything = 0xF;

// Every importable made with the default constructor, in order of creation, until destroyed.
std::vector<SceneToImageImportC*>& instances() {
  // Built on first use, so an importable constructed during static initialisation already finds
  // the list.
  static std::vector<SceneToImageImportC*> list;
  return list;
}

std::vector<SceneToImageImportC::BufferEntryC>& buffer_table() {
  static std::vector<SceneToImageImportC::BufferEntryC> table;
  return table;
}

// True while the buffer table matches the instance list.
bool up_to_date = false;

// Serves the shared table and a half-built one alike; clearing afterwards leaves no released
// pointer behind.
void release_buffers(std::vector<SceneToImageImportC::BufferEntryC>& table) {
  for (auto& entry : table) DataObjectC::release(entry.buffer);
  table.clear();
}

GfxDeviceC* graphics_device(DeviceSetC* devices) {
  return devices ? static_cast<GfxDeviceC*>(devices->find_by_super_class(CLASS_KIND_GFX_DEVICE))
                 : nullptr;
}

}  // namespace

int32_t nearest_power_of_two(int32_t n) {
  if (n <= 0) return 0;
  // The arithmetic is 64-bit because for n above 2^30 the doubling reaches 2^31, which int32_t
  // cannot hold.
  constexpr int64_t kLargest = int64_t(1) << 30;
  // Starts at the lowest set bit of n, itself a power of two, and doubles up to n or beyond. For
  // 640 that is 128, 256, 512, 1024; lower is 512, and 640 - 512 = 128 is less than (1024 - 640) /
  // 2 = 192, so the result is 512. An exact power stops at itself and is kept.
  int64_t b = int64_t(n) & -int64_t(n);
  while (b < n) b *= 2;
  const int64_t lower = b / 2;
  const int64_t nearest = n - lower < (b - n) / 2 ? lower : b;
  return int32_t(std::min(nearest, kLargest));
}

SceneToImageImportC::SceneToImageImportC() { register_instance(this); }

SceneToImageImportC::SceneToImageImportC(EditObjectC* original) : ImageImportableC(original) {
  const auto* source = static_cast<const SceneToImageImportC*>(original);
  file_ = source->file_;
  name_ = source->name_;
  // update_buffers() walks only the instance list, so a linked copy gets its index from here,
  // copy() or restore().
  buffer_index_ = source->buffer_index_;
}

SceneToImageImportC::~SceneToImageImportC() {
  if (!get_original()) unregister_instance(this);
}

DataObjectC* SceneToImageImportC::create() const { return new SceneToImageImportC; }

EditObjectC* SceneToImageImportC::create_linked(EditObjectC* original) const {
  return new SceneToImageImportC(original);
}

// No device set is at hand here, so the table is only marked stale; the rebuild reads is_alive()
// for itself.
void SceneToImageImportC::set_alive(bool alive) {
  ImageImportableC::set_alive(alive);
  up_to_date = false;
}

void SceneToImageImportC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const SceneToImageImportC*>(source);
  file_ = other->file_;
  name_ = other->name_;
  buffer_index_ = other->buffer_index_;
}

void SceneToImageImportC::restore(const EditObjectC* source) { copy(source); }

int32_t SceneToImageImportC::save(ChunkWriterC* writer) {
  writer->begin_chunk(SCENE_TO_IMAGE_CHUNK, 1);
  writer->write_name(name_.c_str());
  // A pointer means nothing in a stored document, so the file is written as its tag.
  const int32_t index = file_ ? file_->get_tag() : -1;
  const int32_t status = writer->write(&index, sizeof index);
  writer->end_chunk();
  return status;
}

int32_t SceneToImageImportC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    if (reader->get_chunk_id() != SCENE_TO_IMAGE_CHUNK || reader->get_chunk_version() != 1)
      return CHUNK_OK;
    char name[NAME_BUFFER_SIZE];
    int32_t status = reader->read_string(name, sizeof name);
    if (status != CHUNK_OK) return status;
    // Taken before the index is read: if that read fails, the new name stays and file_ is
    // unchanged.
    name_ = name;
    int32_t index = -1;
    status = reader->read(&index, sizeof index);
    if (status != CHUNK_OK) return status;
    // The patch holds the address of file_, so this importable has to stay in place until the
    // patches are applied.
    if (index != -1) reader->add_patch(&file_, index);
    return CHUNK_OK;
  });
}

const char* SceneToImageImportC::get_file_name() const { return name_.c_str(); }

bool SceneToImageImportC::create_empty(ImportInterfaceC*) {
  name_ = kClassName;
  return true;
}

bool SceneToImageImportC::has_file_refs() const { return true; }

void SceneToImageImportC::initialize(int32_t reason, DeviceSetC* devices, TimeBaseC*) {
  if (reason == INIT_REASON_PLAY) update_buffers(devices);
}

int32_t SceneToImageImportC::get_file_ref_count() const { return file_ ? 1 : 0; }

FileHandleC* SceneToImageImportC::get_file_ref(int32_t index) const {
  return index == 0 ? file_ : nullptr;
}

ClassKindC SceneToImageImportC::get_class_kind() const { return CLASS_KIND_IMAGE; }

ClassUidC SceneToImageImportC::get_class_uid() const { return CLASS_UID_SCENE_TO_IMAGE; }

const char* SceneToImageImportC::get_class_name() const { return kClassName; }

const char* SceneToImageImportC::get_info() {
  // Static storage starts zeroed, so a first call without a scene returns an empty string.
  static char info[256];
  if (const DemoSceneC* scene = get_scene())
    std::snprintf(info, sizeof info, "%d x %d", scene->get_width(), scene->get_height());
  return info;
}

// Checks both that the file holds a scene importable and that this has a scene, so callers can use
// the result's get_scene() without a test of their own.
SceneImportC* SceneToImageImportC::scene_import() const {
  SceneImportC* import = scene_import_of(file_);
  return import && import->get_scene() ? import : nullptr;
}

DemoSceneC* SceneToImageImportC::get_scene() const {
  SceneImportC* import = scene_import();
  return import ? import->get_scene() : nullptr;
}

void SceneToImageImportC::eval(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) {
  // Has to come first: a rebuild may change buffer_index_ and replace the table read below.
  update_buffers(devices);
  SceneImportC* import = scene_import();
  if (!import) return;
  const auto& table = buffer_table();
  // The index is -1 without a scene, and a rebuild that found no graphics device leaves the table
  // empty while indices from 0 up stay assigned.
  if (buffer_index_ < 0 || size_t(buffer_index_) >= table.size()) return;
  GfxBufferC* buffer = table[size_t(buffer_index_)].buffer;
  GfxDeviceC* device = graphics_device(devices);
  if (!buffer || !device) return;
  // Once this succeeds, each way out has to call end_drawing(), or the scene would still count as
  // being drawn.
  if (!import->begin_drawing()) return;

  GfxBufferC* previous = device->set_render_target(buffer);
  auto* viewport = static_cast<GfxViewportC*>(device->query_interface(CLASS_KIND_GFX_VIEWPORT));
  // The target is already switched here, so this exit puts the previous one back as well.
  if (buffer->get_state() == 1 || !viewport) {
    device->set_render_target(previous);
    import->end_drawing();
    return;
  }
  DemoSceneC* scene = import->get_scene();
  const Box2C kept_viewport = viewport->get_viewport();
  const Box2C kept_layout = viewport->get_layout();
  // Measured in the scene's layout size, not the buffer's rounded sides: a 640 x 480 scene gets
  // the box (0, 0) to (640, 480), though its table entry is 512 x 512.
  const Box2C whole(Vec2C(0.0f, 0.0f), Vec2C(float(scene->get_width()), float(scene->get_height())));
  device->begin_frame();
  viewport->set_viewport(whole);
  viewport->set_layout(whole);
  // The buffer may still hold the picture of another importable of the same rounded size, so
  // everything is cleared first.
  device->clear(kClearEverything, scene->get_layout_color(), 1.0f, 0);
  device->begin_draw();
  render_scene(scene, time, devices, time_base);
  viewport->set_viewport(kept_viewport);
  viewport->set_layout(kept_layout);
  device->end_draw();
  device->end_frame();
  // Flushed while the buffer is still the render target; the previous target returns only
  // afterwards.
  device->flush();
  device->set_render_target(previous);
  import->end_drawing();
}

int32_t SceneToImageImportC::get_duration(TimeBaseC*) {
  const DemoSceneC* scene = get_scene();
  return scene ? scene->get_end_time() : 0;
}

float SceneToImageImportC::get_start_frame(TimeBaseC*) { return 0.0f; }

float SceneToImageImportC::get_end_frame(TimeBaseC* time_base) {
  const DemoSceneC* scene = get_scene();
  return scene ? scene_end_frame(scene->get_end_time(), time_base) : 0.0f;
}

ClassUidC SceneToImageImportC::get_default_effect_uid() const {
  return SCENE_TO_IMAGE_DEFAULT_EFFECT;
}

// Even two importables of the same file count as different.
bool SceneToImageImportC::equals(const ImportableC*) const { return false; }

float SceneToImageImportC::get_width() const {
  const DemoSceneC* scene = get_scene();
  return scene ? float(scene->get_width()) : 0.0f;
}

float SceneToImageImportC::get_height() const {
  const DemoSceneC* scene = get_scene();
  return scene ? float(scene->get_height()) : 0.0f;
}

int32_t SceneToImageImportC::get_data_width() const { return 0; }
int32_t SceneToImageImportC::get_data_height() const { return 0; }
int32_t SceneToImageImportC::get_data_pitch() const { return 0; }
int32_t SceneToImageImportC::get_data_bpp() const { return 0; }
const uint8_t* SceneToImageImportC::get_data() const { return nullptr; }

void SceneToImageImportC::bind_texture(GfxDeviceC* device, uint32_t flags) {
  const auto& table = buffer_table();
  if (buffer_index_ < 0 || size_t(buffer_index_) >= table.size()) return;
  // Draws nothing itself; without a buffer the device's texture binding is left as it was.
  if (GfxBufferC* buffer = table[size_t(buffer_index_)].buffer) buffer->bind_texture(device, flags);
}

void SceneToImageImportC::register_instance(SceneToImageImportC* importable) {
  auto& list = instances();
  // unregister_instance() erases a single entry, so a duplicate would leave a dangling pointer in
  // the list.
  if (std::find(list.begin(), list.end(), importable) != list.end()) return;
  list.push_back(importable);
  up_to_date = false;
}

void SceneToImageImportC::unregister_instance(SceneToImageImportC* importable) {
  auto& list = instances();
  const auto found = std::find(list.begin(), list.end(), importable);
  if (found != list.end()) list.erase(found);
  // With nobody left to trigger a rebuild, the buffers go at once; the next registration clears
  // up_to_date again.
  if (list.empty())
    release_buffers(buffer_table());
  else
    up_to_date = false;
}

void SceneToImageImportC::update_buffers(DeviceSetC* devices) {
  if (up_to_date) return;
  up_to_date = true;
  std::vector<BufferEntryC> fresh;
  for (SceneToImageImportC* importable : instances()) {
    // An importable that is not alive keeps no index: in the new table its old one would
    // name another size's buffer, or none.
    const DemoSceneC* scene = importable->is_alive() ? importable->get_scene() : nullptr;
    if (!scene) {
      importable->buffer_index_ = -1;
      continue;
    }
    // Scenes of 640 x 480 and 600 x 500 both round to 512 x 512 and so share one entry.
    const int32_t w = nearest_power_of_two(scene->get_width());
    const int32_t h = nearest_power_of_two(scene->get_height());
    auto same = std::find_if(fresh.begin(), fresh.end(),
                             [&](const BufferEntryC& e) { return e.width == w && e.height == h; });
    // insert() returns a fresh iterator, needed because growing the vector invalidates the old
    // one.
    if (same == fresh.end()) same = fresh.insert(fresh.end(), BufferEntryC{nullptr, w, h});
    importable->buffer_index_ = int32_t(same - fresh.begin());
  }
  auto& table = buffer_table();
  for (BufferEntryC& entry : fresh) {
    auto old = std::find_if(table.begin(), table.end(), [&](const BufferEntryC& e) {
      return e.width == entry.width && e.height == entry.height;
    });
    if (old == table.end()) continue;
    // The buffer moves to the new table and its old entry is erased, so the release below reaches
    // only sizes no longer wanted.
    entry.buffer = old->buffer;
    table.erase(old);
  }
  release_buffers(table);
  GfxDeviceC* device = graphics_device(devices);
  if (!device) {
    release_buffers(fresh);
    return;
  }
  for (BufferEntryC& entry : fresh) {
    if (entry.buffer) continue;
    entry.buffer = device->create_buffer();
    if (entry.buffer && !entry.buffer->init(BUFFER_TEXTURE, entry.width, entry.height)) {
      // The entry stays with a null buffer, since removing it would shift the indices already
      // handed out.
      entry.buffer->release();
      entry.buffer = nullptr;
    }
  }
  table = std::move(fresh);
}

const std::vector<SceneToImageImportC::BufferEntryC>& SceneToImageImportC::get_buffer_table() {
  return buffer_table();
}
