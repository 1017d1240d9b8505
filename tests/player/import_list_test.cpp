// The import list and its file handles: lookups by name and by importable, removal, editing
// with the list's recorder, and file references patched into handles after a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/import_list.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/importable.hpp"
#include "tests/sdk/payload.hpp"

namespace {

// The ids differ only in their second number, so two importables with one name can still belong to
// different classes.
const ClassUidC PNG_UID(0x100, 1), JPEG_UID(0x100, 2);
// Stands for a device set handed through to the importable; never dereferenced.
DeviceSetC* const kDevices = reinterpret_cast<DeviceSetC*>(uintptr_t{16});

// An importable that is no more than a name and a class id, which is enough for the lookups, and
// that notes how the list treats it while editing.
class NamedImportableC : public payload::StubImportableC {
 public:
  NamedImportableC(std::string name, ClassUidC uid = PNG_UID) : name_(std::move(name)), uid_(uid) {}
  // The new object keeps the class id but starts with an empty name, to be filled by import_file
  // or copy.
  DataObjectC* create() const override { return new NamedImportableC("", uid_); }
  EditObjectC* create_linked(EditObjectC*) const override { return nullptr; }
  // Only the name is taken; the class id stays. The cast requires the source to be a
  // NamedImportableC.
  void copy(const EditObjectC* source) override {
    name_ = static_cast<const NamedImportableC*>(source)->name_;
  }
  void restore(const EditObjectC* source) override { copy(source); }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  const char* get_file_name() const override { return name_.c_str(); }
  // No file is opened: the path simply becomes the name, so a test can see which path reached the
  // importable.
  bool import_file(const char* path, ImportInterfaceC*) override {
    name_ = path;
    ++imports;
    return true;
  }
  // Answers whether it was given a device set.
  bool show_properties(DeviceSetC* devices, TimeBaseC*, ImportInterfaceC*) override {
    // Noted during the call, because the recorder is expected to be gone again once edit_file
    // returns.
    undo_seen = get_undo();
    return devices != nullptr;
  }
  ClassKindC get_class_kind() const override { return CLASS_KIND_IMAGE; }
  ClassUidC get_class_uid() const override { return uid_; }
  int32_t get_duration(TimeBaseC*) override { return -1; }
  float get_start_frame(TimeBaseC*) override { return 0; }
  float get_end_frame(TimeBaseC*) override { return 0; }

  int imports = 0;
  UndoC* undo_seen = nullptr;

 private:
  std::string name_;
  ClassUidC uid_;
};

TEST(ImportList, HoldsFilesAndFoldersInOrder) {
  ImportListC list;
  auto* image = new NamedImportableC("a.png");
  FileHandleC* file = list.add_file(image, 7);
  FileHandleC* folder = list.add_folder("Textures", 0);
  ASSERT_EQ(list.get_file_count(), 2u);
  EXPECT_EQ(list.get_file(0), file);
  EXPECT_EQ(list.get_file(1), folder);
  // An index past the end and a negative one both answer null.
  EXPECT_EQ(list.get_file(2), nullptr);
  EXPECT_EQ(list.get_file(-1), nullptr);
  EXPECT_EQ(file->get_importable(), image);
  EXPECT_EQ(file->get_parent_folder(), 7u);
  // A new handle has neither tag nor parent index, which reads as -1; the parent folder given to
  // add_file is a separate value.
  EXPECT_EQ(file->get_tag(), -1);
  EXPECT_EQ(file->get_parent_index(), -1);
  EXPECT_EQ(folder->get_flags(), FileHandleC::FLAG_FOLDER);
  EXPECT_EQ(folder->get_importable(), nullptr);
  EXPECT_STREQ(folder->get_name(), "Textures");
}

TEST(ImportList, FindsFilesByNameWithoutCaseOrFolders) {
  ImportListC list;
  list.add_folder("logo.png", 0);  // folders have no importable and never match
  list.add_file(new NamedImportableC("textures/other.png"), 0);
  FileHandleC* logo = list.add_file(new NamedImportableC("art/logo.png"), 0);
  list.add_file(new NamedImportableC("LOGO.PNG"), 0);  // a later match
  // Directories are ignored on both sides and either slash separates them, so this path and
  // "art/logo.png" both come down to logo.png. LOGO.PNG would match too, but the first entry in
  // list order wins.
  EXPECT_EQ(list.find_file_by_name("C:\\data\\Logo.PNG"), logo);
  EXPECT_EQ(list.find_file_by_name("logo.png"), logo);
  EXPECT_EQ(list.find_file_by_name("logo.pn"), nullptr);  // compared over the longer length
  // A path that ends in a separator leaves an empty name, which matches nothing.
  EXPECT_EQ(list.find_file_by_name("C:\\data\\"), nullptr);
  EXPECT_EQ(list.find_file_by_name(""), nullptr);
}

TEST(ImportList, FindsFilesByImportableThroughEquals) {
  ImportListC list;
  list.add_folder("f", 0);
  FileHandleC* png = list.add_file(new NamedImportableC("x.png", PNG_UID), 0);
  // Each of the other two differs from the stored importable in one respect, class or letter case.
  // Unlike the lookup by name, this one minds case.
  NamedImportableC same("x.png", PNG_UID), other_class("x.png", JPEG_UID), other_case("X.png");
  EXPECT_EQ(list.find_file_by_importable(&same), png);
  EXPECT_EQ(list.find_file_by_importable(&other_class), nullptr);
  EXPECT_EQ(list.find_file_by_importable(&other_case), nullptr);
  // The folder's importable is null as well, yet a null query must not find the folder.
  EXPECT_EQ(list.find_file_by_importable(nullptr), nullptr);
}

TEST(ImportList, TellsTheRecorderOfAddedAndRemovedEntries) {
  ImportListC list;
  payload::RecordingUndoC undo;
  list.set_undo(&undo);
  auto* image = new NamedImportableC("a.png");
  FileHandleC* file = list.add_file(image, 0);
  FileHandleC* folder = list.add_folder("d", 0);
  // Two additions make three changes: a file reports its importable and then its handle, while a
  // folder has only the handle.
  ASSERT_EQ(undo.changes.size(), 3u);
  EXPECT_EQ(undo.changes[0].object, image);
  EXPECT_EQ(undo.changes[1].object, file);
  EXPECT_EQ(undo.changes[2].object, folder);
  for (const auto& change : undo.changes) EXPECT_EQ(change.operation, UndoC::ADDED);

  list.remove_file(0);
  ASSERT_EQ(undo.changes.size(), 5u);
  // Removal reports in the same order as adding, importable first and handle second.
  EXPECT_EQ(undo.changes[3].object, image);
  EXPECT_EQ(undo.changes[4].object, file);
  EXPECT_EQ(undo.changes[4].operation, UndoC::REMOVED);
  // Later entries move down, so the folder that was at index 1 is now at 0.
  EXPECT_EQ(list.get_file(0), folder);
  list.set_undo(nullptr);

  // Without a recorder the entry just leaves the list; the caller takes it back.
  list.remove_handle(folder);
  // The list is already empty here; an index outside it must do nothing.
  list.remove_file(5);
  EXPECT_EQ(list.get_file_count(), 0u);
  // Entries that have left the list are no longer released by it. The importable and its handle
  // are released separately, since the handle does not own the importable.
  DataObjectC::release(folder);
  DataObjectC::release(image);
  DataObjectC::release(file);
}

TEST(ImportList, EditsAndReloadsOnlyWithARecorder) {
  ImportListC list;
  auto* image = new NamedImportableC("a.png");
  list.add_file(image, 0);
  list.add_folder("d", 0);
  EXPECT_EQ(list.edit_file(0, kDevices, nullptr, nullptr), 1);  // no recorder
  list.reload_file(0, nullptr);
  EXPECT_EQ(list.get_file(0)->get_importable(), image);

  payload::RecordingUndoC undo;
  list.set_undo(&undo);
  // With a recorder set, an index outside the list still answers 1, while a folder, which has
  // nothing to edit, answers 0.
  EXPECT_EQ(list.edit_file(9, kDevices, nullptr, nullptr), 1);
  EXPECT_EQ(list.edit_file(1, kDevices, nullptr, nullptr), 0);  // a folder
  // The null device set makes show_properties return false, which comes back as 0.
  EXPECT_EQ(list.edit_file(0, nullptr, nullptr, nullptr), 0);  // the importable's answer
  // The importable had the list's recorder during the call and has none afterwards.
  EXPECT_EQ(image->undo_seen, &undo);
  EXPECT_EQ(image->get_undo(), nullptr);

  // A second recorder, passed for this call alone, hears only of the new importable, while the
  // list's own recorder hears of both the old and the new.
  payload::RecordingUndoC told;
  list.replace_file(0, "b.png", &told);
  auto* fresh = static_cast<NamedImportableC*>(list.get_file(0)->get_importable());
  // Replacing makes a new object instead of importing into the old one, which stays intact for the
  // recorder.
  ASSERT_NE(fresh, image);
  EXPECT_STREQ(fresh->get_file_name(), "b.png");
  ASSERT_EQ(told.changes.size(), 1u);
  EXPECT_EQ(told.changes[0].object, fresh);
  // The recorder now holds the old importable: it is ours to release.
  ASSERT_GE(undo.changes.size(), 2u);
  // Counted from the end, so the check does not depend on what the earlier edits recorded: the old
  // importable comes just before its replacement.
  EXPECT_EQ(undo.changes[undo.changes.size() - 2].object, image);
  EXPECT_EQ(undo.changes.back().object, fresh);
  DataObjectC::release(image);
  // The recorder is declared after the list and so is destroyed first; detaching it keeps the list
  // from holding a dangling pointer during its own destruction.
  list.set_undo(nullptr);
}

TEST(ImportList, ACopySharesTheHandlesAndReleasesNone) {
  auto* list = new ImportListC;
  list->add_file(new NamedImportableC("a.png"), 0);
  auto* twin = static_cast<ImportListC*>(list->clone());
  EXPECT_EQ(twin->get_file(0), list->get_file(0));
  // The copy goes first. Had it released the shared handles, the next line would read a destroyed
  // one; the original list still owns them.
  DataObjectC::release(twin);
  EXPECT_STREQ(list->get_file(0)->get_importable()->get_file_name(), "a.png");
  DataObjectC::release(list);
}

TEST(FileHandle, CopyTakesAllButTagAndParentIndex) {
  // The image lives on the stack, which works only because neither handle releases its importable.
  NamedImportableC image("a.png");
  FileHandleC source;
  source.set_importable(&image);
  source.set_tag(4);
  source.set_parent_index(2);
  source.set_parent_folder(9);
  source.set_name("n");
  source.set_flags(0x11);
  source.inc_use_count();
  // Toggling bit 0x1 in 0x11 clears it and leaves 0x10, the value the copy must show.
  source.toggle_flags(0x1);
  FileHandleC copy;
  copy.copy(&source);
  EXPECT_EQ(copy.get_importable(), &image);
  EXPECT_EQ(copy.get_tag(), -1);
  EXPECT_EQ(copy.get_parent_index(), -1);
  EXPECT_EQ(copy.get_parent_folder(), 9u);
  EXPECT_STREQ(copy.get_name(), "n");
  EXPECT_EQ(copy.get_flags(), 0x10u);
  EXPECT_EQ(copy.get_use_count(), 1);
  copy.reset_use_count();
  EXPECT_EQ(copy.get_use_count(), 0);
}

TEST(ImportList, LoadedReferencesArePatchedIntoHandles) {
  // The document's file chunks: three files, a folder at index 3, and a class that could not
  // be created at index 4.
  ImportListC list;
  std::vector<FileHandleC*> table;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    table.push_back(list.add_file(new NamedImportableC(name), 0));
  }
  // The table index is what a stored reference means: 0 to 2 are files, 3 the folder and 4 an
  // empty place, so 9 lies outside its five entries.
  table.push_back(list.add_folder("folder", 0));
  table.push_back(nullptr);

  // A file parameter referring to file 3 and animated by keys referring to 1, 4 and 9.
  FileHandleC stand_in[4];
  // A handle is saved as its tag, so these tags 3, 1, 4 and 9 become the stored indices.
  for (int i = 0; i < 4; ++i) stand_in[i].set_tag(i == 0 ? 3 : i == 1 ? 1 : i == 2 ? 4 : 9);
  std::unique_ptr<FileParameterC> saved(
      FileParameterC::create(nullptr, "f", CLASS_KIND_NULL, CLASS_UID_NULL, 1, 0, true));
  NamedImportableC any("x");
  stand_in[0].set_importable(&any);
  // While the flag is set, set_value stores keys, here at times 10, 20 and 30; while it is clear,
  // the same call sets the constant value. The flag is set again at the end so that the keys are
  // saved too.
  saved->add_flags(PARAM_ANIMATED);
  for (int i = 1; i < 4; ++i) saved->set_value(i * 10, &stand_in[i]);
  saved->clear_flags(PARAM_ANIMATED);
  saved->set_value(0, &stand_in[0]);
  saved->add_flags(PARAM_ANIMATED);

  std::unique_ptr<FileParameterC> loaded(
      FileParameterC::create(nullptr, "f", CLASS_KIND_NULL, CLASS_UID_NULL, 1, 0, true));
  payload::PayloadReaderC in(payload::saved(*saved));
  ASSERT_EQ(in.load(*loaded), CHUNK_OK);
  // One slot for the constant value and one for each of the three keys.
  ASSERT_EQ(in.reader.get_patch_count(), 4u);
  patch_file_handles(&in.reader, table);

  // A key holds until the next one: time 15 falls after the key at 10, which refers to index 1.
  // Times 25 and 35 likewise read the keys at 20 and 30.
  EXPECT_EQ(loaded->get_file(15), table[1]);
  EXPECT_EQ(loaded->get_file(25), nullptr);  // index 4: no handle
  EXPECT_EQ(loaded->get_file(35), nullptr);  // index 9: outside the table
  // With the flag cleared the constant value is read again, and index 3 shows that a folder's
  // handle is patched in like a file's.
  loaded->clear_flags(PARAM_ANIMATED);
  EXPECT_EQ(loaded->get_file(0), table[3]);  // the folder's handle
  // One error for each reference that failed, indices 4 and 9; the other two are still patched.
  ASSERT_EQ(in.reader.get_error_count(), 2u);
  EXPECT_STREQ(in.reader.get_error_text(0), "Load Doc: FileHandle patching failed.");
  EXPECT_STREQ(in.reader.get_error_text(1), "Load Doc: FileHandle patching failed.");
}

}  // namespace
