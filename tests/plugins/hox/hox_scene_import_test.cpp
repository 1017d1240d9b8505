/*
 * Drives HoxSceneImportC through its descriptor, in-memory chunk saves and loads, file imports,
 * timing queries and restore. Scenes come from the hox_test builders, whose probe root logs the
 * player context record in force at each engine callback; tests that read this log clear it first.
 * Many tests end by checking that the context stack is back at depth 0, which shows that pushed
 * records were popped on success and on failure alike. The log, the debug sink and the plug-in's
 * time base are shared by the whole process, so what one test leaves there is visible to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/extras/CgFXState.hpp"
#include "engine/scene/CameraNode.hpp"
#include "platform/debug.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/hox/hox_shared.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/time_base.hpp"
#include "tests/plugins/hox/hox_samples.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using hox_test::seen;

// A status other than `expected` fails the test without stopping it, and whatever was written is
// still returned.
Bytes saved(HoxSceneImportC& importer, int32_t expected = CHUNK_OK) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(importer.save(&writer), expected);
  return writer.get_data();
}

// Hands the load status back unchecked so that failing loads can be tested too. The reader dies on
// return, so a test that needs its patch list must create its own reader.
int32_t loaded(HoxSceneImportC& importer, const Bytes& bytes) {
  MemChunkReaderC reader(nullptr);
  EXPECT_EQ(reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0), CHUNK_OK);
  return importer.load(&reader);
}

std::vector<std::string> camera_names(const HoxSceneImportC& importer) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < importer.get_camera_count(); ++i)
    names.push_back(importer.get_camera(i)->GetName());
  return names;
}

TEST(HoxSceneImport, Descriptor) {
  PluginClass::ClassDescC* desc = get_hox_scene_desc();
  EXPECT_EQ(desc->get_class_type(), CLASS_TYPE_IMPORTER);
  EXPECT_EQ(desc->get_class_uid(), ClassUidC(0x66600009, 0x10));
  EXPECT_EQ(desc->get_class_kind(), CLASS_KIND_IMPORTABLE);
  EXPECT_STREQ(desc->get_name(), "KVR HOX Scene");
  EXPECT_STREQ(desc->get_description(), "KVR HOX Scene Importer");
  EXPECT_EQ(desc->get_extension_count(), 1);
  EXPECT_STREQ(desc->get_extension(0), "hox");
  // One past the last index gives null here, and the null class id for devices below.
  EXPECT_EQ(desc->get_extension(1), nullptr);
  EXPECT_EQ(desc->get_required_device_count(), 1);
  EXPECT_EQ(desc->get_required_device(0), CLASS_UID_OPENGL_DEVICE);
  EXPECT_EQ(desc->get_required_device(1), CLASS_UID_NULL);
  DataObjectC* made = desc->create();
  // Checks the concrete type as well as a non-null result; the object made is given back with
  // release() at the end.
  auto* importer = dynamic_cast<HoxSceneImportC*>(made);
  ASSERT_NE(importer, nullptr);
  EXPECT_TRUE(importer->has_file_refs());
  EXPECT_EQ(importer->get_default_effect_uid(), ClassUidC(0x6660000a, 0x10));
  EXPECT_STREQ(importer->get_class_name(), "KVR HOX Scene");
  made->release();
}

TEST(HoxSceneImport, CamerasInfoAndReleasingTheScene) {
  HoxSceneImportC importer;
  EXPECT_STREQ(importer.get_info(), "0 nodes | disk 0.00KB | mem 0.00KB");
  SmartPointer<Node> root = hox_test::MakeCameraScene();
  importer.set_scene_root(root);
  EXPECT_EQ(camera_names(importer), (std::vector<std::string>{"camA", "camC", "camB"}));
  EXPECT_EQ(importer.get_camera(importer.get_camera_count()), nullptr);
  // Both ends of the index range are tried: the count itself and -1 give null.
  EXPECT_EQ(importer.get_camera(-1), nullptr);

  // The expected sizes come from a stream holding the same scene, so the test does not break when
  // the stream format changes its sizes. The five nodes are camA, camC, inner, camB and the mesh;
  // the root is not counted.
  Stream reference;
  reference.Insert(root);
  char expected[256];
  std::snprintf(expected, sizeof expected, "5 nodes | disk %.2fKB | mem %.2fKB",
                reference.GetDiskUsed() / 1024.0, reference.GetMemoryUsed() / 1024.0);
  EXPECT_STREQ(importer.get_info(), expected);

  // A camera node at the root is not one of the scene's cameras.
  SmartPointer<CameraNode> camera_root = hox_test::MakeCameraNode("top");
  camera_root->AddChild(hox_test::MakeCameraNode("below"));
  importer.set_scene_root(camera_root);
  EXPECT_EQ(camera_names(importer), (std::vector<std::string>{"below"}));

  // No camera outlives the scene it belongs to.
  importer.set_scene_root(nullptr);
  EXPECT_EQ(importer.get_camera_count(), 0);
}

TEST(HoxSceneImport, ChunksRoundTripWithTheNameCutAndTheImageUnchanged) {
  HoxSceneImportC importer;
  // The file name stays even when the file cannot be read.
  const std::string path = "/" + std::string(299, 'p');
  // The import is meant to fail: only the name it leaves behind matters. The path is 300
  // characters long, over the 255 that a saved chunk keeps.
  EXPECT_FALSE(importer.import_file(path.c_str(), nullptr));
  EXPECT_EQ(std::string(importer.get_file_name()), path);
  importer.set_scene_root(hox_test::MakeCameraScene());
  // In order: rate, one, start, end, as get_settings returns them below.
  const int32_t settings[4] = {25, 7, 10, 60};
  importer.set_settings(settings);

  const Bytes first = saved(importer);
  hox_test::WriteSeed("hox_scene", "camera_scene", first);
  // Chunk 0x1000 opens the data: its name is stored cut to 255 characters.
  ASSERT_GT(first.size(), 14u);
  // Bytes 0 to 11 are the chunk header (id, version, size), so the name's 16-bit length starts at
  // byte 12, low byte first: ff 00 is 255.
  EXPECT_EQ(first[12] | (first[13] << 8), 255);
  HoxSceneImportC again;
  ASSERT_EQ(loaded(again, first), CHUNK_OK);
  EXPECT_EQ(std::string(again.get_file_name()), path.substr(0, 255));
  int32_t rate, one, start, end;
  again.get_settings(&rate, &one, &start, &end);
  EXPECT_EQ(rate, 25);
  EXPECT_EQ(one, 7);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 60);
  EXPECT_EQ(again.get_camera_count(), 3);
  // The stream image comes back byte for byte.
  EXPECT_EQ(saved(again), first);
  EXPECT_EQ(PlayerContext::Depth(), 0u);

  // A settings chunk of another version is passed over.
  Bytes other = first;
  // Byte 4 is the low byte of the first chunk's version word. The size is left alone, so the
  // reader can still step over the chunk and find the scene behind it.
  other[4] = 105;
  HoxSceneImportC skipped;
  ASSERT_EQ(loaded(skipped, other), CHUNK_OK);
  EXPECT_STREQ(skipped.get_file_name(), "");
  EXPECT_EQ(skipped.get_camera_count(), 3);
}

// The ids of the top-level chunks, each (id, version, size with its 12-byte header).
std::vector<uint32_t> chunk_ids(const Bytes& bytes) {
  std::vector<uint32_t> ids;
  // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  auto word = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  // Steps from header to header by the stored size. A size under 12 ends the walk; otherwise a
  // size of 0 would loop forever on the same chunk.
  for (size_t at = 0; at + 12 <= bytes.size() && word(at + 8) >= 12; at += word(at + 8))
    ids.push_back(word(at));
  return ids;
}

// The scene objects' document data travels in chunk 0x3000: an effect state's file index is
// saved with the scene and comes back as a patch of the loaded state's handle; without the
// chunk (an older document) the scene loads as before with nothing to patch.
TEST(HoxSceneImport, TheScenesDocumentDataKeepsAnEffectStatesFileIndex) {
  FileHandleC file;
  // This tag is the file index expected back from the patch list after loading.
  file.set_tag(2);
  SmartPointer<Node> root(new Node);
  auto* state = new CgFXState;
  state->SetEnabled(true);
  state->SetName("look.cgfx");
  state->SetFileHandle(&file);
  root->PutRenderState(state);
  HoxSceneImportC importer;
  importer.set_scene_root(root);
  const Bytes bytes = saved(importer);
  hox_test::WriteSeed("hox_scene", "effect_state", bytes);
  EXPECT_EQ(chunk_ids(bytes), (std::vector<uint32_t>{0x1000, 0x2000, 0x3000}));

  HoxSceneImportC again;
  // Kept in the test instead of using loaded(), because the patches are read from the reader after
  // the load.
  MemChunkReaderC reader(nullptr);
  ASSERT_EQ(reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0), CHUNK_OK);
  ASSERT_EQ(again.load(&reader), CHUNK_OK);
  ASSERT_EQ(reader.get_patch_count(), 1u);
  EXPECT_EQ(reader.get_patch_index(0), 2);
  // Filling the patch slot plays the host's part. If the loaded state then returns this handle,
  // the slot really pointed at the state's own field.
  FileHandleC patched;
  *reader.get_patch_slot(0) = &patched;
  ASSERT_NE(again.get_scene_root(), nullptr);
  CgFXState* loaded_state = nullptr;
  // CastTo gives null for other kinds of state, so the pointer stays null if no effect state came
  // back.
  for (const SmartPointer<RenderState>& held : again.get_scene_root()->GetRenderStates())
    if (Object* found = held->CastTo(CgFXState::TYPE)) loaded_state = static_cast<CgFXState*>(found);
  ASSERT_NE(loaded_state, nullptr);
  EXPECT_EQ(loaded_state->GetFileHandle(), &patched);
  EXPECT_EQ(PlayerContext::Depth(), 0u);

  // Without the chunk the same scene loads with nothing to patch; the chunk alone, with no
  // scene before it, is passed over.
  size_t third = 0;
  // Adds up the first two chunk sizes to get the offset where chunk 0x3000 starts. Three of the
  // four size bytes are enough for chunks under 16 MB.
  for (int i = 0; i < 2; ++i)
    third += size_t(bytes[third + 8]) | size_t(bytes[third + 9]) << 8 | size_t(bytes[third + 10]) << 16;
  const struct {
    Bytes part;
    bool scene;
  } parts[] = {{Bytes(bytes.begin(), bytes.begin() + long(third)), true},
               {Bytes(bytes.begin() + long(third), bytes.end()), false}};
  for (const auto& p : parts) {
    SCOPED_TRACE(p.scene);
    HoxSceneImportC older;
    MemChunkReaderC part_reader(nullptr);
    ASSERT_EQ(part_reader.open_memory(p.part.data(), uint32_t(p.part.size()), nullptr, 0), CHUNK_OK);
    EXPECT_EQ(older.load(&part_reader), CHUNK_OK);
    EXPECT_EQ(part_reader.get_patch_count(), 0u);
    EXPECT_EQ(older.get_scene_root() != nullptr, p.scene);
  }

  // Without a scene there is no chunk 0x3000.
  HoxSceneImportC empty;
  // Chunk 0x2000 is written even with no scene; only the document data is left out.
  EXPECT_EQ(chunk_ids(saved(empty)), (std::vector<uint32_t>{0x1000, 0x2000}));
}

TEST(HoxSceneImport, TheStoredByteCountMustLieInsideItsChunk) {
  const Bytes image = hox_test::ImageOf(hox_test::MakeCameraScene());
  // A count that does not fit the chunk is an I/O error. With a 100-byte image, 101 is one byte
  // too many, and 0x7fffffff would overflow a bounds check that adds it to a signed 32-bit
  // position. A count 4 short stays inside the chunk, so the status is CHUNK_OK, but the cut
  // stream yields no scene.
  const struct {
    const char* what;
    int32_t count;
    int32_t status;
    bool scene;
  } cases[] = {
      {"negative", -1, CHUNK_IO_ERROR, false},
      {"past the chunk", int32_t(image.size()) + 1, CHUNK_IO_ERROR, false},
      {"far past the chunk", 0x7fffffff, CHUNK_IO_ERROR, false},
      {"exact", int32_t(image.size()), CHUNK_OK, true},
      {"short of the image", int32_t(image.size()) - 4, CHUNK_OK, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HoxSceneImportC importer;
    // Only the case that loads a scene is kept as a seed.
    if (c.status == CHUNK_OK && c.scene)
      hox_test::WriteSeed("hox_scene", "image_only", hox_test::ImageChunk(image, c.count));
    EXPECT_EQ(loaded(importer, hox_test::ImageChunk(image, c.count)), c.status);
    EXPECT_EQ(importer.get_scene_root() != nullptr, c.scene);
    EXPECT_EQ(importer.get_camera_count(), c.scene ? 3 : 0);
    EXPECT_EQ(PlayerContext::Depth(), 0u);
  }
}

TEST(HoxSceneImport, AStreamWithoutANodeFirstGivesNoSceneAndKeepsNothing) {
  SmartPointer<Node> scene = hox_test::MakeCameraScene();
  // Child 1 of the root is inner, and its child 1 is the mesh: a scene object, but not a node.
  SmartPointer<Spatial> mesh = static_cast<Node*>(scene->GetChildAt(1).Get())->GetChildAt(1);
  ASSERT_TRUE(mesh->IsDerivedFrom(TriMesh::TYPE));
  Bytes garbage = hox_test::ImageOf(scene);
  // Spares the first 8 bytes and then flips bits in every seventh byte, so the damage is spread
  // over the whole image.
  for (size_t i = 8; i < garbage.size(); i += 7) garbage[i] ^= 0x5a;
  // Static because the sink takes a plain function pointer: only a lambda without captures
  // converts to one, and it can still reach a static.
  static std::vector<std::string> lines;
  plat::set_debug_sink([](const char* text, void*) { lines.push_back(text); }, nullptr);
  for (const Bytes& image : {hox_test::ImageOf(mesh), garbage}) {
    HoxSceneImportC importer;
    EXPECT_FALSE(importer.import_file("scene.hox", nullptr));  // names the importer's file
    // A scene is set first, so the null root checked below shows that the failed load dropped the
    // old one.
    importer.set_scene_root(hox_test::MakeCameraScene());
    // Clears anything logged by the failed import above, so that only the load's own report is
    // counted.
    lines.clear();
    ASSERT_EQ(loaded(importer, hox_test::ImageChunk(image)), CHUNK_OK);
    EXPECT_EQ(importer.get_scene_root(), nullptr);
    EXPECT_EQ(importer.get_camera_count(), 0);
    EXPECT_EQ(PlayerContext::Depth(), 0u);
    // The scene that did not load is reported, once, by its file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("'scene.hox'"), std::string::npos) << lines[0];
  }
  plat::set_debug_sink(nullptr, nullptr);
}

TEST(HoxSceneImport, LoadAndSavePushTheirRecords) {
  // What the probe root saw, registrations aside.
  auto notes = [] {
    // Registrations are left out so that the counts below cover only the save and load callbacks;
    // the loops over seen() still check the record of every entry.
    std::vector<hox_test::SeenC> kept;
    for (const auto& s : seen())
      if (s.when != "register") kept.push_back(s);
    return kept;
  };
  HoxSceneImportC importer;
  importer.set_scene_root(hox_test::MakeCameraScene());
  seen().clear();
  const Bytes bytes = saved(importer);
  for (const auto& s : seen()) {
    EXPECT_EQ(s.kind, PlayerContext::Save) << s.when;
    EXPECT_EQ(s.depth, 1u);
    EXPECT_EQ(s.timeBase, nullptr);
  }
  // Only the root is a probe, so one save gives one note, however many nodes lie below it.
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0].when, "save");

  seen().clear();
  HoxSceneImportC other;
  ASSERT_EQ(loaded(other, bytes), CHUNK_OK);
  for (const auto& s : seen()) {
    EXPECT_EQ(s.kind, PlayerContext::Load) << s.when;
    EXPECT_EQ(s.depth, 1u);
    EXPECT_EQ(s.fileList, nullptr);
    EXPECT_EQ(s.timeBase, nullptr);
    EXPECT_EQ(s.sceneParams, nullptr);
  }
  ASSERT_EQ(notes().size(), 2u);
  EXPECT_EQ(notes()[0].when, "load");
  // "loaded" follows "load": the node is first read and later told that loading is done, both
  // under the same kind of record.
  EXPECT_EQ(notes()[1].when, "loaded");
  EXPECT_EQ(PlayerContext::Depth(), 0u);
}

TEST(HoxSceneImport, InitialiseRegistersUnderARecordOfKindZero) {
  HoxSceneImportC importer;
  importer.set_scene_root(hox_test::MakeCameraScene());
  seen().clear();
  TimeBaseC base(120, 4, 2);
  importer.initialize(1, nullptr, &base);
  // Exactly one note, a registration: initialising neither saves nor loads the scene.
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].when, "register");
  EXPECT_EQ(seen()[0].kind, PlayerContext::Initialise);
  // The time base passed to initialize is not put into this record.
  EXPECT_EQ(seen()[0].timeBase, nullptr);
  EXPECT_EQ(seen()[0].depth, 1u);
  EXPECT_EQ(PlayerContext::Depth(), 0u);
}

TEST(HoxSceneImport, ImportingAFileBindsUnderTheHostsRecord) {
  const std::string path = ::testing::TempDir() + "hox_import_test.hox";
  {
    // The stream is closed off in its own block, so the import below works only from the file on
    // disk.
    Stream file;
    file.Insert(hox_test::MakeCameraScene());
    ASSERT_TRUE(file.SaveFile(path.c_str()));
  }
  engine_test::TableImportHost host;
  HoxSceneImportC importer;
  seen().clear();
  ASSERT_TRUE(importer.import_file(path.c_str(), &host));
  EXPECT_EQ(std::string(importer.get_file_name()), path);
  EXPECT_EQ(importer.get_camera_count(), 3);
  // Without this flag the loop would pass even if no bind had happened at all.
  bool bound = false;
  for (const auto& s : seen()) {
    if (s.when != "bind") continue;
    bound = true;
    EXPECT_EQ(s.kind, PlayerContext::Publish);
    EXPECT_EQ(s.fileList, &host);
    // The record carries the plug-in's own copy of the time base, not one from the host.
    EXPECT_EQ(s.timeBase, &hox_time_base());
    EXPECT_EQ(s.sceneParams, nullptr);
    EXPECT_EQ(s.device, nullptr);
  }
  EXPECT_TRUE(bound);
  EXPECT_EQ(PlayerContext::Depth(), 0u);

  // A file whose first object is no node, and no file at all: false and no scene.
  {
    Stream file;
    // A camera is a valid stream object but no node. The file replaces the good one at the same
    // path, and the importer still holds the earlier scene, so the null root shows that a failed
    // import clears it.
    file.Insert(hox_test::MakeCameraNode("lone")->GetCamera());
    ASSERT_TRUE(file.SaveFile(path.c_str()));
  }
  EXPECT_FALSE(importer.import_file(path.c_str(), &host));
  EXPECT_EQ(importer.get_scene_root(), nullptr);
  EXPECT_EQ(importer.get_camera_count(), 0);
  // With the file gone, the same path now covers the missing-file case.
  std::remove(path.c_str());
  EXPECT_FALSE(importer.import_file(path.c_str(), &host));
  EXPECT_EQ(PlayerContext::Depth(), 0u);
}

TEST(HoxSceneImport, DurationAndTheSharedTimeBase) {
  HoxSceneImportC importer;
  // A new importer has no frame rate: no length, never a conversion by zero.
  EXPECT_EQ(importer.get_duration(nullptr), 0);
  // 25 frames a second, frames 0 to 50: 50 / 25 = 2 seconds.
  const int32_t settings[4] = {25, 0, 0, 50};
  importer.set_settings(settings);
  TimeBaseC base(120, 4, 2);
  EXPECT_EQ(importer.get_duration(&base), 4096);  // two seconds at 2048 ticks a second
  EXPECT_FLOAT_EQ(importer.get_end_frame(&base), 50.0f);
  // The span is 4,000,000,000 frames at one a second, which does not fit in 32 bits even before
  // conversion to ticks. The result stops at the largest int32 instead of wrapping.
  const int32_t huge[4] = {1, 0, -2000000000, 2000000000};
  importer.set_settings(huge);
  EXPECT_EQ(importer.get_duration(&base), 2147483647);

  // Each of them hands the document's time base to the plug-in's copy.
  TimeBaseC faster(240, 4, 2);
  // Called only for its side effect, so the result is ignored. Twice the tempo gives twice the
  // ticks per second, 4096 against 2048, which tells the two bases apart.
  importer.get_start_frame(&faster);
  EXPECT_DOUBLE_EQ(hox_time_base().to_ticks(1.0, 1.0), 4096.0);
  importer.initialize(1, nullptr, &base);
  EXPECT_DOUBLE_EQ(hox_time_base().to_ticks(1.0, 1.0), 2048.0);
  EXPECT_EQ(hox_time_base().get_tempo(), 120);
  EXPECT_EQ(hox_time_base().get_value_c(), 2);
  EXPECT_EQ(PlayerContext::Depth(), 0u);
}

TEST(HoxSceneImport, RestoreTakesNameFilesAndSettingsOnly) {
  HoxSceneImportC source;
  const int32_t settings[4] = {30, 1, 2, 3};
  source.set_settings(settings);
  source.set_scene_root(hox_test::MakeCameraScene());
  // The source has both settings and a scene, so the checks below can tell what restore takes over
  // from what it leaves behind.
  HoxSceneImportC* linked = static_cast<HoxSceneImportC*>(source.create_linked(&source));
  linked->restore(&source);
  int32_t rate = 0;
  // Null may be passed for the values that are not wanted.
  linked->get_settings(&rate, nullptr, nullptr, nullptr);
  EXPECT_EQ(rate, 30);
  EXPECT_EQ(linked->get_scene_root(), nullptr);
  linked->release();
  // A copy does nothing.
  HoxSceneImportC copy;
  copy.copy(&source);
  // `rate` still holds 30 from above, so reading 0 shows that it was overwritten with the new
  // importer's own unset rate.
  copy.get_settings(&rate, nullptr, nullptr, nullptr);
  EXPECT_EQ(rate, 0);
}

}  // namespace
