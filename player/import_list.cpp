/*
 * Keeps the document's ordered list of file and folder handles and reports changes to an undo
 * recorder. Adding, removing and exchanging entries tell the recorder, when there is one, which
 * objects come and go. Loading fills the list through add_file and add_folder, after which
 * patch_file_handles turns stored indices into handle pointers. Entries are addressed by position,
 * so a removal changes the index of those behind it.
 */
#include "player/import_list.hpp"

#include <string>

#include "platform/fs.hpp"
#include "sdk/chunk.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/importable.hpp"

ImportListC::~ImportListC() {
  // A linked list, or one filled by copy, holds handles that another list releases; releasing them
  // here as well would free them twice.
  if (get_original() || shares_handles_) return;
  for (FileHandleC* handle : handles_) {
    // The importable goes first because it is reached through the handle.
    DataObjectC::release(handle->get_importable());
    DataObjectC::release(handle);
  }
}

DataObjectC* ImportListC::create() const { return new ImportListC; }

EditObjectC* ImportListC::create_linked(EditObjectC* original) const {
  return new ImportListC(original);
}

void ImportListC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const ImportListC*>(source);
  // Copying a list onto itself would mark it as sharing, and its destructor would then release
  // none of its handles.
  if (other == this) return;
  // Only the pointers are copied, so the source must outlive this list's use of them.
  handles_ = other->handles_;
  shares_handles_ = true;
}

void ImportListC::restore(const EditObjectC* source) { copy(source); }

int32_t ImportListC::save(ChunkWriterC*) { return 0; }

int32_t ImportListC::load(ChunkReaderC*) { return 0; }

FileHandleC* ImportListC::add_file(ImportableC* importable, uint32_t parent_link) {
  auto* handle = new FileHandleC;
  handle->set_importable(importable);
  handle->set_parent_folder(parent_link);
  handles_.push_back(handle);
  if (UndoC* recorder = get_undo()) {
    recorder->add_key_change(importable, UndoC::ADDED);
    recorder->add_key_change(handle, UndoC::ADDED);
  }
  return handle;
}

FileHandleC* ImportListC::add_folder(const char* name, uint32_t parent_link) {
  auto* handle = new FileHandleC;
  // No importable is set on a folder, which is why the searches, exchange_file and edit_file test
  // for null.
  handle->set_name(name);
  handle->set_flags(FileHandleC::FLAG_FOLDER);
  handle->set_parent_folder(parent_link);
  handles_.push_back(handle);
  if (UndoC* recorder = get_undo()) recorder->add_key_change(handle, UndoC::ADDED);
  return handle;
}

uint32_t ImportListC::get_file_count() const { return uint32_t(handles_.size()); }

void ImportListC::exchange_file(int32_t index, const char* file_name, bool copy_old,
                                UndoC* notification) {
  // The handle keeps its place and identity; only the importable inside it changes. Nothing
  // happens for a bad index, for a folder or without a recorder, since the old importable is
  // handed to the recorder.
  FileHandleC* handle = get_file(index);
  UndoC* recorder = get_undo();
  ImportableC* old = handle ? handle->get_importable() : nullptr;
  if (!recorder || !old) return;
  auto* fresh = static_cast<ImportableC*>(old->create());
  if (!fresh) return;
  std::string path;
  // A reload takes over the old object's state and file name; a replacement starts from a newly
  // created object and the given name. A null name becomes an empty path.
  if (copy_old) {
    fresh->copy(old);
    path = old->get_file_name() ? old->get_file_name() : "";
  } else {
    path = file_name ? file_name : "";
  }
  fresh->import_file(path.c_str(), 0);
  if (notification) notification->add_key_change(fresh, UndoC::REMOVED);
  recorder->add_key_change(old, UndoC::REMOVED);
  recorder->add_key_change(fresh, UndoC::ADDED);
  // The handle works under the list's recorder just for the set_importable call, then gets its
  // previous recorder back.
  UndoC* previous = handle->begin_undo(recorder);
  handle->set_importable(fresh);
  handle->set_undo(previous);
}

void ImportListC::reload_file(int32_t index, UndoC* notification) {
  exchange_file(index, nullptr, true, notification);
}

void ImportListC::replace_file(int32_t index, const char* file_name, UndoC* notification) {
  exchange_file(index, file_name, false, notification);
}

FileHandleC* ImportListC::find_file_by_name(const char* path) const {
  const std::string wanted = plat::file_part(path ? path : "");
  // An importable without a file name also reduces to an empty string, so an empty search would
  // match it.
  if (wanted.empty()) return nullptr;
  for (FileHandleC* handle : handles_) {
    const ImportableC* importable = handle->get_importable();
    if (!importable) continue;
    const char* name = importable->get_file_name();
    if (plat::iequals_ascii(plat::file_part(name ? name : ""), wanted)) return handle;
  }
  return nullptr;
}

FileHandleC* ImportListC::get_file(int32_t index) const {
  // With three handles, 0 to 2 give an entry, while -1 and 3 give null.
  return index >= 0 && size_t(index) < handles_.size() ? handles_[size_t(index)] : nullptr;
}

FileHandleC* ImportListC::find_file_by_importable(const ImportableC* importable) const {
  for (FileHandleC* handle : handles_) {
    const ImportableC* held = handle->get_importable();
    if (held && held->equals(importable)) return handle;
  }
  return nullptr;
}

void ImportListC::remove_handle(FileHandleC* handle) {
  for (size_t i = 0; i < handles_.size(); ++i) {
    // Returns at once, because remove_file shifts the vector this loop is walking.
    if (handles_[i] == handle) return remove_file(int32_t(i));
  }
}

void ImportListC::remove_file(int32_t index) {
  FileHandleC* handle = get_file(index);
  if (!handle) return;
  if (UndoC* recorder = get_undo()) {
    if (ImportableC* importable = handle->get_importable()) {
      recorder->add_key_change(importable, UndoC::REMOVED);
    }
    recorder->add_key_change(handle, UndoC::REMOVED);
  }
  // Later entries move down: removing index 1 of four turns 2 and 3 into 1 and 2.
  handles_.erase(handles_.begin() + index);
}

int32_t ImportListC::edit_file(int32_t index, intptr_t a, intptr_t b, intptr_t c) {
  FileHandleC* handle = get_file(index);
  if (!handle || !get_undo()) return 1;
  ImportableC* importable = handle->get_importable();
  if (!importable) return 0;
  // The dialog's changes go to the list's recorder; the importable's own one is put back whatever
  // the dialog returns.
  UndoC* previous = importable->get_undo();
  importable->set_undo(get_undo());
  const bool result = importable->show_properties(a, b, c);
  importable->set_undo(previous);
  return result ? 1 : 0;
}

void patch_file_handles(ChunkReaderC* reader, const std::vector<FileHandleC*>& handles) {
  // Works on the finished table, so it does not matter whether a reference was read before or
  // after its file.
  for (uint32_t i = 0; i < reader->get_patch_count(); ++i) {
    const int32_t index = reader->get_patch_index(i);
    FileHandleC* handle =
        index >= 0 && size_t(index) < handles.size() ? handles[size_t(index)] : nullptr;
    if (!handle) {
      reader->add_error("Load Doc: FileHandle patching failed.");
    } else if (FileHandleC** slot = reader->get_patch_slot(i)) {
      *slot = handle;
    }
  }
}
