/*
 * Moves an engine scene graph between scene files, document chunks and memory, and answers the
 * host's questions about it. A scene arrives through import_file(), load() or set_scene_root();
 * each drops the previous one first and lists the cameras once the new root is in place. The root
 * is held by a counted pointer, while the camera list holds plain pointers into the graph, so the
 * two must change together. Work on the engine's objects mostly goes through a scratch Stream
 * holding the root, inside a PlayerContextScope whose record names the phase, such as Save, Load
 * or Publish.
 */
#include "plugins/hox/hox_scene_import.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/CameraNode.hpp"
#include "platform/debug.hpp"
#include "plugins/hox/hox_chunks.hpp"
#include "plugins/hox/hox_scene_tree.hpp"
#include "plugins/hox/hox_shared.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/time_base.hpp"

namespace {

constexpr uint32_t SETTINGS_CHUNK = 0x1000;
constexpr uint32_t IMAGE_CHUNK = 0x2000;
// The scene objects' document data (file indices and the like), one sub-chunk per object.
constexpr uint32_t DOCUMENT_DATA_CHUNK = 0x3000;
// Shared by all three chunks. load() skips a chunk of any other version and still reports success,
// so raising this number alone would make existing documents open without their scene.
constexpr uint32_t VERSION = 104;
// The save's status when the scene cannot be written into a stream image.
constexpr int32_t SCENE_NOT_WRITTEN = 4;

const char* const HOX_EXTENSIONS[] = {"hox"};

// The information text of every HOX importer.
char g_info[256];

// The counted scene node, when `object` is one.
Node* as_node(Object* object) {
  return object ? static_cast<Node*>(object->CastTo(Node::TYPE)) : nullptr;
}

// A camera is added before its own children are searched. If child A is a camera holding camera B,
// and C is a camera after A, the indices are A 0, B 1, C 2. The effect picks its camera by this
// index, so a different order would change which one is shown. Empty child slots are passed over.
void collect_cameras_below(const Node& node, std::vector<CameraNode*>& cameras) {
  for (int i = 0; i < node.GetQuantity(); ++i) {
    SmartPointer<Spatial> child = node.GetChildAt(i);
    if (!child) continue;
    if (Object* camera = child->CastTo(CameraNode::TYPE))
      cameras.push_back(static_cast<CameraNode*>(camera));
    if (const Node* inner = as_node(child)) collect_cameras_below(*inner, cameras);
  }
}

// The node itself is not counted: a root with two children, one of them holding three leaves,
// gives 5.
int count_descendants(const Node& node) {
  int count = 0;
  for (int i = 0; i < node.GetQuantity(); ++i) {
    SmartPointer<Spatial> child = node.GetChildAt(i);
    if (!child) continue;
    ++count;
    if (const Node* inner = as_node(child)) count += count_descendants(*inner);
  }
  return count;
}

}  // namespace

HoxSceneImportC::~HoxSceneImportC() { release_scene(); }

DataObjectC* HoxSceneImportC::create() const { return new HoxSceneImportC; }

EditObjectC* HoxSceneImportC::create_linked(EditObjectC* original) const {
  return new HoxSceneImportC(original);
}

void HoxSceneImportC::copy(const EditObjectC*) {}

// The source must be a HoxSceneImportC, as the cast is unchecked. The scene and camera list of
// this object stay as they are, and the file handles are copied as pointers, so both objects refer
// to the same files.
void HoxSceneImportC::restore(const EditObjectC* source) {
  const auto* other = static_cast<const HoxSceneImportC*>(source);
  file_name_ = other->file_name_;
  referenced_files_ = other->referenced_files_;
  for (int32_t i = 0; i < SETTING_COUNT; ++i) settings_[i] = other->settings_[i];
}

// The cameras go first because clearing the root may free the nodes they point to.
void HoxSceneImportC::release_scene() {
  cameras_.clear();
  scene_root_ = nullptr;
}

void HoxSceneImportC::set_scene_root(Node* root) {
  release_scene();
  scene_root_ = root;
  collect_cameras();
}

// The settings chunk is finished before the scene is tried, so it is in the document even when
// SCENE_NOT_WRITTEN is returned.
int32_t HoxSceneImportC::save(ChunkWriterC* writer) {
  PlayerContext record(PlayerContext::Save);
  PlayerContextScope scope(record);

  writer->begin_chunk(SETTINGS_CHUNK, VERSION);
  writer->write_name(file_name_.c_str());
  writer->write(settings_, sizeof settings_);
  writer->end_chunk();

  std::vector<uint8_t> image;
  Stream stream;
  if (scene_root_) stream.Insert(scene_root_);
  // The chunk stores the byte count as int32_t, so an image above 2147483647 bytes is refused. The
  // test stands before begin_chunk, which leaves no chunk open on failure.
  if (!stream.SaveToMemory(image) || image.size() > size_t(std::numeric_limits<int32_t>::max()))
    return SCENE_NOT_WRITTEN;

  writer->begin_chunk(IMAGE_CHUNK, VERSION);
  write_fields(writer, int32_t(image.size()));
  if (!image.empty()) writer->write(image.data(), uint32_t(image.size()));
  writer->end_chunk();

  if (scene_root_) {
    Stream scratch;
    scratch.Insert(scene_root_);
    writer->begin_chunk(DOCUMENT_DATA_CHUNK, VERSION);
    scratch.SaveDocumentData(*writer);
    writer->end_chunk();
  }
  return writer->get_status();
}

// The handler runs for each chunk that read_chunks() finds, and its result decides whether reading
// succeeded. The cameras are listed afterwards whatever the status, so the list matches the scene
// that was kept.
int32_t HoxSceneImportC::load(ChunkReaderC* reader) {
  release_scene();
  int32_t status;
  {
    PlayerContext record(PlayerContext::Load);
    PlayerContextScope scope(record);
    status = read_chunks(reader, [&]() -> int32_t {
      // Taken before any field is read; the image's byte count is checked against it below.
      const uint32_t end = chunk_end(reader);
      if (reader->get_chunk_version() != VERSION) return CHUNK_OK;
      if (reader->get_chunk_id() == SETTINGS_CHUNK) {
        char name[NAME_BUFFER_SIZE] = {};
        int32_t result = reader->read_string(name, sizeof name);
        if (result != CHUNK_OK) return result;
        file_name_ = name;
        // Read as one raw block of four int32_t, 16 bytes, just as save() writes it. Adding a
        // setting changes this layout and needs a new VERSION.
        return reader->read(settings_, sizeof settings_);
      }
      if (reader->get_chunk_id() == DOCUMENT_DATA_CHUNK) {
        // Written after the image, so the scene it belongs to is loaded; the file indices it
        // holds are patched into the objects once the whole document is read.
        if (!scene_root_) return CHUNK_OK;
        Stream scratch;
        scratch.Insert(scene_root_);
        // CHUNK_END here means the object sub-chunks have run out, which is the normal finish, so
        // it is turned into CHUNK_OK.
        const int32_t result = scratch.LoadDocumentData(*reader);
        return result == CHUNK_END ? CHUNK_OK : result;
      }
      if (reader->get_chunk_id() != IMAGE_CHUNK) return CHUNK_OK;
      int32_t size = 0;
      int32_t result = read_fields(reader, &size);
      if (result != CHUNK_OK) return result;
      // Checked before anything is allocated: the image lies inside this chunk.
      if (!count_fits(reader, end, size, 1)) return CHUNK_IO_ERROR;
      std::vector<uint8_t> image(size_t(size), 0);
      if (size > 0 && (result = reader->read(image.data(), uint32_t(size))) != CHUNK_OK) return result;
      // A second image chunk replaces the scene of the first, and the old cameras and root are
      // dropped before the new objects are built.
      release_scene();
      Stream stream;
      Node* root = nullptr;
      if (stream.Load(0, size, image.data()) && stream.GetObjectCount() > 0)
        root = as_node(stream.GetObjectAt(0));
      if (root) {
        // Stored while the stream still exists, so the scene has its own reference when the stream
        // is destroyed.
        scene_root_ = root;
        stream.RegisterAll();
        stream.FinishLoad();
        stream.ClearRegistry();
      } else if (size > 0) {
        // A size of zero is not reported, since a document saved without a scene may hold an empty
        // image.
        plat::debug_printf("KVR HOX Scene '%s': the scene stream does not load\n", file_name_.c_str());
      }
      return CHUNK_OK;
    });
  }
  collect_cameras();
  return status;
}

const char* HoxSceneImportC::get_file_name() const { return file_name_.c_str(); }

// The old scene goes before the file is read, so a failed import leaves no scene, though the new
// file name is kept.
bool HoxSceneImportC::import_file(const char* path, ImportInterfaceC* host) {
  hox_init_gl_extensions();
  release_scene();
  file_name_ = path ? path : "";
  {
    Stream file;
    if (!file.LoadFile(path) || file.GetObjectCount() == 0) return false;
    Node* root = as_node(file.GetObjectAt(0));
    if (!root) return false;
    // Takes a reference before `file` goes out of scope at the end of this block; the scene would
    // not outlive the stream otherwise.
    scene_root_ = root;
  }
  PlayerContext record(PlayerContext::Publish);
  record.fileList = host;
  record.timeBase = &hox_time_base();
  {
    PlayerContextScope scope(record);
    // The handles are bound first, so they are in place when the scratch stream registers the
    // objects and finishes their loading.
    hox_bind_file_handles_pass(scene_root_, &record);
    Stream scratch;
    scratch.Insert(scene_root_);
    scratch.RegisterAll();
    scratch.FinishLoad();
    scratch.ClearRegistry();
  }
  return collect_cameras();
}

bool HoxSceneImportC::show_properties(DeviceSetC* devices, TimeBaseC* time_base, ImportInterfaceC*) {
  hox_take_time_base(time_base);
  if (!scene_root_) return false;
  GfxDeviceC* device = hox_find_gl_device(devices);
  if (!device) return false;
  PlayerContext record(PlayerContext::Draw);
  record.device = device;
  record.timeBase = time_base ? time_base : &hox_time_base();
  record.deviceSet = devices;
  PlayerContextScope scope(record);
  // True once the user has closed the dialog; false when it could not be shown.
  SceneTreeDialogC dialog(file_name_, scene_root_);
  // Cancel ends the dialog with 0, so zero has to count as shown too.
  return dialog.run() >= 0;
}

bool HoxSceneImportC::has_file_refs() const { return true; }

// Registers the objects once more without FinishLoad(), which load() and import_file() have
// already run. With no scene the scratch stream is simply empty.
void HoxSceneImportC::initialize(int32_t, DeviceSetC*, TimeBaseC* time_base) {
  hox_take_time_base(time_base);
  hox_init_gl_extensions();
  PlayerContext record(PlayerContext::Initialise);
  PlayerContextScope scope(record);
  Stream scratch;
  if (scene_root_) scratch.Insert(scene_root_);
  scratch.RegisterAll();
  scratch.ClearRegistry();
}

// get_file_ref() reads the list built here, so a caller asks for the count first, and again after
// the scene has changed. The list is mutable because this const method refills it.
int32_t HoxSceneImportC::get_file_ref_count() const {
  referenced_files_.clear();
  hox_collect_file_handles_pass(scene_root_, referenced_files_);
  return int32_t(referenced_files_.size());
}

FileHandleC* HoxSceneImportC::get_file_ref(int32_t index) const {
  return index >= 0 && index < int32_t(referenced_files_.size()) ? referenced_files_[size_t(index)]
                                                                 : nullptr;
}

ClassKindC HoxSceneImportC::get_class_kind() const { return CLASS_KIND_IMPORTABLE; }
ClassUidC HoxSceneImportC::get_class_uid() const { return CLASS_UID_HOX_SCENE; }
const char* HoxSceneImportC::get_class_name() const { return HOX_SCENE_NAME; }

// The text holds until the next call on any importer, so callers must copy what they want to keep.
// Sizes are bytes divided by 1024: 2048 bytes show as 2.00KB. Without a scene all three figures
// are 0.
const char* HoxSceneImportC::get_info() {
  int nodes = 0;
  double disk = 0.0, memory = 0.0;
  if (scene_root_) {
    nodes = count_descendants(*scene_root_);
    Stream scratch;
    scratch.Insert(scene_root_);
    disk = scratch.GetDiskUsed() / 1024.0;
    memory = scratch.GetMemoryUsed() / 1024.0;
  }
  std::snprintf(g_info, sizeof g_info, "%d nodes | disk %.2fKB | mem %.2fKB", nodes, disk, memory);
  return g_info;
}

void HoxSceneImportC::eval(int32_t, DeviceSetC*, TimeBaseC*) {}

int32_t HoxSceneImportC::get_duration(TimeBaseC* time_base) {
  hox_take_time_base(time_base);
  const TimeBaseC& base = hox_time_base();
  const int32_t rate = settings_[FRAME_RATE];
  // No frame rate, no length: the conversion would divide by zero.
  if (rate <= 0) return 0;
  // The frames are subtracted as doubles because the difference of two int32_t values can
  // overflow. Frames 0 to 100 at rate 25 come to 4 seconds of ticks.
  const double ticks =
      base.to_ticks(double(settings_[END_FRAME]) - double(settings_[START_FRAME]), double(rate));
  // NaN fails both comparisons below and must be caught first; converting it or an out-of-range
  // double to int32_t is undefined.
  if (std::isnan(ticks)) return 0;
  if (ticks >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (ticks <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(ticks);
}

float HoxSceneImportC::get_start_frame(TimeBaseC* time_base) {
  hox_take_time_base(time_base);
  return float(settings_[START_FRAME]);
}

float HoxSceneImportC::get_end_frame(TimeBaseC* time_base) {
  hox_take_time_base(time_base);
  return float(settings_[END_FRAME]);
}

ClassUidC HoxSceneImportC::get_default_effect_uid() const { return CLASS_UID_HOX_PLAYER; }

// Any pointer may be null when the caller does not want that value.
void HoxSceneImportC::get_settings(int32_t* frame_rate, int32_t* setting_1, int32_t* start,
                                   int32_t* end) const {
  if (frame_rate) *frame_rate = settings_[FRAME_RATE];
  if (setting_1) *setting_1 = settings_[SETTING_1];
  if (start) *start = settings_[START_FRAME];
  if (end) *end = settings_[END_FRAME];
}

// The array parameter is really a pointer, so its length is unchecked: the caller must supply all
// SETTING_COUNT values.
void HoxSceneImportC::set_settings(const int32_t settings[SETTING_COUNT]) {
  for (int32_t i = 0; i < SETTING_COUNT; ++i) settings_[i] = settings[i];
}

// Returns true even without a scene, so import_file() can pass the result on as its own success.
bool HoxSceneImportC::collect_cameras() {
  cameras_.clear();
  if (scene_root_) collect_cameras_below(*scene_root_, cameras_);
  return true;
}

Node* HoxSceneImportC::get_scene_root() const { return scene_root_; }

int32_t HoxSceneImportC::get_camera_count() const { return int32_t(cameras_.size()); }

CameraNode* HoxSceneImportC::get_camera(int32_t index) const {
  return index >= 0 && index < int32_t(cameras_.size()) ? cameras_[size_t(index)] : nullptr;
}

PluginClass::ClassDescC* get_hox_scene_desc() {
  return PluginClass::class_desc<HoxSceneImportC>(
      {.type = CLASS_TYPE_IMPORTER, .uid = CLASS_UID_HOX_SCENE, .kind = CLASS_KIND_IMPORTABLE,
       .name = HOX_SCENE_NAME, .description = "KVR HOX Scene Importer",
       .help_path = "int://HoxScene.html", .extensions = HOX_EXTENSIONS,
       .required_device_count = 1});
}
