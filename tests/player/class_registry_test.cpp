// The class registry: classes registered one by one, and the scan of a plug-in folder with
// fixture libraries linked into folders of each test's own.
#include "player/class_registry.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug.hpp"
#include "platform/fs.hpp"
#include "player/plugin_dll.hpp"
#include "tests/player/registry_fixtures/fixture_class.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Collects the debugger lines written while it lives.
class DebugLines {
 public:
  // The sink gets the address of `lines_`, so the object must stay where it is. Only one may live
  // at a time, because the destructor clears the sink and does not restore an earlier one.
  DebugLines() { plat::set_debug_sink(collect, &lines_); }
  ~DebugLines() { plat::set_debug_sink(nullptr, nullptr); }
  const Lines& lines() const { return lines_; }

 private:
  // Static, because the sink is a plain function; the vector comes back through `user`.
  static void collect(const char* text, void* user) {
    static_cast<Lines*>(user)->emplace_back(text);
  }
  Lines lines_;
};

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "registry-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards. An empty
    // path marks a failure.
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    // Removing a link does not touch the library it points to. The error code form keeps the
    // destructor from throwing.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // A link `name` in the folder to the library at `target`.
  void link(const std::string& name, const char* target) const {
    fs::create_symlink(target, fs::path(path_) / name);
  }

 private:
  std::string path_;
};

std::string working_directory() { return fs::current_path().string(); }

const char* origin_of(DataObjectC* object) {
  // The cast is unchecked, so only objects made by fixture classes may come here. A null object
  // gives a text that makes the comparison fail instead of crashing the test.
  return object ? static_cast<FixtureObjectC*>(object)->origin() : "(none)";
}

bool is_loaded(const char* library) {
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process.
  // That handle counts as a reference, so without the dlclose the check itself would keep the
  // library loaded.
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

TEST(ClassRegistry, FindsClassesInRegistrationOrderAndTheFirstOfAnIdentifierWins) {
  // Declared before the registry, which holds their addresses, so that they are destroyed after
  // it.
  FixtureDescC first(FIXTURE_SHARED_UID, "first");
  FixtureDescC other(FIXTURE_MANGLED_UID, "other");
  FixtureDescC second(FIXTURE_SHARED_UID, "second");
  ClassRegistryC registry;
  registry.add_class(&first);
  registry.add_class(&other);
  registry.add_class(&second);
  // A null descriptor is dropped without taking up an index.
  registry.add_class(nullptr);

  ASSERT_EQ(registry.get_class_count(), 3u);  // both of one identifier, no null entry
  EXPECT_EQ(registry.get_class(0), &first);
  EXPECT_EQ(registry.get_class(2), &second);
  EXPECT_EQ(registry.get_class(3), nullptr);
  EXPECT_STREQ(registry.get_dll_name(2), "<internal>");
  EXPECT_EQ(registry.get_dll_name(3), nullptr);

  EXPECT_EQ(registry.find_class(FIXTURE_SHARED_UID), &first);
  DataObjectC* object = registry.create(FIXTURE_SHARED_UID);
  EXPECT_STREQ(origin_of(object), "first");
  DataObjectC::release(object);
  // An identifier nobody registered gives null from both the search and the creation.
  EXPECT_EQ(registry.find_class(CLASS_UID_OPENGL_DEVICE), nullptr);
  EXPECT_EQ(registry.create(CLASS_UID_OPENGL_DEVICE), nullptr);
}

TEST(ClassRegistry, LibraryNamesStayValidWhileClassesAreAdded) {
  FixtureDescC desc(FIXTURE_SHARED_UID, "desc");
  ClassRegistryC registry;
  registry.add_class(&desc);
  const char* name = registry.get_dll_name(0);
  // Adding this many entries makes the registry's storage grow, yet the pointer taken before must
  // still be good. It also shows that one descriptor may be registered repeatedly.
  for (int i = 0; i < 1000; ++i) registry.add_class(&desc);
  EXPECT_STREQ(name, "<internal>");
  EXPECT_EQ(registry.get_class_count(), 1001u);
}

// Every way a file of the folder can fare, in name order: the order decides which of two
// libraries with one class identifier makes its objects.
TEST(FolderScan, RegistersTheUsableLibrariesInNameOrderAndReportsEachStep) {
  TempDir dir;
  dir.link("plain.dll", PLAIN_PATH);        // plain names, a null descriptor at index 1
  dir.link("other.dll", OTHER_PATH);        // the identifier of "Plain first" again
  dir.link("mangled.dll", MANGLED_PATH);    // C++ names, and a plain version that is wrong
  dir.link("version.dll", VERSION_PATH);    // version 1.7
  dir.link("lacks_name.dll", LACKS_NAME_PATH);
  dir.link("readme.txt", PLAIN_PATH);       // not a "*.dll" name
  // The name passes the filter but the content is no library, so loading fails without a DLL_IFACE
  // line.
  ASSERT_TRUE(plat::write_whole_file(dir.path() + "/notalib.dll", "text", 4));
  const std::string cwd = working_directory();

  ClassRegistryC registry;
  DebugLines debug;
  // The result is 0 although three of the libraries fail: a bad file does not stop the scan or
  // make it fail.
  EXPECT_EQ(registry.load_plugins(dir.path()), 0);

  // readme.txt leaves no line at all. plain.dll announces 3 classes and lists 2, as its null
  // descriptor is counted but not registered. mangled.dll shows 0.7, so its C++ names are
  // preferred to the wrong plain version.
  const Lines expected = {
      "Loading plugin lacks_name.dll...\n", "DLL_IFACE: class_dll_name failed\n", "Failed.\n",
      "Loading plugin mangled.dll...\n", "API version: 0.7\n", "1 classes\n", " * Mangled\n",
      "Loading plugin notalib.dll...\n", "Failed.\n",
      "Loading plugin other.dll...\n", "API version: 0.7\n", "1 classes\n", " * Other first\n",
      "Loading plugin plain.dll...\n", "API version: 0.7\n", "3 classes\n", " * Plain first\n",
      " * Plain third\n",
      "Loading plugin version.dll...\n", "API version: 1.7\n", "Failed.\n"};
  EXPECT_EQ(debug.lines(), expected);

  // The library name is that of the link in the folder, not of the file it points to.
  const std::vector<std::pair<std::string, std::string>> expected_entries = {
      {"Mangled", "mangled.dll"}, {"Other first", "other.dll"},
      {"Plain first", "plain.dll"}, {"Plain third", "plain.dll"}};
  std::vector<std::pair<std::string, std::string>> entries;
  for (uint32_t i = 0; i < registry.get_class_count(); ++i)
    entries.emplace_back(registry.get_class(i)->get_name(), registry.get_dll_name(i));
  EXPECT_EQ(entries, expected_entries);

  DataObjectC* object = registry.create(FIXTURE_SHARED_UID);
  // other.dll comes before plain.dll by name, although plain.dll was linked first.
  EXPECT_STREQ(origin_of(object), "Other first");
  DataObjectC::release(object);
  EXPECT_EQ(working_directory(), cwd);
}

TEST(FolderScan, LibraryLackingAFunctionIsFreedWithALineNamingIt) {
  struct Case {
    const char* library;
    const char* line;
  };
  // Each library lacks exactly the function its line names.
  const Case cases[] = {
      {LACKS_COUNT_PATH, "DLL_IFACE: class_desc_count failed\n"},
      {LACKS_VERSION_PATH, "DLL_IFACE: class_api_version failed\n"},
      {LACKS_NAME_PATH, "DLL_IFACE: class_dll_name failed\n"},
      {LACKS_CLASSDESC_PATH, "DLL_IFACE: class_classdesc failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    TempDir dir;
    dir.link("lib.dll", c.library);
    ClassRegistryC registry;
    DebugLines debug;
    EXPECT_EQ(registry.load_plugins(dir.path()), 0);
    // No version line appears: a missing function is found before the version is reported.
    EXPECT_EQ(debug.lines(), (Lines{"Loading plugin lib.dll...\n", c.line, "Failed.\n"}));
    EXPECT_EQ(registry.get_class_count(), 0u);
    // Checked while the registry is still alive, so it must be the scan that freed the library,
    // not the registry's destructor.
    EXPECT_FALSE(is_loaded(c.library));
  }
}

// The scan builds paths and never changes the working directory, however long its name.
TEST(FolderScan, RelativeFolderUnderALongWorkingDirectoryLeavesItUnchanged) {
  TempDir top;
  fs::path deep(top.path());
  // Twelve names of 30 characters, each with a separator, add 372 characters to the path.
  for (int i = 0; i < 12; ++i) deep /= std::string(30, char('a' + i));
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 300u);
  // The working directory belongs to the whole process, so it is put back at the end for the tests
  // that follow, and before `top` removes the folder.
  const fs::path before = fs::current_path();
  fs::current_path(deep);

  ClassRegistryC registry;
  {
    DebugLines debug;
    // A missing folder gives -1, which tells it apart from a scan in which some or all files
    // failed.
    EXPECT_EQ(registry.load_plugins("plugins"), -1);  // no such folder: nothing at all
    EXPECT_TRUE(debug.lines().empty());
  }
  EXPECT_EQ(registry.get_class_count(), 0u);
  EXPECT_EQ(fs::current_path(), deep);

  fs::create_directory(deep / "plugins");
  fs::create_symlink(PLAIN_PATH, deep / "plugins" / "plain.dll");
  EXPECT_EQ(registry.load_plugins("plugins"), 0);
  // plain.dll has three descriptors, one of them null.
  EXPECT_EQ(registry.get_class_count(), 2u);
  EXPECT_EQ(fs::current_path(), deep);
  fs::current_path(before);
}

TEST(FolderScan, LibrariesStayLoadedUntilTheRegistryIsDestroyed) {
  TempDir dir;
  dir.link("other.dll", OTHER_PATH);
  // Makes sure that no earlier test has left the library loaded, or the checks below would prove
  // nothing.
  ASSERT_FALSE(is_loaded(OTHER_PATH));
  {
    ClassRegistryC registry;
    ASSERT_EQ(registry.load_plugins(dir.path()), 0);
    ASSERT_EQ(registry.get_class_count(), 1u);
    EXPECT_TRUE(is_loaded(OTHER_PATH));
    DataObjectC* object = registry.create(FIXTURE_SHARED_UID);
    EXPECT_STREQ(origin_of(object), "Other first");
    // Released before the registry goes, since the object's code lives in the library that is then
    // unloaded.
    DataObjectC::release(object);
  }
  EXPECT_FALSE(is_loaded(OTHER_PATH));
}

TEST(FolderScan, OutsideLibrariesBindWithVersion7AndOneEffectEach) {
  TempDir dir;
  dir.link("plasma.dll", PLASMA_PATH);
  dir.link("kvr_scr.dll", KVR_SCR_PATH);
  dir.link("blurplugin.dll", BLURPLUGIN_PATH);
  ClassRegistryC registry;
  DebugLines debug;
  EXPECT_EQ(registry.load_plugins(dir.path()), 0);
  // Name order again, not the order of linking. Two of the libraries bring one class and
  // plasma.dll brings two, which makes 4.
  const Lines expected = {
      "Loading plugin blurplugin.dll...\n", "API version: 0.7\n", "1 classes\n", " * Blur\n",
      "Loading plugin kvr_scr.dll...\n", "API version: 0.7\n", "1 classes\n",
      " * Text Scroller\n",
      "Loading plugin plasma.dll...\n", "API version: 0.7\n", "2 classes\n", " * Plasma\n",
      " * Effect file\n"};
  EXPECT_EQ(debug.lines(), expected);
  EXPECT_EQ(registry.get_class_count(), 4u);
}

TEST(PluginDll, NothingBoundWithoutALibrary) {
  PluginDllC dll;
  // After a failed load the getters must answer with 0 or null instead of calling functions that
  // were never bound.
  EXPECT_FALSE(dll.load("/nonexistent/plain.dll"));
  EXPECT_EQ(dll.get_api_version(), 0);
  EXPECT_EQ(dll.get_classdesc_count(), 0);
  EXPECT_EQ(dll.get_classdesc(0), nullptr);
}

}  // namespace
