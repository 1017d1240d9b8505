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
class ColorRGB;
class OstiController;
class Quaternion;
class Vector3;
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

// The type of an animatable field, recorded beside its address so that a writer that asks
// for one type never writes another type's width into the field.
enum class ParamType : uint8_t { Untyped, Bool, Int32, Float, Vector3, ColorRGB, Quaternion, Vector2 };

template <class T>
struct ParamTypeOf;
template <> struct ParamTypeOf<bool> { static constexpr ParamType value = ParamType::Bool; };
template <> struct ParamTypeOf<int32_t> { static constexpr ParamType value = ParamType::Int32; };
template <> struct ParamTypeOf<float> { static constexpr ParamType value = ParamType::Float; };
template <> struct ParamTypeOf<Vector3> { static constexpr ParamType value = ParamType::Vector3; };
template <> struct ParamTypeOf<ColorRGB> { static constexpr ParamType value = ParamType::ColorRGB; };
template <> struct ParamTypeOf<Quaternion> { static constexpr ParamType value = ParamType::Quaternion; };

class Object {
 public:
  // Longest chain of counted links a stream may load (nodes in nodes, controllers after
  // controllers); the recursive passes over a loaded graph stay far from the stack's end.
  static constexpr int MAX_LINK_DEPTH = 1024;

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

  // Animatable fields by parameter ID. The untyped calls serve classes that compute their
  // fields on request; every other class registers its fields with their type.
  virtual bool AddParam(int32_t id, void* field);
  virtual int RemoveParam(int32_t id);
  virtual void* GetParam(int32_t id) const;
  bool AddParam(int32_t id, void* field, ParamType type);
  template <class T>
  bool AddParam(int32_t id, T* field) {
    return AddParam(id, static_cast<void*>(field), ParamTypeOf<T>::value);
  }
  // The field when it was registered with `type`; null for an unknown ID or another type
  // (an untyped registration matches no type).
  void* GetParam(int32_t id, ParamType type) const;
  template <class T>
  T* GetParamAs(int32_t id) const {
    return static_cast<T*>(GetParam(id, ParamTypeOf<T>::value));
  }
  // The recorded type of a field; Untyped for an unknown ID.
  ParamType GetParamType(int32_t id) const;
  // Bytes a field of the type holds (0 for Untyped).
  static int GetParamSize(ParamType type);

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
  // The after-load pass of a loaded scene (Stream::FinishLoad): first SetBufferUsage on
  // every object, then OnLoaded on every object. SetBufferUsage chooses how the object's
  // data containers mirror into buffer objects; OnLoaded builds what the image does not
  // store. Running either again changes nothing further. The defaults do nothing.
  virtual void SetBufferUsage();
  virtual void OnLoaded();
  // Run by the stream on every object it loaded, after the link pass: a plain back pointer
  // that the image set to an object which does not hold this one is cleared, so that it
  // cannot outlive that object. The default has no back pointers.
  virtual void CheckBackPointers();

  void SetName(const char* name);
  const char* GetName() const { return m_name.get(); }
  int32_t GetID() const { return m_id; }
  uint8_t GetFlag() const { return m_flag; }
  void SetFlag(uint8_t flag) { m_flag = flag; }
  Controller* GetFirstController() const { return m_firstController; }

  int GetReferences() const { return m_references; }
  void IncrementReferences() { ++m_references; }
  // Destroys the object when the count reaches 0. Objects whose count reaches 0 while a
  // destruction runs are queued and destroyed by the outermost call, so releasing a long
  // chain never recurses.
  void DecrementReferences();

  bool IsExactType(const TypeRecord& type) const { return &GetTypeRecord() == &type; }
  bool IsDerivedFrom(const TypeRecord& type) const { return GetTypeRecord().IsDerivedFrom(type); }
  Object* CastTo(const TypeRecord& type) { return IsDerivedFrom(type) ? this : nullptr; }
  const Object* CastTo(const TypeRecord& type) const { return IsDerivedFrom(type) ? this : nullptr; }

  bool AttachController(Controller* controller);
  // Whether the controller is in this object's chain.
  bool HoldsController(const Controller* controller) const;
  // Whether this object holds the controller it is the target of, so that the controller
  // may keep pointing here: its chain, and for the composite controllers their child slots.
  virtual bool KeepsController(const Controller* controller) const { return HoldsController(controller); }
  bool DetachController(Controller* controller);
  OstiController* FindOstiController(int32_t paramID) const;

  // Appends every object this one holds a counted reference to (its first controller, a
  // controller's next, a node's children ...). Each class that holds counted links extends
  // it; the stream's cycle guard and depth limit walk the graph through it alone.
  virtual void GetCountedLinks(std::vector<Object*>& links) const;
  // True when `to` is met walking counted links from `from` (from == to included). A Link
  // that would store `from` in `to` refuses it then: the two would keep each other alive.
  static bool Reaches(const Object* from, const Object* to);
  // The number of objects on the longest path of counted links that starts at one of
  // `starts` (1 for an object without links, 0 for none). Iterative; answers `limit` + 1 as
  // soon as a path grows beyond `limit` or the links close a cycle.
  static int LongestLinkPath(const std::vector<Object*>& starts, int limit);

 protected:
  // The common body of every stream factory: queues a link record for `object` and lets
  // it load itself.
  static Object* LoadNewObject(Stream& stream, Object* object);

  uint8_t m_flag = 0;

 private:
  int32_t m_references = 0;
  bool m_pendingDelete = false;  // queued by a running release
  struct ParamField {
    void* field;
    ParamType type;
  };
  std::unordered_map<int32_t, ParamField> m_params;
  std::unique_ptr<char[]> m_name;
  int32_t m_id;
  SmartPointer<Controller> m_firstController;
};
