/*
 * Keeps the state of one import-list entry as plain values. Copying and restoring are the same
 * operation, because the handle owns no sub-objects and shares the importable pointer either way.
 * The use count is a tally that callers raise and reset; nothing here frees anything when it is
 * zero.
 */
#include "sdk/file_handle.hpp"

DataObjectC* FileHandleC::create() const { return new FileHandleC; }

EditObjectC* FileHandleC::create_linked(EditObjectC* original) const {
  return new FileHandleC(original);
}

// The tag and the parent index are left alone, so a freshly made duplicate has -1 for both until
// they are set.
void FileHandleC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const FileHandleC*>(source);
  use_count_ = other->use_count_;
  importable_ = other->importable_;
  parent_folder_ = other->parent_folder_;
  flags_ = other->flags_;
  name_ = other->name_;
}

void FileHandleC::restore(const EditObjectC* source) { copy(source); }

int32_t FileHandleC::save(ChunkWriterC*) { return 0; }

int32_t FileHandleC::load(ChunkReaderC*) { return 0; }

ImportableC* FileHandleC::get_importable() const { return importable_; }

void FileHandleC::set_importable(ImportableC* importable) { importable_ = importable; }

int32_t FileHandleC::get_tag() const { return tag_; }

void FileHandleC::set_tag(int32_t tag) { tag_ = tag; }

void FileHandleC::inc_use_count() { ++use_count_; }

void FileHandleC::reset_use_count() { use_count_ = 0; }

int32_t FileHandleC::get_use_count() const { return use_count_; }

uint32_t FileHandleC::get_parent_folder() const { return parent_folder_; }

void FileHandleC::set_parent_folder(uint32_t link) { parent_folder_ = link; }

int32_t FileHandleC::get_parent_index() const { return parent_index_; }

void FileHandleC::set_parent_index(int32_t index) { parent_index_ = index; }

const char* FileHandleC::get_name() const { return name_.c_str(); }

// Null becomes an empty name, since a std::string cannot be assigned from a null pointer.
void FileHandleC::set_name(const char* name) { name_ = name ? name : ""; }

void FileHandleC::set_flags(uint32_t flags) { flags_ = flags; }

void FileHandleC::add_flags(uint32_t mask) { flags_ |= mask; }

void FileHandleC::remove_flags(uint32_t mask) { flags_ &= ~mask; }

// With flags 5 and mask 1 the result is 4, and a second call gives 5 again.
void FileHandleC::toggle_flags(uint32_t mask) { flags_ ^= mask; }

uint32_t FileHandleC::get_flags() const { return flags_; }
