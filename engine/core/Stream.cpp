/*
 * Reads and writes a graph of engine objects as one flat byte image. Loading builds objects record
 * by record through the factories and turns saved link ids into pointers only once the whole image
 * is read. Saving registers the graph first, because registration order fixes the link ids and the
 * total size, and then writes. The document passes walk the same registration list, and each
 * clears it when done. Buffer size, position and the failure flag are shared by reading and
 * writing; once the flag is set, later reads and writes fail until the operation ends and resets
 * it.
 */
#include "engine/core/Stream.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "engine/core/Controller.hpp"
#include "engine/core/FactoryMap.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/StringTree.hpp"
#include "platform/fs.hpp"
#include "sdk/chunk.hpp"

const char Stream::HEADER[HEADER_SIZE + 1] = "Orvex3D Version 1.06";

namespace {

constexpr char TOP_LEVEL[] = "Top Level";
// The marker as WriteString stores it: a 4-byte length and 9 characters, without a terminating
// zero.
constexpr int TOP_LEVEL_SIZE = 4 + 9;

// The version of a header line: -1/-1 unless the first 20 bytes hold exactly 20 characters
// beginning with "Orvex3D Version " and followed by "<major>.<minor>".
StreamVersion ParseHeader(const uint8_t* data) {
  StreamVersion version;
  char line[Stream::HEADER_SIZE];
  std::memcpy(line, data, sizeof line);
  // A line without its terminating zero is no header (and is not read past its end).
  if (strnlen(line, sizeof line) != Stream::HEADER_SIZE - 1 || std::strncmp(line, Stream::HEADER, 16) != 0)
    return version;
  int major = 0, minor = 0;
  // The minor number is read as two decimal digits, so "1.06" gives {1, 6}.
  if (std::sscanf(line + 16, "%1d.%2d", &major, &minor) == 2) version = {major, minor};
  return version;
}

}  // namespace

// The prefix is replaced first, so "VokSmartVector3DataContainer" passes through both steps and
// comes out as "QelSmartVector3fDataContainer".
std::string Stream::ApplyLegacyNames(std::string name) {
  if (name.compare(0, 3, "Vok") == 0) name.replace(0, 3, "Qel");
  if (name == "QelSmartVector3DataContainer") return "QelSmartVector3fDataContainer";
  if (name == "QelSmartVector2DataContainer") return "QelSmartVector2fDataContainer";
  return name;
}

Stream::Stream() = default;

Stream::~Stream() {
  RemoveAll();
  // EndLoad empties this list, so only records it never processed are released here.
  for (auto& record : m_linkRecords) record->GetObject()->DecrementReferences();
}

// ---- top-level list ----

bool Stream::Insert(Object* object) {
  // Refusing duplicates keeps one reference per list entry, which RemoveObject and RemoveAll each
  // give back exactly once.
  if (object == nullptr || IsTopLevel(object)) return false;
  m_topLevel.push_back(object);
  object->IncrementReferences();
  return true;
}

bool Stream::RemoveObject(Object* object) {
  auto it = std::find(m_topLevel.begin(), m_topLevel.end(), object);
  if (object == nullptr || it == m_topLevel.end()) return false;
  // The entry goes before the reference, since the release may destroy the object and must not
  // leave its pointer in the list.
  m_topLevel.erase(it);
  object->DecrementReferences();
  return true;
}

void Stream::RemoveAll() {
  std::vector<Object*> objects;
  // Swapping first means the list is already empty while destructors run.
  objects.swap(m_topLevel);
  for (Object* o : objects) o->DecrementReferences();
}

Object* Stream::GetObjectAt(int index) const {
  return index >= 0 && index < GetObjectCount() ? m_topLevel[index] : nullptr;
}

bool Stream::IsTopLevel(const Object* object) const {
  return std::find(m_topLevel.begin(), m_topLevel.end(), object) != m_topLevel.end();
}

// ---- registration ----

void Stream::RegisterAll() {
  for (Object* o : m_topLevel) o->Register(*this);
}

void Stream::ClearRegistry() {
  m_registered.clear();
  m_registrationIndex.clear();
  // Last: releasing a held object may end objects whose pointers were registered.
  std::vector<SmartPointer<Object>> holds;
  holds.swap(m_registrationHolds);
}

bool Stream::AppendRegistered(Object* object) {
  // The index is the list size before the push, so it equals the object's position. An object
  // already entered returns false, which lets a caller stop at shared objects and cycles.
  if (!m_registrationIndex.emplace(object, static_cast<int32_t>(m_registered.size())).second) return false;
  m_registered.push_back(object);
  return true;
}

Object* Stream::GetRegisteredAt(int index) const {
  return index >= 0 && index < GetRegisteredCount() ? m_registered[index] : nullptr;
}

// Ids are positions plus one: the first registered object has id 1, and 0 stands for an object
// that is not registered.
int32_t Stream::GetLinkId(const Object* object) const {
  auto it = m_registrationIndex.find(object);
  return it == m_registrationIndex.end() ? 0 : it->second + 1;
}

// ---- loading ----

LinkRecord& Stream::CreateLinkRecord(Object* object) {
  // This reference keeps the object alive until EndLoad or the destructor releases it. The record
  // is allocated separately, so its address, which the link map stores, stays valid as the vector
  // grows.
  object->IncrementReferences();
  m_linkRecords.push_back(std::make_unique<LinkRecord>(object));
  return *m_linkRecords.back();
}

void Stream::AddLinkEntry(int32_t savedLinkId, LinkRecord& record) {
  if (m_failed) return;
  // Id 0 means no link and a repeated id would make links ambiguous, so either one fails the load.
  if (savedLinkId == 0 || !m_linkMap.emplace(static_cast<uint32_t>(savedLinkId), &record).second) Fail();
}

Object* Stream::GetObjectByLinkId(int32_t savedLinkId) const {
  auto it = m_linkMap.find(static_cast<uint32_t>(savedLinkId));
  return savedLinkId == 0 || it == m_linkMap.end() ? nullptr : it->second->GetObject();
}

void Stream::ReadLinkId(LinkRecord& record) {
  int32_t id = 0;
  Read(id);
  // The id is only stored here, because the object it names may come later in the image; EndLoad
  // resolves it.
  record.AddLinkId(id);
}

bool Stream::CanRead(int64_t count, int64_t elementSize) {
  if (m_failed || count < 0 || elementSize < 0) {
    m_failed = true;
    return false;
  }
  // Dividing avoids the overflow that count * elementSize could cause. With 100 bytes left and
  // 12-byte elements, 8 elements pass and 9 fail.
  if (elementSize != 0 && count > GetRemaining() / elementSize) m_failed = true;
  return !m_failed;
}

bool Stream::ReadBytes(void* out, size_t size) {
  if (m_failed || m_readBuffer == nullptr || size > static_cast<size_t>(GetRemaining())) {
    m_failed = true;
    // The output is zeroed on failure, so a caller that checks only later does not work on
    // uninitialised values.
    std::memset(out, 0, size);
    return false;
  }
  std::memcpy(out, m_readBuffer + m_position, size);
  m_position += static_cast<int>(size);
  return true;
}

bool Stream::Read(bool& value) {
  uint8_t byte = 0;
  bool ok = Read(byte);
  value = byte != 0;
  return ok;
}

bool Stream::Skip(int bytes) {
  if (!CanRead(bytes, 1)) return false;
  m_position += bytes;
  return true;
}

bool Stream::ReadRawString(std::string& out) {
  int32_t length = 0;
  out.clear();
  if (!Read(length)) return false;
  // A zero or negative length counts as an empty string, not as a failure; ReadString returns null
  // for it, likewise without setting the flag.
  if (length < 1) return true;
  if (!CanRead(length, 1)) return false;
  out.assign(reinterpret_cast<const char*>(m_readBuffer + m_position), static_cast<size_t>(length));
  m_position += length;
  return true;
}

std::unique_ptr<char[]> Stream::ReadString() {
  int32_t length = 0;
  if (!Read(length) || length < 1 || !CanRead(length, 1)) return nullptr;
  auto text = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  ReadBytes(text.get(), static_cast<size_t>(length));
  text[length] = '\0';
  return text;
}

// Each record is a class name followed by the object's data, with an optional marker string before
// the name. The loop ends normally only when the records use up the buffer; an empty or unknown
// class name ends the load as failed.
bool Stream::ReadRecords() {
  std::string name;
  while (!m_failed && m_position < m_bufferSize) {
    if (!ReadRawString(name) || name.empty()) return false;
    bool topLevel = name == TOP_LEVEL;
    if (topLevel && (!ReadRawString(name) || name.empty())) return false;

    const FactoryEntry* entry = FactoryMap::Find(ApplyLegacyNames(name));
    if (entry == nullptr || entry->streamFactory == nullptr) return false;
    // The factory consumes the object's data and must leave the position at the start of the next
    // record, since records carry no overall length to resynchronise on.
    Object* object = entry->streamFactory(*this);
    if (object == nullptr || m_failed) return false;
    if (topLevel) Insert(object);
  }
  return !m_failed;
}

// Finishes a load whether or not reading succeeded, and is the one place that resets the reading
// state. The link records hold every object until the end, so the checks in between can drop links
// without destroying anything still to be visited.
bool Stream::EndLoad(bool succeeded) {
  if (succeeded) {
    // All records have been read by now, so links may point forward as well as backward in the
    // image.
    for (auto& [id, record] : m_linkMap) record->GetObject()->Link(*this, *record);
    // A controller drives only an object whose chain holds it; a target that an image
    // names otherwise would be left dangling when that object goes.
    for (auto& record : m_linkRecords) {
      Object* object = record->GetObject();
      auto* controller = static_cast<Controller*>(object->CastTo(Controller::TYPE));
      if (controller && controller->GetTarget() && !controller->GetTarget()->KeepsController(controller))
        controller->SetTarget(nullptr);
    }
    // A separate loop, so that each check runs after all objects are linked and stray controller
    // targets are cleared.
    for (auto& record : m_linkRecords) record->GetObject()->CheckBackPointers();
    // The recursive passes over the graph (registration, updates, drawing, name search,
    // string trees) must not run out of stack on a hostile nesting depth.
    std::vector<Object*> loaded;
    loaded.reserve(m_linkRecords.size());
    for (auto& record : m_linkRecords) loaded.push_back(record->GetObject());
    if (Object::LongestLinkPath(loaded, Object::MAX_LINK_DEPTH) > Object::MAX_LINK_DEPTH) succeeded = false;
  }
  // Emptying the list takes away the last outside hold on a rejected graph; the objects themselves
  // last until the link records are released below.
  if (!succeeded) RemoveAll();
  // Drop the load's own references: objects that nothing links die here.
  std::vector<std::unique_ptr<LinkRecord>> records;
  records.swap(m_linkRecords);
  m_linkMap.clear();
  for (auto& record : records) record->GetObject()->DecrementReferences();
  ClearRegistry();
  m_readBuffer = nullptr;
  m_bufferSize = m_position = 0;
  // The flag is reset so that the stream can be used again; the outcome survives only in the
  // return value.
  m_failed = false;
  return succeeded;
}

void Stream::FinishLoad() {
  // Held until the registration is cleared: OnLoaded may replace what an object links to.
  m_registrationHolds.insert(m_registrationHolds.end(), m_registered.begin(), m_registered.end());
  // Works on a copy because OnLoaded is free to change the registration, which would invalidate
  // iteration over the member. The caller must have registered the graph beforehand and must clear
  // it afterwards.
  const std::vector<Object*> objects = m_registered;
  // Buffer usage is set on every object before the first OnLoaded runs.
  for (Object* object : objects) object->SetBufferUsage();
  for (Object* object : objects) object->OnLoaded();
}

// ---- passes of the 3D scene player ----

std::vector<SmartPointer<Object>> Stream::RegisterAllHeld() {
  // The returned pointers hold references, so a pass may change the graph without ending an object
  // still waiting in its list.
  RegisterAll();
  return {m_registered.begin(), m_registered.end()};
}

int Stream::SaveDocumentData(ChunkWriterC& writer) {
  const std::vector<SmartPointer<Object>> objects = RegisterAllHeld();
  int status = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The chunk id is the registration index, so loading finds its objects only if the graph
    // registers in the same order. The class name written first lets LoadDocumentData detect a
    // mismatch.
    writer.begin_chunk(static_cast<uint32_t>(i), DOCUMENT_DATA_VERSION);
    writer.write_string(objects[i]->GetTypeRecord().GetName());
    status |= writer.get_status();
    status |= objects[i]->SaveDocumentData(writer);
    writer.end_chunk();
  }
  ClearRegistry();
  return status;
}

int Stream::LoadDocumentData(ChunkReaderC& reader) {
  const std::vector<SmartPointer<Object>> objects = RegisterAllHeld();
  int status = reader.open_chunk();
  while (status == CHUNK_OK) {
    const uint32_t id = reader.get_chunk_id();
    // A chunk whose id lies beyond the list, or whose class name differs from the object's, is
    // closed unread and the pass goes on with the next.
    Object* object = id < objects.size() ? objects[id].Get() : nullptr;
    if (object != nullptr) {
      char name[DOCUMENT_NAME_BUFFER] = {};
      status |= reader.read_string(name, sizeof name);
      // A name the buffer cut is longer than any class name, so it cannot match.
      if (ApplyLegacyNames(name) == object->GetTypeRecord().GetName()) {
        status |= object->LoadDocumentData(reader);
        reader.close_chunk();
        // CHUNK_END from an object does not stop the pass; any other status besides CHUNK_OK does.
        if (status != CHUNK_OK && status != CHUNK_END) {
          // The registration goes on every path, so that no later pass runs on a stale list.
          ClearRegistry();
          return status;
        }
        status = reader.open_chunk();
        continue;
      }
    }
    reader.close_chunk();
    status = reader.open_chunk();
  }
  ClearRegistry();
  return status;
}

int Stream::BindFileHandlesPass(PlayerContext* context) {
  int status = 0;
  for (auto& object : RegisterAllHeld()) status |= object->BindFileHandles(context);
  ClearRegistry();
  return status;
}

int Stream::PublishParamsPass(PlayerContext* context) {
  int status = 0;
  for (auto& object : RegisterAllHeld()) status |= object->PublishParams(context);
  ClearRegistry();
  return status;
}

void Stream::CollectFileHandlesPass(std::vector<FileHandleC*>& handles) {
  for (auto& object : RegisterAllHeld()) object->CollectFileHandles(handles);
  ClearRegistry();
}

bool Stream::Load(int startOffset, int size, const uint8_t* image) {
  RemoveAll();
  // An image read from offset 0 has no header to take a version from, so it is treated as 1.06.
  // LoadWithHeader passes a nonzero offset and has already set the version.
  if (startOffset == 0) m_version = {1, 6};
  m_readBuffer = image;
  m_bufferSize = size;
  m_position = startOffset;
  m_failed = startOffset < 0 || startOffset > size || (image == nullptr && size > 0);
  // EndLoad runs even when the arguments are bad, so the buffer pointer and the flag are reset on
  // this path too.
  return EndLoad(!m_failed && ReadRecords());
}

bool Stream::LoadFile(const char* path) {
  std::vector<uint8_t> data;
  // The upper limit exists because sizes and positions are kept as int.
  if (path == nullptr || !plat::read_whole_file(path, data) || data.size() < HEADER_SIZE ||
      data.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return false;
  return LoadWithHeader(static_cast<int>(data.size()), data.data());
}

bool Stream::LoadWithHeader(int size, const uint8_t* data) {
  if (data == nullptr || size < HEADER_SIZE) return false;
  m_version = ParseHeader(data);
  if (!m_version.IsValid()) return false;
  return Load(HEADER_SIZE, size, data);
}

// ---- saving ----

void Stream::WriteBytes(const void* data, size_t size) {
  if (m_failed || m_writeBuffer == nullptr || size > static_cast<size_t>(GetRemaining())) {
    m_failed = true;  // the image was sized from GetDiskUsed: a class wrote more than it said
    return;
  }
  std::memcpy(m_writeBuffer + m_position, data, size);
  m_position += static_cast<int>(size);
}

void Stream::WriteString(const char* text) {
  // Null is written like an empty string, as a bare length of 0.
  int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  Write(length);
  if (length > 0) WriteBytes(text, static_cast<size_t>(length));
}

bool Stream::SaveToMemory(std::vector<uint8_t>& image) {
  RegisterAll();
  std::unordered_set<const Object*> topLevel(m_topLevel.begin(), m_topLevel.end());
  // Summed in 64 bits so that the range test below sees the true total. Two top-level objects add
  // 26 bytes of markers; Insert admits no duplicates, so this matches the one marker written per
  // object.
  int64_t total = int64_t{TOP_LEVEL_SIZE} * GetObjectCount();
  for (const Object* o : m_registered) total += o->GetDiskUsed();

  bool ok = total <= std::numeric_limits<int>::max();
  if (ok) {
    image.assign(static_cast<size_t>(total), 0);
    m_writeBuffer = image.data();
    m_bufferSize = static_cast<int>(total);
    m_position = 0;
    m_failed = false;
    // The registration must stay in place until this loop ends, since GetLinkId answers from it.
    for (const Object* o : m_registered) {
      if (topLevel.count(o)) WriteString(TOP_LEVEL);
      o->Save(*this);
    }
    // A class that wrote less than its GetDiskUsed also fails the save, because the sizes must
    // agree exactly.
    ok = !m_failed && m_position == m_bufferSize;
  }
  ClearRegistry();
  m_writeBuffer = nullptr;
  m_bufferSize = m_position = 0;
  m_failed = false;
  if (!ok) image.clear();
  return ok;
}

bool Stream::SaveFile(const char* path) {
  std::vector<uint8_t> image;
  if (path == nullptr || !SaveToMemory(image)) return false;
  // The header is put in front afterwards and is not part of the size computed in SaveToMemory;
  // LoadWithHeader skips it again.
  image.insert(image.begin(), HEADER, HEADER + HEADER_SIZE);
  return plat::write_whole_file(path, image.data(), image.size());
}

// ---- sizes and inspection ----

int Stream::GetDiskUsed() {
  RegisterAll();
  int size = 0;
  // Counts the objects' own records only: neither the top-level markers nor the file header is
  // included.
  for (const Object* o : m_registered) size += o->GetDiskUsed();
  ClearRegistry();
  return size;
}

int Stream::GetMemoryUsed() {
  RegisterAll();
  int size = 0;
  for (const Object* o : m_registered) size += o->GetMemoryUsed();
  ClearRegistry();
  return size;
}

bool Stream::SaveStringTrees(const char* path, int indent) {
  if (path == nullptr) return false;
  StringTree root(1, 0, GetObjectCount(), 0);
  // The path becomes the root's text, and each top-level object becomes one child in list order.
  root.SetString(0, StringTree::FormatText(path));
  for (int i = 0; i < GetObjectCount(); ++i) root.SetChild(i, m_topLevel[i]->GetStringTree(false));
  return root.SaveFile(path, indent);
}
