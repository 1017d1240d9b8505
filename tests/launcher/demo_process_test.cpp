// The built demo as a process: its command line, the export switches, the disk modes'
// failures and the no-display rule. None of these needs an X server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "tests/launcher/demo_process.hpp"

namespace {

using namespace demo_process;

constexpr bool CARRIES_KVR_PS = DEMO_CARRIES_KVR_PS;

testing::AssertionResult contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << part << "\" not in:\n" << text;
}

class DemoProcessTest : public testing::Test {
 protected:
  TempFolder folder_;
  TempFolder elsewhere_;
};

TEST_F(DemoProcessTest, TwoArgumentsAreRefused) {
  const ResultC r = run(DEMO_PATH, OptionsC().with_args({"/ed", "/em"}));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.err, "Invalid command-line parameters."));
}

TEST_F(DemoProcessTest, ExportSwitchesWriteNextToTheExecutableFromAnyFolder) {
  struct CaseC {
    const char* arg;
    std::vector<std::string> written;  // in export order, as far as the export gets
    bool exports_all;  // every resource it wants is carried
  };
  const CaseC cases[] = {
      {"/ED", {"fmod.dll", "blurplugin.dll", "plasma.dll", "kvr_ps.dll", "kvr_scr.dll"},
       CARRIES_KVR_PS},
      {"/em", {"demo.dmo", "music.mp3"}, true},
      {"/eA",
       {"fmod.dll", "blurplugin.dll", "plasma.dll", "kvr_ps.dll", "kvr_scr.dll", "demo.dmo",
        "music.mp3"},
       CARRIES_KVR_PS},
  };
  for (const CaseC& c : cases) {
    TempFolder exe_folder, cwd;
    const fs::path exe = install(exe_folder.path(), false);
    // No display and no dialog answer: an export never shows a dialog.
    const ResultC r = run(exe, OptionsC().with_args({c.arg}).in(cwd.path()).unset({"DISPLAY"}));
    EXPECT_TRUE(fs::is_empty(cwd.path())) << c.arg;
    EXPECT_FALSE(contains(r.err, "dialog")) << c.arg;
    if (c.exports_all) {
      EXPECT_EQ(r.code, 0) << c.arg << "\n" << r.err;
      for (const std::string& name : c.written)
        EXPECT_TRUE(fs::exists(exe_folder.path() / name)) << c.arg << " " << name;
    } else {
      // This build carries no kvr_ps.dll: the export stops there.
      EXPECT_EQ(r.code, 1) << c.arg;
      EXPECT_TRUE(contains(r.err, "kvr_ps.dll failed to be exported.")) << c.arg;
      for (const char* name : {"fmod.dll", "blurplugin.dll", "plasma.dll"})
        EXPECT_TRUE(fs::exists(exe_folder.path() / name)) << c.arg << " " << name;
      EXPECT_FALSE(fs::exists(exe_folder.path() / "demo.dmo")) << c.arg;
    }
  }
}

TEST_F(DemoProcessTest, ExportedFilesAreTheBuiltOnesWhole) {
  const fs::path exe = install(folder_.path(), false);
  ASSERT_EQ(run(exe, OptionsC().with_args({"/em"})).code, 0);
  EXPECT_EQ(read_file(folder_.path() / "demo.dmo"), read_file(DEMO_DOCUMENT));
  EXPECT_EQ(read_file(folder_.path() / "music.mp3"), read_file(DEMO_MUSIC));
  // The libraries as far as this build carries them.
  run(exe, OptionsC().with_args({"/ed"}));
  EXPECT_EQ(read_file(folder_.path() / "fmod.dll"), read_file(FMOD_PATH));
  EXPECT_EQ(read_file(folder_.path() / "plasma.dll"), read_file(PLASMA_PATH));
}

TEST_F(DemoProcessTest, ExportIntoAFolderThatCannotBeWrittenFails) {
  const fs::path exe = install(folder_.path(), false);
  // A folder of that name stands where the file would go.
  fs::create_directory(folder_.path() / "demo.dmo");
  const ResultC r = run(exe, OptionsC().with_args({"/em"}));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.err, "demo failed to be exported."));
}

TEST_F(DemoProcessTest, DiskMediaWithoutMusicFileFails) {
  const fs::path exe = install(folder_.path(), true);
  std::vector<const char*> args = {"/sa"};
  if (CARRIES_KVR_PS) args.push_back("/sm");
  for (const char* arg : args) {
    const ResultC r = run(exe, OptionsC()
                                   .with_args({arg})
                                   .in(elsewhere_.path())
                                   .set({"DEMO_SETUP=windowed,run"})
                                   .unset({"DISPLAY"}));
    EXPECT_EQ(r.code, 10) << arg << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "loading music failed.")) << arg;
  }
}

TEST_F(DemoProcessTest, DiskMediaReadsTheDocumentFromTheWorkingFolder) {
  const fs::path exe = install(folder_.path(), true);
  fs::copy_file(DEMO_MUSIC, elsewhere_.path() / "music.mp3");
  // Not a document: the document's own load fails.
  std::ofstream(elsewhere_.path() / "demo.dmo") << "no document at all";
  const ResultC r = run(exe, OptionsC()
                                 .with_args({"/sa"})
                                 .in(elsewhere_.path())
                                 .set({"DEMO_SETUP=run"})
                                 .unset({"DISPLAY"}));
  EXPECT_EQ(r.code, 10) << r.err;
  EXPECT_TRUE(contains(r.err, "File is in wrong format."));
  EXPECT_TRUE(contains(r.err, "loading demo failed."));
}

// The default document with another layout size: the scene chunk (0x2000) holds the main
// chunk (0x1000) first, whose name (u16 length and bytes) is followed by width and height.
std::string with_scene_size(std::string document, int32_t width, int32_t height) {
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    if (at + 4 <= document.size()) std::memcpy(&v, document.data() + at, 4);
    return v;
  };
  for (size_t at = 14; at + 12 <= document.size() && u32(at + 8) >= 12; at += u32(at + 8)) {
    if (u32(at) != 0x2000 || u32(at + 12) != 0x1000) continue;
    const size_t name = at + 24;
    uint16_t length = 0;
    std::memcpy(&length, document.data() + name, 2);
    std::memcpy(document.data() + name + 2 + length, &width, 4);
    std::memcpy(document.data() + name + 2 + length + 4, &height, 4);
    return document;
  }
  ADD_FAILURE() << "no scene chunk";
  return document;
}

// A scene size no window can have (a crash in the GL driver before it was checked) fails the
// load as a wrong-format document does; the display is never reached.
TEST_F(DemoProcessTest, DiskDocumentOfAnImpossibleSceneSizeIsAWrongFormat) {
  const fs::path exe = install(folder_.path(), true);
  fs::copy_file(DEMO_MUSIC, elsewhere_.path() / "music.mp3");
  const std::string document = read_file(DEMO_DOCUMENT);
  for (const auto& size : {std::pair{32767, 32767}, std::pair{65535, 65535}, std::pair{-1, -1},
                           std::pair{640, 0}, std::pair{16385, 480}}) {
    SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
    std::ofstream(elsewhere_.path() / "demo.dmo", std::ios::binary | std::ios::trunc)
        << with_scene_size(document, size.first, size.second);
    const ResultC r = run(exe, OptionsC()
                                   .with_args({"/sa"})
                                   .in(elsewhere_.path())
                                   .set({"DEMO_SETUP=windowed,run"})
                                   .unset({"DISPLAY"}));
    EXPECT_EQ(r.code, 10) << r.err;
    EXPECT_TRUE(contains(r.err, "File is in wrong format."));
    EXPECT_TRUE(contains(r.err, "loading demo failed."));
  }
}

TEST_F(DemoProcessTest, DiskLibraryMissingIsFatal) {
  const fs::path exe = install(folder_.path(), true);
  fs::remove(folder_.path() / "plasma.dll");
  const ResultC r =
      run(exe, OptionsC().with_args({"/sd"}).set({"DEMO_SETUP=run"}).unset({"DISPLAY"}));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "plasma.dll failed to be loaded."));
}

TEST_F(DemoProcessTest, UnknownArgumentRunsLikeNone) {
  const fs::path exe = install(folder_.path(), false);
  for (const char* arg : {"/x", "/ed2"}) {
    const ResultC r =
        run(exe, OptionsC().with_args({arg}).set({"DEMO_SETUP=exit"}).unset({"DISPLAY"}));
    EXPECT_EQ(r.code, 0) << arg << "\n" << r.err;
    // It showed the setup dialog instead of exporting.
    EXPECT_FALSE(fs::exists(folder_.path() / "fmod.dll")) << arg;
  }
}

TEST_F(DemoProcessTest, WithoutDisplayItSaysSoAndFails) {
  const ResultC r = run(DEMO_PATH, OptionsC().unset({"DISPLAY", "DEMO_SETUP"}));
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(contains(r.err, "cannot open the X display"));
}

}  // namespace
