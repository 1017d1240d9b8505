#pragma once
// The roots of the framework's objects. `DataObjectC` makes every object creatable and
// destroyable through its own virtual operations, so that an object made by one module (the
// executable or a plug-in library) is also freed by that module. `EditObjectC` adds what the
// composition's editable objects share: the link to the object a linked copy was made from, an
// undo recorder, deep and linked copies, and saving and loading as chunks.
#include <cstdint>

class ChunkReaderC;
class ChunkWriterC;
class EditObjectC;

class DataObjectC {
 public:
  DataObjectC() = default;
  DataObjectC(const DataObjectC&) = delete;
  DataObjectC& operator=(const DataObjectC&) = delete;

  // A new object of the same concrete class, made with its default constructor.
  virtual DataObjectC* create() const = 0;
  // Destroys the object through its virtual destructor, in the module that made it.
  virtual void release();
  virtual void set_alive(bool alive);
  virtual bool is_alive() const;
  virtual ~DataObjectC();

  // `release` that also accepts null.
  static void release(DataObjectC* object) {
    if (object) object->release();
  }

 private:
  bool alive_ = true;
};

// Records edits. The framework hands it snapshots of objects about to change and tells it of
// keys (and other sub-objects) that were added or removed; the recorder owns what it receives.
class UndoC {
 public:
  static constexpr int32_t REMOVED = 1;
  static constexpr int32_t ADDED = 2;

  virtual ~UndoC();
  virtual void add_snapshot(EditObjectC* snapshot) = 0;
  // `operation` is REMOVED or ADDED.
  virtual void add_key_change(EditObjectC* object, int32_t operation) = 0;
};

class EditObjectC : public DataObjectC {
 public:
  EditObjectC() = default;
  // For `create_linked`: a linked copy of `original`, which shares the original's owned
  // sub-objects and must never free them.
  explicit EditObjectC(EditObjectC* original) : original_(original) {}
  ~EditObjectC() override;

  // A new object of the same concrete class, linked to `original` and owning no sub-objects.
  virtual EditObjectC* create_linked(EditObjectC* original) const = 0;
  // Deep copy: the source's values, and copies of the source's owned sub-objects.
  virtual void copy(const EditObjectC* source) = 0;
  // Shallow copy: the source's values and its sub-object pointers themselves.
  virtual void restore(const EditObjectC* source) = 0;
  // An independent duplicate (`create`, then `copy`); its original is null.
  virtual EditObjectC* clone() const;
  // A linked duplicate (`create_linked(this)`, then `restore`) that shares this object's
  // sub-objects; its original is this object.
  virtual EditObjectC* snapshot();
  virtual EditObjectC* get_original() const;
  // Installs `recorder` and, when it is not null, hands it a snapshot of this object.
  // Returns the recorder installed before.
  virtual UndoC* begin_undo(UndoC* recorder);
  virtual void set_undo(UndoC* recorder);
  virtual UndoC* get_undo() const;
  // Both return a chunk status; 0 is success.
  virtual int32_t save(ChunkWriterC* writer) = 0;
  virtual int32_t load(ChunkReaderC* reader) = 0;

 private:
  EditObjectC* original_ = nullptr;
  UndoC* undo_ = nullptr;
};
