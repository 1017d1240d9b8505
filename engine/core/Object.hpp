#pragma once
// The root of every engine class: reference count, name, flag byte, ID, the chain of
// attached controllers, the map from parameter IDs to animatable fields, the type record,
// and the virtual operations of the stream, the inspection trees and the player passes.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/FactoryMap.hpp"
#include "engine/core/SmartPointer.hpp"
#include "engine/core/TypeRecord.hpp"

class Controller;
class OstiController;
class LinkRecord;
class Stream;
class StringTree;
// Player-side types of the document and the 3D scene player.
class ChunkReaderC;
class ChunkWriterC;
class FileHandleC;
class PlayerContext;

// In the class body of every engine class derived from Object (it leaves the body private).
#define ENGINE_DECLARE_CLASS                                          \
 public:                                                              \
  static const TypeRecord TYPE;                                       \
  const TypeRecord& GetTypeRecord() const override { return TYPE; }  \
  static bool RegisterStreamFactory();                                \
  static Object* StreamFactory(Stream& stream);                       \
  static Object* CreateEmpty();                                       \
                                                                      \
 private:

// In the class's source file: the record, the creators and the registration of the class
// under "Qel" + its name, run by a static initialiser of that file. The key is built from
// the literal, not from the record.
#define ENGINE_IMPLEMENT_TYPE_AND_REGISTRATION(Class, BaseRecord)                          \
  constinit const TypeRecord Class::TYPE(#Class, BaseRecord);                              \
  bool Class::RegisterStreamFactory() {                                                    \
    FactoryMap::Register("Qel" #Class, FactoryEntry{&Class::StreamFactory, &Class::CreateEmpty}); \
    return true;                                                                           \
  }                                                                                        \
  namespace {                                                                              \
  [[maybe_unused]] const bool g_registered##Class = Class::RegisterStreamFactory();        \
  }

// A class the stream never creates.
#define ENGINE_IMPLEMENT_ABSTRACT_CLASS(Class, Base)             \
  Object* Class::StreamFactory(Stream&) { return nullptr; }      \
  Object* Class::CreateEmpty() { return nullptr; }               \
  ENGINE_IMPLEMENT_TYPE_AND_REGISTRATION(Class, &Base::TYPE)

// A class the stream creates with its default constructor.
#define ENGINE_IMPLEMENT_CLASS(Class, Base)                                                \
  Object* Class::StreamFactory(Stream& stream) { return LoadNewObject(stream, new Class); } \
  Object* Class::CreateEmpty() { return nullptr; }                                         \
  ENGINE_IMPLEMENT_TYPE_AND_REGISTRATION(Class, &Base::TYPE)

// The same, for the classes that also supply an empty creator.
#define ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(Class, Base)                                     \
  Object* Class::StreamFactory(Stream& stream) { return LoadNewObject(stream, new Class); } \
  Object* Class::CreateEmpty() { return new Class; }                                       \
  ENGINE_IMPLEMENT_TYPE_AND_REGISTRATION(Class, &Base::TYPE)

class Object {
 public:
  static const TypeRecord TYPE;
  virtual const TypeRecord& GetTypeRecord() const { return TYPE; }
  static bool RegisterStreamFactory();
  static Object* StreamFactory(Stream& stream);
  static Object* CreateEmpty();

  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // Stream passes. Load reads the record after its class name; Link resolves the link ids
  // that Load queued, in the same order; Register enters the object (once) and everything
  // it references into the stream's registration; Save writes the whole record.
  virtual void Load(Stream& stream, LinkRecord& record);
  virtual void Link(Stream& stream, LinkRecord& record);
  virtual bool Register(Stream& stream);
  virtual void Save(Stream& stream) const;

  virtual std::unique_ptr<StringTree> GetStringTree(bool expand) const;
  virtual int GetMemoryUsed() const;
  // Exactly the bytes Save writes.
  virtual int GetDiskUsed() const;

  // Animatable fields by parameter ID.
  virtual bool AddParam(int32_t id, void* field);
  virtual int RemoveParam(int32_t id);
  virtual void* GetParam(int32_t id) const;

  // Passes of the 3D scene player; the defaults do nothing.
  virtual int SaveDocumentData(ChunkWriterC& writer);
  virtual int LoadDocumentData(ChunkReaderC& reader);
  virtual int BindFileHandles(PlayerContext* context);
  virtual void CollectFileHandles(std::vector<FileHandleC*>& handles);
  virtual int PublishParams(PlayerContext* context);

  // This object when its name equals `name` (both non-null, case-sensitive); containers
  // extend the search to what they hold.
  virtual Object* GetObjectByName(const char* name);
  virtual void GetAllObjectsByName(const char* name, std::vector<Object*>& objects);
  virtual Object* Clone();
  virtual void OnLoaded();

  void SetName(const char* name);
  const char* GetName() const { return m_name.get(); }
  int32_t GetID() const { return m_id; }
  uint8_t GetFlag() const { return m_flag; }
  Controller* GetFirstController() const { return m_firstController; }

  int GetReferences() const { return m_references; }
  void IncrementReferences() { ++m_references; }
  // Destroys the object when the count reaches 0.
  void DecrementReferences();

  bool IsExactType(const TypeRecord& type) const { return &GetTypeRecord() == &type; }
  bool IsDerivedFrom(const TypeRecord& type) const { return GetTypeRecord().IsDerivedFrom(type); }
  Object* CastTo(const TypeRecord& type) { return IsDerivedFrom(type) ? this : nullptr; }
  const Object* CastTo(const TypeRecord& type) const { return IsDerivedFrom(type) ? this : nullptr; }

  bool AttachController(Controller* controller);
  // Whether the controller is in this object's chain.
  bool HoldsController(const Controller* controller) const;
  bool DetachController(Controller* controller);
  OstiController* FindOstiController(int32_t paramID) const;

 protected:
  // The common body of every stream factory: queues a link record for `object` and lets
  // it load itself.
  static Object* LoadNewObject(Stream& stream, Object* object);
  // True when `object` is met walking from `start` along first-controller and next links:
  // linking `start` under `object` would then close a reference cycle.
  static bool ControllerChainReaches(const Controller* start, const Object* object);

  uint8_t m_flag = 0;

 private:
  int32_t m_references = 0;
  std::unordered_map<int32_t, void*> m_params;
  std::unique_ptr<char[]> m_name;
  int32_t m_id;
  SmartPointer<Controller> m_firstController;
};
