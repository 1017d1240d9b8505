// The stream passes over real scene objects: a texture two meshes share meets each pass
// once, and the geometry and buffer passes run on the current registration only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentDataScene.hpp"
#include "MeshSamples.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/ScenePasses.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/engine/RecordingVertexBuffers.hpp"

namespace {

// Counts the chunks that start with the given name. Data that is empty or cannot be opened gives
// -1, which no expected count can match.
int CountChunksNamed(const std::vector<uint8_t>& data, const std::string& name) {
  MemChunkReaderC reader(nullptr);
  if (data.empty() || reader.open_memory(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0) != CHUNK_OK)
    return -1;
  int count = 0;
  while (reader.open_chunk() == CHUNK_OK) {
    char text[256] = {};
    reader.read_string(text, sizeof text);
    // Compares the whole string, so "QelTexture" does not count a "QelTextureState" chunk. The
    // bool adds 0 or 1.
    count += name == text;
    reader.close_chunk();
  }
  return count;
}

// The two meshes have a texture state each, but these share one texture and its image. Hence two
// chunks for meshes and for states, and one each for the texture and the image.
TEST(ScenePasses, ATextureTwoMeshesShareIsSavedBoundAndPublishedOnce) {
  SharedTextureScene scene;
  MemChunkWriterC writer;
  ASSERT_EQ(writer.open_memory(nullptr, 0), CHUNK_OK);
  EXPECT_EQ(scene.stream.SaveDocumentData(writer), 0);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelTexture"), 1);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelImage"), 1);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelTextureState"), 2);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelTriMesh"), 2);
  OfferDocumentDataSeed("scene_saved", writer.get_data());

  engine_test::TableImportHost host;
  engine_test::RecordingSceneParams params;
  // The context holds plain pointers to the host and the parameters, so both are declared before
  // it and outlive it.
  PlayerContext context(PlayerContext::Load);
  context.fileList = &host;
  context.sceneParams = &params;
  PlayerContextScope scope(context);
  EXPECT_EQ(scene.stream.BindFileHandlesPass(&context), 0);
  // Must stop the test on failure, because the next line reads the first query.
  ASSERT_EQ(host.queries.size(), 1u);
  EXPECT_EQ(host.queries[0].name, "wall.png");
  EXPECT_EQ(scene.stream.PublishParamsPass(&context), 0);
  int publishes = 0;
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix
  // "publish " followed by the image's id.
  for (const std::string& call : params.calls) publishes += call.rfind("publish " + std::to_string(scene.image->GetID()), 0) == 0;
  EXPECT_EQ(publishes, 1);
  // None of the three passes may leave its registration behind.
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);
}

// The scene reads back its own data, and skips chunks that do not fit it: the former
// names of its classes pair, others do not.
TEST(ScenePasses, TheSceneReadsItsOwnDataAndSkipsForeignChunks) {
  SharedTextureScene scene;
  MemChunkWriterC saved;
  saved.open_memory(nullptr, 0);
  ASSERT_EQ(scene.stream.SaveDocumentData(saved), 0);
  MemChunkReaderC reader(nullptr);
  ASSERT_EQ(reader.open_memory(saved.get_data().data(), static_cast<uint32_t>(saved.get_data().size()), nullptr, 0),
            CHUNK_OK);
  // Running out of chunks is the normal end of a read, so success is CHUNK_END here and not
  // CHUNK_OK.
  EXPECT_EQ(scene.stream.LoadDocumentData(reader), CHUNK_END);

  // Registers only to learn the number of objects and the place of the vertex container. The
  // registry is cleared again before the load.
  scene.stream.RegisterAll();
  const int count = scene.stream.GetRegisteredCount();
  // Link ids start at 1 and chunk ids at 0, hence the subtraction.
  const uint32_t vertices = static_cast<uint32_t>(scene.stream.GetLinkId(
                                static_cast<TriMesh*>(scene.root->GetChildAt(0).Get())->GetVertices()) - 1);
  scene.stream.ClearRegistry();
  MemChunkWriterC foreign;
  foreign.open_memory(nullptr, 0);
  // Names and ids pair up by position. The first is meant for the vertex container, the fourth is
  // 1510 characters long, and the empty one goes with an id equal to the object count, one past
  // the last valid index.
  const std::string names[] = {"QelSmartVector3DataContainer", "VokImage", "QelCamera",
                               "QelTexture" + std::string(1500, 'e'), ""};
  const uint32_t ids[] = {vertices, 1, 2, 3, static_cast<uint32_t>(count)};
  for (int i = 0; i < 5; ++i) {
    foreign.begin_chunk(ids[i], Stream::DOCUMENT_DATA_VERSION);
    foreign.write_string(names[i].c_str());
    // The length is passed explicitly. These four bytes are all the body that follows the name,
    // far less than a real object would store.
    foreign.write("\x01\x02\x03\x04", 4);
    foreign.end_chunk();
  }
  ASSERT_EQ(foreign.get_status(), CHUNK_OK);
  OfferDocumentDataSeed("foreign_chunks", foreign.get_data());
  MemChunkReaderC foreignReader(nullptr);
  ASSERT_EQ(foreignReader.open_memory(foreign.get_data().data(), static_cast<uint32_t>(foreign.get_data().size()),
                                      nullptr, 0),
            CHUNK_OK);
  EXPECT_EQ(scene.stream.LoadDocumentData(foreignReader), CHUNK_END);
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);
}

// A mesh whose vertex array is large enough for a buffer object, in smoothing groups and
// without normals.
SmartPointer<TriMesh> BufferedGroupedMesh() {
  SmartPointer<TriMesh> mesh =
      MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1, TriMesh::TRIANGLES, Ints({1}));
  // Adds 397 vertices to the three real ones. The indices use only 0 to 2, so the rest just makes
  // the array large enough.
  mesh->GetVertices()->GetElements().resize(400, Vector3(0.5f, 0.5f, 0.0f));
  return mesh;
}

TEST(ScenePasses, GeometryAndBufferPassesWorkOnTheCurrentRegistrationOnly) {
  // Records the buffer calls made during the test; its live list shows which buffers still exist.
  RecordingVertexBuffers buffers;
  SmartPointer<TriMesh> mesh = BufferedGroupedMesh();
  Stream stream;
  stream.Insert(mesh);

  // Without a registration: nothing.
  stream.FinishLoad();
  // The stream already holds the mesh, but the passes go by the registration, so none of these
  // calls may change anything yet.
  SetGeometryBufferUsage(stream);
  CreateVertexBuffers(stream);
  EXPECT_EQ(mesh->GetVertices()->GetUsage(), SmartDataContainer::USAGE_NONE);
  EXPECT_EQ(mesh->GetNormals()->GetCount(), 0);
  EXPECT_TRUE(buffers.calls.empty());

  stream.RegisterAll();
  SetGeometryBufferUsage(stream);
  EXPECT_EQ(mesh->GetVertices()->GetUsage(), SmartDataContainer::USAGE_STATIC);
  EXPECT_EQ(mesh->GetNormals()->GetCount(), 0);  // the usage pass builds nothing
  CreateVertexBuffers(stream);
  EXPECT_NE(mesh->GetVertices()->GetBufferHandle(), 0u);
  EXPECT_EQ(buffers.live.size(), 1u);  // the other arrays are too small
  DeleteVertexBuffers(stream);
  EXPECT_EQ(mesh->GetVertices()->GetBufferHandle(), 0u);
  EXPECT_TRUE(buffers.live.empty());
  EXPECT_GT(stream.GetRegisteredCount(), 0);  // neither pass clears
  stream.ClearRegistry();
}

TEST(ScenePasses, FinishLoadSetsBufferUsageThenBuildsWhatTheImageDoesNotStore) {
  SmartPointer<TriMesh> mesh = BufferedGroupedMesh();
  Stream stream;
  stream.Insert(mesh);
  stream.RegisterAll();
  // Taken before FinishLoad, so that the comparison at the end shows the registration neither
  // cleared nor extended.
  const int registered = stream.GetRegisteredCount();
  stream.FinishLoad();
  // The vertex container the normals were split from had its usage set first.
  EXPECT_EQ(mesh->GetVertices()->GetUsage(), SmartDataContainer::USAGE_STATIC);
  EXPECT_GT(mesh->GetNormals()->GetCount(), 0);
  EXPECT_EQ(stream.GetRegisteredCount(), registered);  // the caller clears
  stream.ClearRegistry();
}

}  // namespace
