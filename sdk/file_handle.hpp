#pragma once
// An entry of the document's import list: a file (the importable that holds its data) or a
// folder. Parameters and keys refer to files through handles; a document stores the
// references as positions in the list and patches them into handle pointers after loading.
#include <cstdint>
#include <string>

#include "sdk/data_object.hpp"

class ImportableC;

class FileHandleC : public EditObjectC {
 public:
  static constexpr uint32_t FLAG_FOLDER = 1;

  FileHandleC() = default;
  explicit FileHandleC(EditObjectC* original) : EditObjectC(original) {}

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take use count, importable, parent folder link, flags and name.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // The document's top-level chunks carry the handles: nothing of their own is saved.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  // The import list owns the importable; the handle never releases it.
  virtual ImportableC* get_importable() const;
  virtual void set_importable(ImportableC* importable);
  // Left to other components; -1 after construction. Savers find the handle's position in
  // the import list here.
  virtual int32_t get_tag() const;
  virtual void set_tag(int32_t tag);
  virtual void inc_use_count();
  virtual void reset_use_count();
  virtual int32_t get_use_count() const;
  virtual uint32_t get_parent_folder() const;
  virtual void set_parent_folder(uint32_t link);
  // The position of the parent folder among the document's file and folder chunks; -1 for
  // the top level.
  virtual int32_t get_parent_index() const;
  virtual void set_parent_index(int32_t index);
  virtual const char* get_name() const;
  virtual void set_name(const char* name);
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t mask);
  virtual void remove_flags(uint32_t mask);
  virtual void toggle_flags(uint32_t mask);
  virtual uint32_t get_flags() const;

 private:
  int32_t use_count_ = 0;
  ImportableC* importable_ = nullptr;
  int32_t tag_ = -1;
  uint32_t parent_folder_ = 0;
  int32_t parent_index_ = -1;
  uint32_t flags_ = 0;
  std::string name_;
};
