// The player: document loading (statuses, boxes, the handle table) and the frame loop with its
// clock, device and device messages replaced.
#include "player/player.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/demo_scene.hpp"
#include "player/import_list.hpp"
#include "player/mem_chunk_reader.hpp"
#include "player/scene_classes.hpp"
#include "player/scene_effect.hpp"
#include "player/scene_import.hpp"
#include "player/scene_to_image.hpp"
#include "platform/fs.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "tests/player/player_fakes.hpp"
#include "tests/player/sample_scenes.hpp"
#include "tests/player/saved_document.hpp"
#include "tests/player/scene_class_seeds.hpp"
#include "tests/support/recording_effect.hpp"

namespace {

using fakes::DocC;
using fakes::FakeFileC;
using fakes::FILE_V0;
using fakes::FILE_V1;
using recording::calls;
using recording::CallC;

testing::AssertionResult contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << part << "\" not in \"" << text << "\"";
}

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    calls().clear();
    fakes::device_log().clear();
    fakes::device_init_result() = true;
    player_.add_class(recording::recording_effect_desc());
    player_.add_class(fakes::fake_device_desc());
    player_.add_class(fakes::fake_file_desc());
    player_.init(nullptr, 0);
  }

  int32_t load(const std::vector<uint8_t>& bytes) {
    return player_.load_document_memory(bytes.data(), uint32_t(bytes.size()));
  }
  // Loads a document of `scene` and the fake device and runs it.
  int32_t play(DemoSceneC& scene) {
    EXPECT_EQ(load(DocC().scene(scene).device(fakes::FAKE_DEVICE_UID).bytes()), 0);
    return player_.run();
  }
  // The device calls after init.
  std::vector<std::string> frame_calls() const {
    const auto& log = fakes::device_log();
    return log.empty() ? log : std::vector<std::string>(log.begin() + 1, log.end());
  }

  fakes::ScriptedPlayerC player_;
};

// --- the frame loop ------------------------------------------------------------------------

TEST_F(PlayerTest, FrameDrawsLayersAndEffectsLastFirstAtTheClockTick) {
  DemoSceneC scene;
  // Layer 0 starts at 1000 and its effect A at 500 within it; Late is not on yet.
  sample_scenes::add_layer(&scene, "Top", 1000, {0, 8000},
                           {sample_scenes::effect("A", 500, 5000),
                            sample_scenes::effect("Late", 4000, 6000)});
  sample_scenes::add_layer(&scene, "Bottom", 0, {0, 20480},
                           {sample_scenes::effect("B1", 0, 20480),
                            sample_scenes::effect("B2", 0, 20480)});
  scene.set_layout_color(RgbaC(0.25f, 0.5f, 0.75f, 1.0f));
  // 1500 ms at 2048 ticks a second is tick 3072; the second reading ends the scene.
  player_.clock_ms = {1500, 1000000};

  EXPECT_EQ(play(scene), 0);

  std::vector<std::string> names;
  std::vector<int32_t> times;
  for (const CallC& call : calls()) {
    if (call.kind != CallC::RENDER) continue;
    names.push_back(call.effect);
    times.push_back(call.time);
    EXPECT_EQ(call.frame_word, 1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"B2", "B1", "A"}));
  EXPECT_EQ(times, (std::vector<int32_t>{3072, 3072, 3072 - 1000 - 500}));
  EXPECT_EQ(fakes::device_log().front(), "init 123 mode 2 640x480 bits 32");
  EXPECT_EQ(frame_calls(),
            (std::vector<std::string>{"activate", "begin_frame", "clear 15 0.250000 1.000000 0",
                                      "begin_draw", "end_draw", "end_frame", "flush"}));
  EXPECT_EQ(player_.music_calls, (std::vector<std::string>{"open", "start", "stop", "close"}));
  // Effects were initialised once, with reason 1, before the first frame.
  EXPECT_EQ(calls().front().kind, CallC::INITIALIZE);
  EXPECT_EQ(calls().front().time, 1);
}

TEST_F(PlayerTest, LoopEndsAtTheFirstFrameWhoseTickEqualsTheEndTick) {
  DemoSceneC scene;
  sample_scenes::add_layer(&scene, "Only", 0, {0, 20480}, {sample_scenes::effect("E", 0, 20480)});
  scene.set_end_time(3072);
  player_.clock_ms = {1000, 1500, 2000};  // ticks 2048, 3072 (the end), 4096

  EXPECT_EQ(play(scene), 0);

  EXPECT_EQ(recording::rendered_names(), std::vector<std::string>{"E"});
  EXPECT_EQ(player_.clock_ms.front(), 2000) << "the clock is not read after the end";
}

TEST_F(PlayerTest, LoopHandlesWaitingMessagesFirstAndStopsOnTheStopMessage) {
  DemoSceneC scene;
  sample_scenes::add_layer(&scene, "Only", 0, {0, 20480}, {sample_scenes::effect("E", 0, 20480)});
  player_.clock_ms = {0};
  player_.messages = {0x400, 0x401, DEVICE_STOP_MESSAGE, 0x402};

  EXPECT_EQ(play(scene), 0);

  EXPECT_TRUE(recording::rendered_names().empty());
  EXPECT_EQ(player_.messages.size(), 1u);
  EXPECT_EQ(player_.music_calls, (std::vector<std::string>{"open", "start", "stop", "close"}));
  // Everything the document brought is gone; only the registry stays.
  EXPECT_EQ(player_.get_scene(), nullptr);
  EXPECT_EQ(player_.get_import_list(), nullptr);
  EXPECT_EQ(player_.get_device_set(), nullptr);
}

TEST_F(PlayerTest, DeviceOpensWindowedAtTheSceneSizeOrFullScreenAtTheChosenSize) {
  struct CaseC {
    uint8_t full_screen;
    int32_t width, height;
    const char* init;
  } cases[] = {
      {0, 1024, 768, "init 123 mode 2 800x600 bits 32"},
      {1, 1024, 768, "init 123 mode 3 1024x768 bits 32"},
      {1, 0, 768, "init 123 mode 3 800x600 bits 32"},
      {1, 1024, 0, "init 123 mode 3 800x600 bits 32"},
  };
  for (const CaseC& c : cases) {
    fakes::ScriptedPlayerC player;
    player.add_class(fakes::fake_device_desc());
    player.init(nullptr, c.full_screen);
    player.set_resolution(c.width, c.height);
    player.clock_ms = {1000000};
    DemoSceneC scene;
    scene.set_size(800, 600);
    DocC doc;
    doc.scene(scene).device(fakes::FAKE_DEVICE_UID);
    ASSERT_EQ(player.load_document_memory(doc.bytes().data(), uint32_t(doc.bytes().size())), 0);
    fakes::device_log().clear();
    EXPECT_EQ(player.run(), 0);
    ASSERT_FALSE(fakes::device_log().empty());
    EXPECT_EQ(fakes::device_log().front(), c.init) << int(c.full_screen) << " " << c.width;
  }
}

TEST_F(PlayerTest, FailedDeviceInitEndsTheRunWithTheMusicShutDown) {
  DemoSceneC scene;
  fakes::device_init_result() = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(play(scene), -1);
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(),
                       "Could not initialise graphics device (init windowed)."));
  EXPECT_EQ(player_.music_calls, (std::vector<std::string>{"open", "stop", "close"}));
  EXPECT_EQ(player_.get_scene(), nullptr);
}

TEST_F(PlayerTest, RunWithoutADocumentDoesNothing) {
  EXPECT_EQ(player_.run(), -1);
  EXPECT_TRUE(player_.music_calls.empty());
}

// --- loading -------------------------------------------------------------------------------

TEST_F(PlayerTest, FailedLoadsReportTheirStatusAndBox) {
  DemoSceneC scene, huge;
  huge.set_size(32767, 32767);
  const ClassUidC unknown(0x1234, 5);
  struct CaseC {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t status;
    const char* box;  // a part of what is shown; null for no box
  } cases[] = {
      {"empty block", {}, 3, nullptr},
      {"wrong signature", std::vector<uint8_t>(40, 'x'), 6, "File is in wrong format."},
      {"unknown file class", DocC().file(FILE_V0, unknown, "logo.png").bytes(), 5,
       "Loading file failed.\n\nFollowing error occured:\n- Load File: Importable logo.png "
       "(0x00001234, 0x00000005) cannot be created. Propably missing DLL.\n"},
      // A known class that makes no importables cannot stand for a file.
      {"device class as a file", DocC().file(FILE_V0, fakes::FAKE_DEVICE_UID, "x").bytes(), 5,
       "- Load File: Importable x (0x00007e57, 0x00000014) cannot be created."},
      {"unknown device class", DocC().device(unknown, "gfx").bytes(), 5,
       "- Device driver: Device driver gfx (0x00001234, 0x00000005) cannot be created. "
       "Propably missing DLL."},
      {"no graphics device", DocC().scene(scene).bytes(), 3,
       "Load Doc: Could not initialise graphics device."},
      {"file entry cut short", DocC().raw(0x1000, FILE_V0).bytes(), 5, "Loading file failed."},
      // No window can have the scene's size.
      {"scene of 32767 x 32767", DocC().scene(huge).device(fakes::FAKE_DEVICE_UID).bytes(), 6,
       "File is in wrong format."},
  };
  for (const CaseC& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(player_.load_document_memory(c.bytes.empty() ? nullptr : c.bytes.data(),
                                           uint32_t(c.bytes.size())),
              c.status)
        << c.what;
    const std::string shown = testing::internal::GetCapturedStderr();
    if (c.box)
      EXPECT_TRUE(contains(shown, c.box)) << c.what;
    else
      EXPECT_EQ(shown, "") << c.what;
  }
}

TEST_F(PlayerTest, MissingDocumentFileIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(player_.load_document("/nonexistent/demo.dmo"), 3);
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "Cannot open file for input."));
}

TEST_F(PlayerTest, NoGraphicsDeviceShowsItsBoxBeforeTheFailure) {
  DemoSceneC scene;
  testing::internal::CaptureStderr();
  EXPECT_EQ(load(DocC().scene(scene).bytes()), 3);
  const std::string shown = testing::internal::GetCapturedStderr();
  const size_t no_device = shown.find("No default device driver.");
  ASSERT_NE(no_device, std::string::npos);
  EXPECT_LT(no_device, shown.find("Loading file failed."));
}

// Stored file indices count every import chunk, skipped ones included.
TEST_F(PlayerTest, FileIndicesCountEveryImportChunk) {
  const std::vector<uint8_t> bytes = DocC()
                                         .raw(0x1000, 0x10002)  // index 0, a later version
                                         .folder("Pictures")    // index 1
                                         .file(FILE_V1, fakes::FAKE_FILE_UID, "a", 3, 1)
                                         .file(FILE_V0, fakes::FAKE_FILE_UID, "b", 0)
                                         .file(FILE_V0, fakes::FAKE_FILE_UID, "c", 9)
                                         .music("C:\\music\\track.mp3")
                                         .device(fakes::FAKE_DEVICE_UID)
                                         .bytes();
  MemChunkReaderC reader(player_.get_registry());
  ASSERT_EQ(reader.open_memory(bytes.data(), uint32_t(bytes.size()), DOCUMENT_SIGNATURE,
                               DOCUMENT_SIGNATURE_LENGTH),
            0);
  EXPECT_EQ(player_.read_document(&reader), 0);

  ImportListC* list = player_.get_import_list();
  ASSERT_EQ(list->get_file_count(), 4u);  // the folder and the three files
  auto file = [&](int32_t i) {
    return static_cast<FakeFileC*>(list->get_file(i)->get_importable());
  };
  EXPECT_EQ(file(1)->ref, list->get_file(2)) << "index 3 is file b";
  EXPECT_EQ(list->get_file(1)->get_parent_folder(), 1u);
  // Index 0 was skipped and 9 does not exist: error lines, but the load succeeds.
  EXPECT_EQ(file(2)->ref, nullptr);
  EXPECT_EQ(file(3)->ref, nullptr);
  ASSERT_EQ(reader.get_error_count(), 2u);
  EXPECT_STREQ(reader.get_error_text(0), "Load Doc: FileHandle patching failed.");
  EXPECT_EQ(player_.get_music_file(), "C:\\music\\track.mp3");
  EXPECT_EQ(player_.get_device_set()->get_count(), 1u);
  // Each handle is tagged with its place in the list, which the skipped entry does not take:
  // the index a reference to it gets when the list is saved again.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list->get_file(i)->get_tag(), i);
}

// A document of the scene classes whose objects refer to each other by file index: a folder,
// a scene importable whose nested scene shows the scene-to-image importable (a file key), that
// importable drawing the scene importable, and a main scene with a scene effect of the scene
// importable. Loaded by the player and saved through the classes' own save code it is the
// same document, and so is the next round.
TEST_F(PlayerTest, DocumentSavedAfterLoadingIsTheSameDocumentTwice) {
  std::vector<uint8_t> authored;
  {
    ImportListC files;
    files.add_folder("Scenes", 0xFFFFFFFF);
    auto* nested = new SceneImportC;
    sample_scenes::fill_composition(nested->get_scene());
    FileHandleC* scene_file = files.add_file(nested, 0);
    auto* picture = new SceneToImageImportC;
    picture->create_empty(nullptr);
    picture->set_file(scene_file);
    FileHandleC* picture_file = files.add_file(picture, 0xFFFFFFFF);
    // The tags an authoring tool gives before saving: positions in the list.
    for (uint32_t i = 0; i < files.get_file_count(); ++i)
      files.get_file(int32_t(i))->set_tag(int32_t(i));
    auto* shows_picture = sample_scenes::effect("Framed", 0, 900);
    shows_picture->set_default_file(100, picture_file);
    sample_scenes::add_layer(nested->get_scene(), "Frame", 0, {0, 1000}, {shows_picture});

    DemoSceneC scene;
    auto* inset = static_cast<SceneEffectC*>(get_scene_effect_desc()->create());
    scene_seeds::fill_scene_effect(inset, scene_file);
    sample_scenes::add_layer(&scene, "Inset", 0, {0, 1000}, {inset});
    DeviceSetC devices;
    devices.add(static_cast<DeviceC*>(fakes::fake_device_desc()->create()));
    authored = saved_document::save(&files, &scene, &devices);
  }

  // Each round in a player of its own: a player loading again keeps the devices it has.
  std::vector<uint8_t> document = authored;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    PlayerC player;
    player.add_class(recording::recording_effect_desc());
    player.add_class(fakes::fake_device_desc());
    player.init(nullptr, 0);
    ASSERT_EQ(player.load_document_memory(document.data(), uint32_t(document.size())), 0);
    ImportListC* list = player.get_import_list();
    ASSERT_EQ(list->get_file_count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(list->get_file(int32_t(i))->get_tag(), int32_t(i));
    document = saved_document::save(list, player.get_scene(), player.get_device_set(),
                                    player.get_music_file());
    EXPECT_EQ(document.size(), authored.size());
    EXPECT_EQ(saved_document::first_difference(document, authored), authored.size());
  }
}

std::vector<float> g_progress;

TEST_F(PlayerTest, ProgressIsCalledAtTheStartAndAfterEveryTopLevelChunk) {
  g_progress.clear();
  player_.set_progress_callback([](float fraction) { g_progress.push_back(fraction); });
  DemoSceneC scene;
  EXPECT_EQ(load(DocC().raw(0x7000, 1).scene(scene).device(fakes::FAKE_DEVICE_UID).bytes()), 0);
  ASSERT_EQ(g_progress.size(), 4u);
  EXPECT_EQ(g_progress.front(), 0.0f);
  EXPECT_EQ(g_progress.back(), 1.0f);
}

TEST_F(PlayerTest, LoadingAgainReplacesTheDocument) {
  DemoSceneC scene;
  scene.set_name("first");
  ASSERT_EQ(load(DocC().scene(scene).device(fakes::FAKE_DEVICE_UID).bytes()), 0);
  scene.set_name("second");
  ASSERT_EQ(load(DocC().scene(scene).device(fakes::FAKE_DEVICE_UID).bytes()), 0);
  EXPECT_STREQ(player_.get_scene()->get_name(), "second");
  // A failed memory load leaves nothing to run.
  EXPECT_EQ(player_.load_document_memory(nullptr, 0), 3);
  EXPECT_EQ(player_.run(), -1);
}

// A document file loads as its bytes do from memory: the same status, boxes and objects.
TEST_F(PlayerTest, DocumentFileLoadsAsItsBytesDoFromMemory) {
  char folder[] = "/tmp/player_file_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::vector<fakes::SeedC> documents = fakes::document_seeds();
  const std::vector<uint8_t> full = documents[0].bytes;
  documents.push_back({"empty.dmo", {}});
  documents.push_back({"signature_only.dmo", std::vector<uint8_t>(full.begin(), full.begin() + 4)});
  documents.push_back({"cut.dmo", std::vector<uint8_t>(full.begin(), full.end() - 7)});
  for (const fakes::SeedC& document : documents) {
    SCOPED_TRACE(document.name);
    const std::string path = plat::join_path(folder, document.name);
    ASSERT_TRUE(plat::write_whole_file(path, document.bytes.data(), document.bytes.size()));
    testing::internal::CaptureStderr();
    const int32_t from_file = player_.load_document(path.c_str());
    std::remove(path.c_str());
    const std::string file_boxes = testing::internal::GetCapturedStderr();
    const uint32_t files = player_.get_import_list()->get_file_count();
    const uint32_t layers = player_.get_scene()->get_layer_count();
    const std::string music = player_.get_music_file();
    if (document.bytes.empty()) {
      // A memory block of no bytes is none at all; a file of none has the wrong format.
      EXPECT_EQ(from_file, 6);
      EXPECT_TRUE(contains(file_boxes, "File is in wrong format."));
      continue;
    }
    testing::internal::CaptureStderr();
    const int32_t from_memory =
        player_.load_document_memory(document.bytes.data(), uint32_t(document.bytes.size()));
    const std::string memory_boxes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(from_file, from_memory);
    EXPECT_EQ(file_boxes, memory_boxes);
    if (document.name == "full.dmo") {
      EXPECT_EQ(from_file, 0);
    }
    if (from_file == 0) {
      EXPECT_EQ(files, player_.get_import_list()->get_file_count());
      EXPECT_EQ(layers, player_.get_scene()->get_layer_count());
      EXPECT_EQ(music, player_.get_music_file());
    }
  }
  ::rmdir(folder);
}

// The fuzz target's seeds are these documents: they change only when the fixtures do.
TEST(PlayerSeeds, SeedCorpusIsTheFixtureDocuments) {
  for (const fakes::SeedC& seed : fakes::document_seeds()) {
    SCOPED_TRACE(seed.name);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(plat::read_whole_file(std::string(PLAYER_SEED_DIR) + "/" + seed.name, stored));
    EXPECT_EQ(stored, seed.bytes);
  }
}

}  // namespace

namespace {

TEST(PlayerInit, RegistersTheBuiltInSceneClassesInOrder) {
  PlayerC player;
  ASSERT_TRUE(player.init(nullptr, 0));
  ClassRegistryC* registry = player.get_registry();
  ASSERT_EQ(registry->get_class_count(), 3u);
  EXPECT_EQ(registry->get_class(0), get_scene_importable_desc());
  EXPECT_EQ(registry->get_class(1), get_scene_image_desc());
  EXPECT_EQ(registry->get_class(2), get_scene_effect_desc());
}

}  // namespace
