#pragma once
// Reads and writes graphs of engine objects as one byte image: every object once, every
// pointer as a link id, created through the class factory map and linked after all objects
// of the image exist. Files carry a 21-byte header line before the image; images kept in
// memory have none and read as version 1.06.
//
// The image comes from outside: every read is checked against the bytes that remain. A
// read past the end marks the stream failed; later reads give zeros, and the load then
// fails and releases everything it created.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.hpp"
#include "engine/core/SmartPointer.hpp"

struct StreamVersion {
  int32_t majorNumber = -1;
  int32_t minorNumber = -1;

  int Value() const { return majorNumber * 100 + minorNumber; }
  bool IsValid() const { return majorNumber > 0 && majorNumber < 10 && minorNumber >= 0 && minorNumber < 100; }
  friend bool operator==(const StreamVersion& a, const StreamVersion& b) { return a.Value() == b.Value(); }
  friend auto operator<=>(const StreamVersion& a, const StreamVersion& b) { return a.Value() <=> b.Value(); }
};

// The per-object record of a load: the saved link ids of the object's pointer fields, in
// the order its Load read them, handed back in the same order to its Link.
class LinkRecord {
 public:
  explicit LinkRecord(Object* object) : m_object(object) {}
  Object* GetObject() const { return m_object; }
  void AddLinkId(int32_t id) { m_linkIds.push_back(id); }
  // The next queued id; 0 (null) when Link asks for more than Load queued.
  int32_t NextLinkId() { return m_readIndex < m_linkIds.size() ? m_linkIds[m_readIndex++] : 0; }

 private:
  Object* m_object;
  size_t m_readIndex = 0;
  std::vector<int32_t> m_linkIds;
};

class Stream {
 public:
  static constexpr int HEADER_SIZE = 21;
  static const char HEADER[HEADER_SIZE + 1];

  Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream();

  // The top-level list; it holds one reference to each object.
  bool Insert(Object* object);
  bool RemoveObject(Object* object);
  void RemoveAll();
  int GetObjectCount() const { return static_cast<int>(m_topLevel.size()); }
  Object* GetObjectAt(int index) const;
  bool IsTopLevel(const Object* object) const;

  // Replaces the top-level list with the objects of image[startOffset, size). On failure
  // the list is left empty and every object the load created is released. A graph whose
  // counted links nest deeper than Object::MAX_LINK_DEPTH fails the load. The objects stay
  // as the image gives them, so that an image loads and saves back byte for byte; whoever
  // loads a scene to use it runs RegisterAll, FinishLoad and ClearRegistry next.
  bool Load(int startOffset, int size, const uint8_t* image);
  bool LoadFile(const char* path);
  // A file's bytes held in memory: the header line gives the version, the image follows it.
  bool LoadWithHeader(int size, const uint8_t* data);
  // The image of every top-level object and everything they reference.
  bool SaveToMemory(std::vector<uint8_t>& image);
  bool SaveFile(const char* path);

  // The after-load pass, on the current registration (the caller runs RegisterAll before
  // and ClearRegistry after; without a registration it does nothing): SetBufferUsage, which
  // only geometry gives content, on every registered object, then OnLoaded on every one,
  // both in registration order. It builds what images do not store (a grouped mesh's
  // normals, as a new container), so an image saved afterwards may differ from the one
  // loaded. Objects that OnLoaded replaces stay alive until the registration is cleared, so
  // that the registered list never points at a freed object.
  void FinishLoad();

  // ---- passes of the 3D scene player over every registered object ----
  // Each registers all, visits the registered objects in registration order and clears the
  // registration. Statuses are the chunk reader's and writer's codes, ORed.
  //
  // One chunk per registered object: id = registration index, version 100, the class name,
  // then what the object's SaveDocumentData writes.
  int SaveDocumentData(ChunkWriterC& writer);
  // Reads such chunks until the reader's open-next-chunk answers other than 0 and returns
  // that answer (the reader's end code when all went well). A chunk goes to the registered object at its id when the name
  // it carries, after the legacy renames, is that object's class name; otherwise, or for an
  // id past the registration, it is skipped. A combined status other than 0 or 1 after an
  // object's part is returned at once.
  int LoadDocumentData(ChunkReaderC& reader);
  int BindFileHandlesPass(PlayerContext* context);
  int PublishParamsPass(PlayerContext* context);
  void CollectFileHandlesPass(std::vector<FileHandleC*>& handles);
  static constexpr uint32_t DOCUMENT_DATA_VERSION = 100;
  // Bytes of the buffer a chunk's class name is read into; longer names are cut and match
  // no class.
  static constexpr uint32_t DOCUMENT_NAME_BUFFER = 1024;

  int GetDiskUsed();
  int GetMemoryUsed();
  bool SaveStringTrees(const char* path, int indent);

  const StreamVersion& GetVersion() const { return m_version; }
  // The current name of a class that older images name differently: the former engine
  // prefix "Vok" becomes "Qel", then the two renamed vector containers get their new names.
  static std::string ApplyLegacyNames(std::string name);

  // ---- registration (saving and the scene passes) ----
  void RegisterAll();
  void ClearRegistry();
  // Enters the object in the registration; false when it was already there.
  bool AppendRegistered(Object* object);
  int GetRegisteredCount() const { return static_cast<int>(m_registered.size()); }
  Object* GetRegisteredAt(int index) const;
  // The id an object is saved under: 1 + its registration index; 0 for null or for an
  // object that is not registered.
  int32_t GetLinkId(const Object* object) const;

  // ---- loading, for the classes' Load and Link ----
  // A new link record for an object the load creates; the stream keeps the object alive
  // until the load is over.
  LinkRecord& CreateLinkRecord(Object* object);
  // Files the record under the object's saved link id; 0 and repeated ids fail the load.
  void AddLinkEntry(int32_t savedLinkId, LinkRecord& record);
  // The object of this load saved under `savedLinkId`; null for 0 and for unknown ids.
  Object* GetObjectByLinkId(int32_t savedLinkId) const;
  // Load side of a pointer field: reads its saved link id and queues it on the record.
  void ReadLinkId(LinkRecord& record);
  // Link side: the object of the record's next link id when it is a T, else null.
  template <class T>
  T* ResolveLink(LinkRecord& record) const {
    Object* object = GetObjectByLinkId(record.NextLinkId());
    return object && object->IsDerivedFrom(T::TYPE) ? static_cast<T*>(object) : nullptr;
  }

  bool HasFailed() const { return m_failed; }
  void Fail() { m_failed = true; }
  int GetRemaining() const { return m_bufferSize - m_position; }
  // True when `count` elements of `elementSize` bytes remain; otherwise fails the stream.
  // Loaders call it before allocating from a count they read.
  bool CanRead(int64_t count, int64_t elementSize);

  template <class T>
  bool Read(T& value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (ReadBytes(&value, sizeof(T))) return true;
    value = T{};
    return false;
  }
  bool Read(bool& value);
  template <class T>
  bool ReadArray(T* values, int count) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    return CanRead(count, sizeof(T)) && ReadBytes(values, sizeof(T) * static_cast<size_t>(count));
  }
  bool Skip(int bytes);
  // int32 length, then the bytes: a new NUL-terminated copy, null for a length below 1.
  std::unique_ptr<char[]> ReadString();

  // ---- saving, for the classes' Save ----
  template <class T>
  void Write(T value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    WriteBytes(&value, sizeof(T));
  }
  void Write(bool value) { Write(static_cast<uint8_t>(value ? 1 : 0)); }
  template <class T>
  void WriteArray(const T* values, int count) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (count > 0) WriteBytes(values, sizeof(T) * static_cast<size_t>(count));
  }
  // int32 length (0 for null), then the bytes without terminator.
  void WriteString(const char* text);

 private:
  bool ReadBytes(void* out, size_t size);
  bool ReadRawString(std::string& out);
  void WriteBytes(const void* data, size_t size);
  bool ReadRecords();
  // RegisterAll, and a reference on each registered object for the pass that follows.
  std::vector<SmartPointer<Object>> RegisterAllHeld();
  // Links a read image and checks the graph, or releases what the load made; the result.
  bool EndLoad(bool succeeded);

  StreamVersion m_version;
  std::vector<Object*> m_topLevel;
  // While loading: saved link id -> record, iterated in ascending unsigned order.
  std::map<uint32_t, LinkRecord*> m_linkMap;
  std::vector<std::unique_ptr<LinkRecord>> m_linkRecords;
  // While registering: registration order, and each object's index in it.
  std::vector<Object*> m_registered;
  std::unordered_map<const Object*, int32_t> m_registrationIndex;
  // References FinishLoad takes on the registered objects, dropped with the registration.
  std::vector<SmartPointer<Object>> m_registrationHolds;

  int m_bufferSize = 0;
  int m_position = 0;
  const uint8_t* m_readBuffer = nullptr;
  uint8_t* m_writeBuffer = nullptr;
  bool m_failed = false;
};
