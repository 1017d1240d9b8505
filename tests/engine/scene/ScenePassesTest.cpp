// The stream passes over real scene objects: a texture two meshes share meets each pass
// once, and the geometry and buffer passes run on the current registration only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeshSamples.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/ScenePasses.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/engine/RecordingVertexBuffers.hpp"

namespace {

// A node over two meshes whose texture states hold one texture of one image.
struct SharedTextureScene {
  SmartPointer<Node> root{new Node(2)};
  SmartPointer<Texture> texture{new Texture};
  SmartPointer<Image> image{new Image};
  Stream stream;
  SharedTextureScene() {
    image->SetName("wall.png");
    texture->SetImage(image);
    for (int i = 0; i < 2; ++i) {
      SmartPointer<TriMesh> mesh = UnitTriangle();
      auto* state = new TextureState;
      state->SetTexture(0, texture);
      mesh->PutRenderState(state);
      root->AddChild(mesh);
    }
    stream.Insert(root);
  }
};

int CountChunksNamed(const std::vector<uint8_t>& data, const std::string& name) {
  MemChunkReaderC reader(nullptr);
  if (data.empty() || reader.open_memory(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0) != CHUNK_OK)
    return -1;
  int count = 0;
  while (reader.open_chunk() == CHUNK_OK) {
    char text[256] = {};
    reader.read_string(text, sizeof text);
    count += name == text;
    reader.close_chunk();
  }
  return count;
}

TEST(ScenePasses, ATextureTwoMeshesShareIsSavedBoundAndPublishedOnce) {
  SharedTextureScene scene;
  MemChunkWriterC writer;
  ASSERT_EQ(writer.open_memory(nullptr, 0), CHUNK_OK);
  EXPECT_EQ(scene.stream.SaveDocumentData(writer), 0);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelTexture"), 1);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelImage"), 1);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelTextureState"), 2);
  EXPECT_EQ(CountChunksNamed(writer.get_data(), "QelTriMesh"), 2);

  engine_test::TableImportHost host;
  engine_test::RecordingSceneParams params;
  PlayerContext context(PlayerContext::Load);
  context.fileList = &host;
  context.sceneParams = &params;
  PlayerContextScope scope(context);
  EXPECT_EQ(scene.stream.BindFileHandlesPass(&context), 0);
  ASSERT_EQ(host.queries.size(), 1u);
  EXPECT_EQ(host.queries[0].name, "wall.png");
  EXPECT_EQ(scene.stream.PublishParamsPass(&context), 0);
  int publishes = 0;
  for (const std::string& call : params.calls) publishes += call.rfind("publish " + std::to_string(scene.image->GetID()), 0) == 0;
  EXPECT_EQ(publishes, 1);
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);
}

// A mesh whose vertex array is large enough for a buffer object, in smoothing groups and
// without normals.
SmartPointer<TriMesh> BufferedGroupedMesh() {
  SmartPointer<TriMesh> mesh =
      MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1, TriMesh::TRIANGLES, Ints({1}));
  mesh->GetVertices()->GetElements().resize(400, Vector3(0.5f, 0.5f, 0.0f));
  return mesh;
}

TEST(ScenePasses, GeometryAndBufferPassesWorkOnTheCurrentRegistrationOnly) {
  RecordingVertexBuffers buffers;
  SmartPointer<TriMesh> mesh = BufferedGroupedMesh();
  Stream stream;
  stream.Insert(mesh);

  // Without a registration: nothing.
  stream.FinishLoad();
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
  stream.FinishLoad();
  // The vertex container the normals were split from had its usage set first.
  EXPECT_EQ(mesh->GetVertices()->GetUsage(), SmartDataContainer::USAGE_STATIC);
  EXPECT_GT(mesh->GetNormals()->GetCount(), 0);
  // The empty normals container that the new normals replaced is still registered: a
  // buffer pass right after the after-load pass must find it alive.
  {
    RecordingVertexBuffers buffers;
    CreateVertexBuffers(stream);
    DeleteVertexBuffers(stream);
    EXPECT_TRUE(buffers.live.empty());
  }
  stream.ClearRegistry();
}

}  // namespace
