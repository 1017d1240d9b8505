#pragma once
// The document's import list: its imported files and the folders that group them, as file
// handles in the order they were added (for a loaded document, the order of the top-level
// file and folder chunks, so that a stored file index is a position in the list). The list
// owns its handles and, through them, the importables.
#include <cstdint>
#include <vector>

#include "sdk/data_object.hpp"

class ChunkReaderC;
class FileHandleC;
class ImportableC;

class ImportListC : public EditObjectC {
 public:
  ImportListC() = default;
  explicit ImportListC(EditObjectC* original) : EditObjectC(original) {}
  // Releases each handle's importable, then the handle, unless the list shares its handles.
  ~ImportListC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take the source's handles themselves: the lists then share them, and only the
  // source releases them.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // The document's top-level chunks carry the files: nothing of the list's own is saved.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  // A new handle holding `importable`, appended; the undo recorder, if any, is told of the
  // importable and of the handle (ADDED).
  virtual FileHandleC* add_file(ImportableC* importable, uint32_t parent_link);
  // A new folder handle (flags 1, no importable), appended; the recorder is told of it.
  virtual FileHandleC* add_folder(const char* name, uint32_t parent_link);
  virtual uint32_t get_file_count() const;
  // With an undo recorder: the entry's importable made again, from its own file or from
  // `file_name`. `notification` and the recorder are told of the exchange.
  virtual void reload_file(int32_t index, UndoC* notification);
  virtual void replace_file(int32_t index, const char* file_name, UndoC* notification);
  // The first file whose importable's file name has the same name and extension as `path`,
  // without regard to case or folders; null when none or when `path` names no file.
  virtual FileHandleC* find_file_by_name(const char* path) const;
  // Null for an index outside the list.
  virtual FileHandleC* get_file(int32_t index) const;
  // The first file whose importable `equals` the given one.
  virtual FileHandleC* find_file_by_importable(const ImportableC* importable) const;
  virtual void remove_handle(FileHandleC* handle);
  // Takes the entry out of the list, which no longer owns it: the undo recorder, if any,
  // receives its importable and the handle (REMOVED); without one the caller takes it back.
  virtual void remove_file(int32_t index);
  // Runs the importable's editing dialog with the list's undo recorder: 1 for an index
  // outside the list or without a recorder, 0 for a folder, else the dialog's result.
  virtual int32_t edit_file(int32_t index, intptr_t a, intptr_t b, intptr_t c);

 private:
  // Makes a new importable for entry `index` and hands the old one to the recorder.
  void exchange_file(int32_t index, const char* file_name, bool copy_old, UndoC* notification);

  std::vector<FileHandleC*> handles_;
  bool shares_handles_ = false;
};

// After a document load: fills each of the reader's patch slots with the handle at the
// patch's index in `handles` (the document's file and folder chunks in order, null where a
// class could not be created). An index without a handle adds the reader's error line
// "Load Doc: FileHandle patching failed." and leaves the slot as it is.
void patch_file_handles(ChunkReaderC* reader, const std::vector<FileHandleC*>& handles);
