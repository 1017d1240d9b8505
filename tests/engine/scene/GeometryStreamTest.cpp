/*
 * Saves geometry objects through a stream, loads them back and checks that the bytes and the
 * fields agree. Builder functions supply meshes with shaders, groups and shared tables, and a
 * table of samples feeds one parameterised test that also loads each image cut short at every
 * length. Other tests write records by hand to reach unusual input, such as ids without a record
 * or a flag byte of 2. Work after loading is a separate step: RegisterAll, FinishLoad and
 * ClearRegistry run in that order once Load has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "MeshSamples.hpp"
#include "SceneSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Polypoint.hpp"
#include "engine/scene/ScreenPolygon.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

SmartPointer<ShaderConstants> RichConstants(const char* name) {
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  table->SetName(name);
  auto* c = new ShaderConst("lightDir", 4, 2, 15, 1);
  for (int i = 0; i < 8; ++i) c->GetData()[i] = 0.5f * static_cast<float>(i);
  table->GetConstants().push_back(c);
  // The empty slot after the real constant makes saving and loading the table deal with a null
  // entry.
  table->GetConstants().push_back(nullptr);
  return table;
}

// Builds a mesh of four vertices and two triangles that carries both shader kinds and their
// constants. The attributes filled here get four elements, one for each vertex. Texture
// coordinates go into slot 2 rather than slot 0, so a mix-up of slots would not go unnoticed.
SmartPointer<TriMesh> RichMesh() {
  const int32_t hints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  SmartPointer<ShaderConstants> vc = RichConstants("vc");
  SmartPointer<VertexShader> vs(new VertexShader(vc, 9, 10, 11, hints));
  vs->SetProgram(0, "!!ARBvp1.0 END");
  vs->SetVersion(0, 9);
  SmartPointer<PixelShader> ps(new PixelShader(RichConstants("pc")));
  ps->SetProgram(1, "!!ARBfp1.0 END");
  SmartPointer<TriMesh> mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2}, 2,
                                        TriMesh::TRIANGLES, nullptr,
                                        Positions({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
  mesh->SetName("mesh");
  mesh->GetColors()->GetElements().assign(4, ColorRGB{1, 0.5f, 0});
  mesh->GetTexcoords(2)->GetElements().assign(4, Vector2f{0.25f, 0.75f});
  mesh->localTranslate = {1, 2, 3};
  mesh->SetVertexShader(vs);
  mesh->SetPixelShader(ps);
  // The table already given to the vertex shader is linked a second time here, so one object has
  // two referrers. The pixel side uses two separate tables instead.
  mesh->SetVertexShaderConstants(vc);
  mesh->SetPixelShaderConstants(RichConstants("geometry pc"));
  return mesh;
}

// As a strip, the four indices give two triangles, on vertices 0, 1, 2 and on 1, 2, 3. The Ints
// list holds one group entry for each triangle, both 3. No normals are passed, which leaves them
// for OnLoaded to build from the groups.
SmartPointer<TriMesh> GroupedMesh() {
  SmartPointer<TriMesh> mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 3}, 2,
                                        TriMesh::TRIANGLE_STRIP, Ints({3, 3}));
  mesh->SetName("grouped");
  return mesh;
}

struct Sample {
  const char* name;
  std::function<SmartPointer<Object>()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
// parameter would be shown as raw bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

// Names serve as seed names and as test name suffixes, so they must be unique and hold nothing but
// letters, digits and underscores. Where an entry wraps Get() of another smart pointer, the new
// pointer takes its reference before the old one lets go, which keeps the object alive.
const Sample kSamples[] = {
    {"trimesh_default", [] { return SmartPointer<Object>(new TriMesh); }},
    {"trimesh_shaders", [] { return SmartPointer<Object>(RichMesh().Get()); }},
    {"trimesh_groups", [] { return SmartPointer<Object>(GroupedMesh().Get()); }},
    {"polypoint_default", [] { return SmartPointer<Object>(new Polypoint); }},
    {"polypoint_rich",
     [] {
       auto* p = new Polypoint(3, Positions({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}), nullptr, nullptr, nullptr);
       p->activeQuantity = 2;
       return SmartPointer<Object>(p);
     }},
    {"polyline_default", [] { return SmartPointer<Object>(new Polyline); }},
    {"polyline_closed",
     [] {
       return SmartPointer<Object>(new Polyline(3, Positions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
                                                new SmartVector3fDataContainer(3), nullptr, true));
     }},
    {"screen_polygon_default", [] { return SmartPointer<Object>(new ScreenPolygon); }},
    {"screen_polygon_rich",
     [] {
       auto* p = new ScreenPolygon(4, Positions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), nullptr, nullptr,
                                   nullptr, nullptr);
       p->SetName("overlay");
       return SmartPointer<Object>(p);
     }},
    {"scene_shared_containers",
     [] {
       SmartPointer<Node> root(new Node(3));
       SmartPointer<TriMesh> a = RichMesh();
       // Clone hands back an Object, held here until the root has taken it. The cast below relies
       // on the clone having the class of its source.
       SmartPointer<Object> copy(a->Clone());
       root->AddChild(a);
       root->AddChild(static_cast<TriMesh*>(copy.Get()));
       root->AddChild(GroupedMesh());
       return SmartPointer<Object>(root.Get());
     }},
};

class GeometryStream : public testing::TestWithParam<Sample> {};

TEST_P(GeometryStream, SavesAnExactImageAndEveryCutFailsCleanly) {
  Stream s;
  s.Insert(GetParam().make());
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  OfferStreamSeed(GetParam().name, image);
  EXPECT_NE(s.GetObjectAt(0)->GetStringTree(false)->Expand(), nullptr);

  // Where the records start: a cut there loads the records before it (their links to the
  // missing ones come back null); every other cut fails and keeps nothing.
  std::vector<size_t> boundaries;
  // RegisterAll lists the objects in the order of their records, so adding up the sizes gives the
  // start of each one. A top-level object has 13 more bytes in front of its record; the position
  // is stored before they are added, which puts the boundary ahead of them.
  s.RegisterAll();
  size_t at = 0;
  for (int i = 0; i < s.GetRegisteredCount(); ++i) {
    boundaries.push_back(at);
    if (s.IsTopLevel(s.GetRegisteredAt(i))) at += 13;
    at += static_cast<size_t>(s.GetRegisteredAt(i)->GetDiskUsed());
  }
  s.ClearRegistry();
  // The first boundary is n = 0, and the full length is left out since the exact-image check
  // covers it. A fresh stream for each cut keeps objects of one attempt from counting in the next.
  // At a boundary the loop just requires that Load returns.
  for (size_t n = 0; n < image.size(); ++n) {
    Stream cut;
    bool boundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
    bool loaded = cut.Load(0, static_cast<int>(n), image.data());
    if (!boundary) {
      EXPECT_FALSE(loaded) << n;
      EXPECT_EQ(cut.GetObjectCount(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, GeometryStream, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

// A Polypoint record around the Spatial part, with the given vertex quantity, container
// ids and shader ids.
ByteBuilder& PolypointRecord(ByteBuilder& b, int32_t link, int32_t vertexQuantity,
                             std::initializer_list<int32_t> containers, std::initializer_list<int32_t> shaders,
                             int32_t active) {
  // The record needs eight container ids followed by four shader ids. The lists are written as
  // given, without a check on their length, so the caller must pass the full number.
  b.TopLevel().Record("QelPolypoint", link);
  SpatialPart(b, 0, {});
  b.I32(vertexQuantity).F32(0).F32(0).F32(0).F32(1);
  for (int32_t id : containers) b.I32(id);
  for (int32_t id : shaders) b.I32(id);
  return b.I32(active);
}

ByteBuilder& PixelShaderRecord(ByteBuilder& b, int32_t link) {
  b.Record("QelPixelShader", link).Str("").I32(11).Str("").I32(11);
  for (int i = 0; i < 8; ++i) b.U8(0);
  return b.I32(0);
}

// Ids 90, 91 and 92 have no record, yet the load succeeds and leaves those slots null. The
// declared quantity is tried as the true count of 2, as far too large and as negative; each value
// survives a save and reload. The point indices follow the two stored positions when it is
// positive, and are empty for -5.
TEST(GeometryStream, IdsThatNameNoObjectLoadAsNullAndShaderSlotsAreTyped) {
  for (int32_t declared : {2, 1000000, -5}) {
    SCOPED_TRACE(declared);
    ByteBuilder b;
    // Vertices 2, normals 90, colours 0, texcoords 91, 0, 0, 0, B 92; the vertex-shader slot
    // names a pixel shader, the pixel-shader slot the same one.
    PolypointRecord(b, 1, declared, {2, 90, 0, 91, 0, 0, 0, 92}, {3, 0, 3, 0}, 7);
    b.Record("QelSmartVector3fDataContainer", 2).I32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    PixelShaderRecord(b, 3);
    if (declared == 1000000) OfferStreamSeed("polypoint_missing_ids_wrong_shader_kind", b.bytes);
    Stream s;
    ASSERT_TRUE(s.Load(0, b.size(), b.data()));
    auto* p = static_cast<Polypoint*>(s.GetObjectAt(0));
    ASSERT_TRUE(p->IsExactType(Polypoint::TYPE));
    ASSERT_NE(p->GetVertices(), nullptr);
    EXPECT_EQ(p->GetNormals(), nullptr);
    EXPECT_EQ(p->GetColors(), nullptr);
    EXPECT_EQ(p->GetTexcoords(0), nullptr);
    EXPECT_EQ(p->GetTexcoordsB(), nullptr);
    EXPECT_EQ(p->GetVertexShader(), nullptr);
    ASSERT_NE(p->GetPixelShader(), nullptr);
    EXPECT_EQ(p->activeQuantity, 7);
    // Point indices come from the stored positions, never from the declared quantity.
    EXPECT_EQ(p->GetPointIndices().size(), declared > 0 ? 2u : 0u);
    EXPECT_EQ(p->GetVertexQuantity(), declared);
    std::vector<uint8_t> again;
    ASSERT_TRUE(s.SaveToMemory(again));
    Stream reloaded;
    ASSERT_TRUE(reloaded.Load(0, static_cast<int>(again.size()), again.data()));
    EXPECT_EQ(static_cast<Polypoint*>(reloaded.GetObjectAt(0))->GetVertexQuantity(), declared);
  }
}

TEST(GeometryStream, ADefaultGeometryComesBackWithoutContainers) {
  Stream s;
  s.Insert(new Polyline);
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  ASSERT_EQ(again.GetObjectCount(), 1);
  auto* line = static_cast<Polyline*>(again.GetObjectAt(0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(line->GetTexcoords(i), nullptr);
  EXPECT_EQ(line->GetVertices(), nullptr);
  EXPECT_EQ(line->GetNormals(), nullptr);
  EXPECT_EQ(line->GetColors(), nullptr);
  EXPECT_EQ(line->GetTexcoordsB(), nullptr);
  auto tree = line->GetStringTree(true);
  auto geometry = tree->GetChild(0)->Expand();
  EXPECT_EQ(geometry->GetChildCount(), 1);  // the Spatial part only
  // With no positions there is nothing to build from, and the call must return without touching
  // the null containers.
  line->ComputeNormals();
  EXPECT_EQ(line->GetLineIndices()->GetCount(), 0);
}

TEST(GeometryStream, PolylineClosedByteOfTwoLoadsClosedAndSavesOne) {
  ByteBuilder b;
  b.TopLevel().Record("QelPolyline", 1);
  SpatialPart(b, 0, {});
  b.I32(0).F32(0).F32(0).F32(0).F32(0);
  // Eight container ids and four shader ids, all 0 for none.
  for (int i = 0; i < 12; ++i) b.I32(0);
  b.U8(2).I32(0);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  EXPECT_TRUE(static_cast<Polyline*>(s.GetObjectAt(0))->closed);
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  ASSERT_EQ(image.size(), b.bytes.size());
  // The closed byte is followed by one four-byte integer, so it is the fifth byte from the end.
  EXPECT_EQ(image[image.size() - 5], 1);
}

TEST(GeometryStream, GroupedMeshesRebuildTheirNormalsInTheAfterLoadPass) {
  SmartPointer<TriMesh> mesh = GroupedMesh();
  SmartPointer<Node> root(new Node(1));
  root->AddChild(mesh);
  Stream s;
  s.Insert(root);
  std::vector<uint8_t> bare;
  ASSERT_TRUE(s.SaveToMemory(bare));
  // Called directly on the source mesh to give it rebuilt normals; `bare` was saved before that
  // and is the reference for the next image.
  mesh->OnLoaded();
  ASSERT_NE(mesh->GetNormals(), nullptr);
  // Normals the groups rebuild are no part of the image: neither linked nor written.
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  EXPECT_EQ(image, bare);
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loaded = static_cast<TriMesh*>(static_cast<Node*>(again.GetObjectAt(0))->GetChildAt(0).Get());
  ASSERT_NE(loaded, nullptr);
  // The load leaves the mesh as its record gives it: no normals, no buffer usage.
  EXPECT_EQ(loaded->GetNormals(), nullptr);
  EXPECT_EQ(loaded->GetVertices()->GetUsage(), SmartDataContainer::USAGE_NONE);

  // The after-load pass reaches the mesh below the top-level node: buffer usage first, then
  // the normals its groups give, in a container of its own.
  again.RegisterAll();
  again.FinishLoad();
  again.ClearRegistry();
  ASSERT_NE(loaded->GetNormals(), nullptr);
  EXPECT_NE(loaded->GetNormals(), mesh->GetNormals());
  EXPECT_EQ(loaded->GetNormals()->GetElements(), mesh->GetNormals()->GetElements());
  EXPECT_EQ(loaded->GetVertices()->GetUsage(), SmartDataContainer::USAGE_STATIC);
  EXPECT_EQ(loaded->GetIndices()->GetUsage(), SmartDataContainer::USAGE_STATIC);
  // Built after the usage pass: the new normals keep no usage.
  EXPECT_EQ(loaded->GetNormals()->GetUsage(), SmartDataContainer::USAGE_NONE);
  EXPECT_EQ(loaded->GetPrimitiveType(), TriMesh::TRIANGLE_STRIP);
  EXPECT_EQ(loaded->GetSmoothingListCount(), loaded->GetTriangleQuantity());
  // A second pass changes nothing, and the loaded scene saves back to the same bytes.
  SmartDataContainer* normals = loaded->GetNormals();
  again.RegisterAll();
  again.FinishLoad();
  again.ClearRegistry();
  EXPECT_EQ(loaded->GetNormals(), normals);
  std::vector<uint8_t> resaved;
  ASSERT_TRUE(again.SaveToMemory(resaved));
  EXPECT_EQ(resaved, image);
}

// Index 7 points past the three vertices 0 to 2, so the mesh is not drawable. The stream must
// still keep the bad index, and neither OnLoaded nor a frame may follow it: no normals are built
// despite the group entry, and no call reaches the renderer.
TEST(GeometryStream, AnInvalidMeshLoadsUndrawableAndSavesBackUnchanged) {
  SmartPointer<TriMesh> mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7}, 1, TriMesh::TRIANGLES,
                                        Ints({1}));
  ASSERT_FALSE(mesh->IsDrawable());
  Stream s;
  s.Insert(mesh);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  OfferStreamSeed("trimesh_invalid", image);
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loaded = static_cast<TriMesh*>(again.GetObjectAt(0));
  EXPECT_FALSE(loaded->IsDrawable());
  loaded->OnLoaded();
  EXPECT_EQ(loaded->GetNormals(), nullptr);
  LogRenderer renderer;
  RunFrame(*loaded, 0.0f, renderer);
  EXPECT_TRUE(renderer.calls.empty());
}

}  // namespace
