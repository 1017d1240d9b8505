// Streams of the patches and the Bezier mesh: exact images, record sizes, the legacy
// record, shared patches, names, string trees, and corrupt records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "SurfaceSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Texture.hpp"
#include "tests/support/engine/StreamCheck.hpp"

using namespace surface_test;

namespace {

// Every line of a tree, its deferred children expanded, to `depth` levels; but the address
// and the reference count, which differ between an object and its loaded copy.
void DeepLines(const StringTree& tree, int depth, std::vector<std::string>& lines) {
  // The strings are collected before the depth test below, so a node reached at depth 0 still
  // gives its own lines and just its children are left out. A null string becomes "<null>",
  // because a std::string must not be built from a null pointer.
  for (int i = 0; i < tree.GetStringCount(); ++i) {
    std::string line = tree.GetString(i) ? tree.GetString(i) : "<null>";
    // rfind with position 0 can match only at the start of the line, so this is a prefix test: a
    // line with "refs =" further in is kept.
    if (line.rfind("this =", 0) != 0 && line.rfind("refs =", 0) != 0) lines.push_back(line);
  }
  if (depth == 0) return;
  for (int i = 0; i < tree.GetChildCount(); ++i) {
    StringTree* child = tree.GetChild(i);
    if (!child) continue;
    if (child->IsDeferred()) {
      // The local keeps the expanded tree alive while the recursion reads it. Expansion costs no
      // extra level: a deferred child and a plain one both go down with depth - 1.
      auto expanded = child->Expand();
      DeepLines(*expanded, depth - 1, lines);
    } else {
      DeepLines(*child, depth - 1, lines);
    }
  }
}

std::vector<std::string> DeepLines(const Object& object, int depth = 4) {
  std::vector<std::string> lines;
  // The temporary tree lives until the end of this statement, which covers the whole recursion.
  DeepLines(*object.GetStringTree(true), depth, lines);
  return lines;
}

// Takes the strings of this one node and does not go into its children. Unlike DeepLines it has no
// replacement for null, so each string of the node must be present.
std::vector<std::string> Lines(const StringTree& tree) {
  std::vector<std::string> lines;
  for (int i = 0; i < tree.GetStringCount(); ++i) lines.emplace_back(tree.GetString(i));
  return lines;
}

std::vector<std::string> Lines(const Object& object) { return Lines(*object.GetStringTree(true)); }

// A mesh of all six patch classes over one control net, with colours and texture
// coordinates, a cylinder level of 2, names on the mesh, a patch and the inner mesh.
SmartPointer<BezierMesh> RichMesh(bool normals = true, int level = 1) {
  // The fixed seed gives the same net on each call, so two meshes from RichMesh with equal
  // arguments have equal control values.
  std::mt19937 random(21);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  auto* positions = new SmartVector3fDataContainer(20);
  auto* colors = new SmartColorRGBDataContainer(20);
  auto* texcoords = new SmartVector2fDataContainer(20);
  for (int i = 0; i < 20; ++i) {
    // The 20 points form a grid of 4 columns and 5 rows: i = 7 lands near (3, 1). The braces
    // evaluate their elements left to right, which fixes the order of the random draws for x, y
    // and z.
    positions->GetElements()[i] = {float(i % 4) + 0.2f * any(random), float(i / 4) + 0.2f * any(random), any(random)};
    colors->GetElements()[i] = {0.5f + 0.5f * any(random), 0.5f, 0.25f};
    texcoords->GetElements()[i] = {float(i % 4) / 3, float(i / 4) / 4};
  }
  std::vector<SmartPointer<BezierPatch>> patches;
  // The order of SHAPES becomes the patch index: 0 and 1 are triangles, 2 and 3 rectangles, 4 and
  // 5 cylinders, the quadratic one first in each pair. Tests below address patches by these
  // numbers, so reordering SHAPES breaks them.
  for (const Shape& shape : SHAPES) {
    std::vector<int32_t> indices;
    // 3 and 20 share no factor, so the at most 16 indices of a patch are all different. A
    // rectangle (type 1) gets 1, 4, 7, 10, 13, 16, 19 and then 22 % 20 = 2.
    for (int k = 0; k < shape.IndexCount(); ++k) indices.push_back((k * 3 + shape.type) % 20);
    patches.push_back(MakePatch(shape, indices, shape.type == 2 ? 2 : 0));
  }
  patches[3]->SetName("bicubic");
  SmartPointer<BezierMesh> mesh(new BezierMesh(20, positions, normals, colors, texcoords, patches));
  mesh->SetName("vase");
  // The constructor must already have made an inner mesh to name. The level is set after this, so
  // tests that look for "surface" also depend on tessellation keeping the name.
  mesh->GetMesh()->SetName("surface");
  EXPECT_TRUE(mesh->SetTessellationLevel(level));
  return mesh;
}

// The object pointers do not own anything; they are good only while the stream or the test holds
// the objects.
struct Offsets {
  std::vector<uint8_t> image;
  std::vector<std::pair<Object*, size_t>> records;  // each registered object and its record's start
};

// The image of the stream's objects and where each record starts.
Offsets ImageOf(Stream& stream) {
  // Saving comes first, then the objects are registered again to walk them. The offsets rest on
  // two conditions: registration order is the order of the records, and GetDiskUsed equals the
  // bytes each object writes.
  Offsets o;
  EXPECT_TRUE(stream.SaveToMemory(o.image));
  stream.RegisterAll();
  size_t at = 0;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    Object* object = stream.GetRegisteredAt(i);
    // A top-level object has 13 bytes in front of its record. They are added before the offset is
    // stored, so the offset points at the record itself.
    if (stream.IsTopLevel(object)) at += 13;
    o.records.push_back({object, at});
    at += static_cast<size_t>(object->GetDiskUsed());
  }
  // Leaves the registry empty, so the caller can save the stream or register its objects again.
  stream.ClearRegistry();
  return o;
}

size_t RecordOf(const Offsets& o, const Object* object) {
  for (const auto& [obj, at] : o.records)
    if (obj == object) return at;
  // ADD_FAILURE does not stop the test, so the caller goes on with offset 0 while the test is
  // already marked as failed.
  ADD_FAILURE() << "no record";
  return 0;
}

// Overwrites four bytes in the machine's byte order. The caller must keep at + 4 within the image;
// memcpy is used because names and other fields can leave the offset unaligned.
void PutInt(std::vector<uint8_t>& image, size_t at, int32_t value) { std::memcpy(image.data() + at, &value, 4); }

bool LoadImage(Stream& stream, const std::vector<uint8_t>& image) {
  return stream.Load(0, static_cast<int>(image.size()), image.data());
}

TEST(SurfaceStream, EveryClassSavesAndLoadsByteForByte) {
  // Each case holds a function instead of an object, so the object is built inside its own
  // iteration, under that case's trace.
  struct Case {
    const char* name;
    std::function<SmartPointer<Object>()> make;
  } cases[] = {
      {"triangle2_default", [] { return SmartPointer<Object>(new BezierTriangle2); }},
      {"triangle3_default", [] { return SmartPointer<Object>(new BezierTriangle3); }},
      {"rectangle2_default", [] { return SmartPointer<Object>(new BezierRectangle2); }},
      {"rectangle3_default", [] { return SmartPointer<Object>(new BezierRectangle3); }},
      {"cylinder2_default", [] { return SmartPointer<Object>(new BezierCylinder2); }},
      {"cylinder3_default", [] { return SmartPointer<Object>(new BezierCylinder3); }},
      {"bezier_mesh_default", [] { return SmartPointer<Object>(new BezierMesh); }},
      {"bezier_mesh_rich", [] { return SmartPointer<Object>(RichMesh().Get()); }},
      {"bezier_mesh_plain", [] { return SmartPointer<Object>(RichMesh(false, 0).Get()); }},
      {"cylinder3_rich",
       [] {
         // A cubic cylinder takes 2 * (3 + 1) = 8 indices. They run downwards, so indices replaced
         // by a plain 0, 1, 2 count would show in the trees.
         auto p = MakePatch({2, 3}, {9, 8, 7, 6, 5, 4, 3, 2}, 5);
         p->SetName("ring");
         return SmartPointer<Object>(p.Get());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPointer<Object> original = c.make();
    Stream stream;
    stream.Insert(original);
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    OfferStreamSeed(std::string("surface_") + c.name, image);
    Stream again;
    ASSERT_TRUE(LoadImage(again, image));
    ASSERT_EQ(again.GetObjectCount(), 1);
    EXPECT_TRUE(again.GetObjectAt(0)->IsExactType(original->GetTypeRecord()));
    // Equal bytes alone would not show that the fields were read into the right members; the
    // expanded trees compare what the loaded object reports.
    EXPECT_EQ(DeepLines(*again.GetObjectAt(0)), DeepLines(*original));
  }
}

TEST(SurfaceStream, RecordSizes) {
  SmartPointer<BezierPatch> triangle = MakePatch({0, 2}, {0, 1, 2, 3, 4, 5});
  // The qualified call skips virtual dispatch and gives the size of the Object part alone. The 32
  // bytes are two int32, the second being the index quantity, and 6 indices of 4 bytes.
  EXPECT_EQ(triangle->GetDiskUsed(), triangle->Object::GetDiskUsed() + 32);
  SmartPointer<BezierPatch> rectangle = MakePatch({1, 3}, std::vector<int32_t>(16, 0));
  EXPECT_EQ(rectangle->GetDiskUsed(), rectangle->Object::GetDiskUsed() + 8 + 64);
  SmartPointer<BezierPatch> cylinder = MakePatch({2, 2}, {0, 1, 2, 3, 4, 5}, 3);
  // A cylinder adds one int32 for its level after the indices, hence 12 in place of 8, plus 6 * 4
  // = 24 for the indices.
  EXPECT_EQ(cylinder->GetDiskUsed(), cylinder->Object::GetDiskUsed() + 12 + 24);
  SmartPointer<BezierMesh> mesh = RichMesh();
  // The 12 bytes are the patch quantity, the tessellation level and the link to the inner mesh;
  // the other 24 are one link for each of the six patches.
  EXPECT_EQ(mesh->GetDiskUsed(), mesh->Geometry::GetDiskUsed() + 12 + 4 * 6);
}

// Images of version 1.01 carry three more int32 after the patch quantity, which loading
// skips; the mesh then saves without them.
TEST(SurfaceStream, TheLegacyRecordOfVersion101LoadsTheSameMesh) {
  SmartPointer<BezierMesh> mesh = RichMesh();
  Stream stream;
  stream.Insert(mesh);
  Offsets o = ImageOf(stream);
  // The patch quantity is the first field after the Geometry part, so adding its 4 bytes gives the
  // place where the legacy fields belong.
  const size_t quantityEnd = RecordOf(o, mesh) + static_cast<size_t>(mesh->Geometry::GetDiskUsed()) + 4;
  std::vector<uint8_t> legacy(Stream::HEADER, Stream::HEADER + Stream::HEADER_SIZE);
  // Replaces four characters of the copied header with the older version number; the rest of the
  // header stays the same.
  std::memcpy(legacy.data() + 16, "1.01", 4);
  legacy.insert(legacy.end(), o.image.begin(), o.image.begin() + static_cast<long>(quantityEnd));
  // The loop variable is a copy, so its bytes can be read through its address. The three values
  // add 12 bytes between the patch quantity and the level.
  for (int32_t junk : {7, -1, 123456}) legacy.insert(legacy.end(), reinterpret_cast<uint8_t*>(&junk), reinterpret_cast<uint8_t*>(&junk) + 4);
  legacy.insert(legacy.end(), o.image.begin() + static_cast<long>(quantityEnd), o.image.end());

  Stream old;
  ASSERT_TRUE(old.LoadWithHeader(static_cast<int>(legacy.size()), legacy.data()));
  EXPECT_EQ(old.GetVersion().Value(), 101);
  ASSERT_EQ(old.GetObjectCount(), 1);
  EXPECT_EQ(DeepLines(*old.GetObjectAt(0)), DeepLines(*mesh));
  std::vector<uint8_t> resaved;
  ASSERT_TRUE(old.SaveToMemory(resaved));
  // Compared with the current image, not with the legacy bytes: saving must drop the three extra
  // fields and write the current layout.
  EXPECT_EQ(resaved, o.image);
  OfferStreamSeed("surface_bezier_mesh_101", legacy);

  // At 1.06 the same bytes are no mesh: the junk is read as the level and the links.
  std::vector<uint8_t> current(legacy.begin() + Stream::HEADER_SIZE, legacy.end());
  Stream now;
  // Both results are accepted. The load may reject the shifted fields, but if it succeeds the mesh
  // must differ from the original.
  if (LoadImage(now, current)) {
    EXPECT_NE(DeepLines(*now.GetObjectAt(0)), DeepLines(*mesh));
  }
  // A 1.01 record cut inside the legacy fields fails.
  Stream cut;
  // The cut falls 6 bytes into the 12 legacy bytes, after one whole int32 and half of the second,
  // so skipping the fields has to notice the end of the data.
  EXPECT_FALSE(cut.LoadWithHeader(static_cast<int>(Stream::HEADER_SIZE + quantityEnd + 6), legacy.data()));
}

TEST(SurfaceStream, APatchHeldTwiceIsWrittenOnceAndSharedAgain) {
  SmartPointer<BezierPatch> shared = MakePatch({1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  auto* positions = new SmartVector3fDataContainer(9);
  for (int i = 0; i < 9; ++i) positions->GetElements()[i] = {float(i % 3), float(i / 3), 0.0f};
  SmartPointer<BezierMesh> mesh(new BezierMesh(9, positions, true, nullptr, nullptr, {shared, shared}));
  Stream stream;
  stream.Insert(mesh);
  stream.RegisterAll();
  int patches = 0;
  // The bool counts as 0 or 1, so the sum is the number of patches in the registry. The mesh has
  // two slots, but the shared patch must be registered once.
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) patches += stream.GetRegisteredAt(i)->IsDerivedFrom(BezierPatch::TYPE);
  stream.ClearRegistry();
  EXPECT_EQ(patches, 1);
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  Stream again;
  ASSERT_TRUE(LoadImage(again, image));
  auto* loaded = static_cast<BezierMesh*>(again.GetObjectAt(0));
  EXPECT_EQ(loaded->GetPatch(0), loaded->GetPatch(1));
  // Without this check, two links that both failed to resolve would pass the comparison above as
  // equal null pointers.
  EXPECT_NE(loaded->GetPatch(0), nullptr);
}

TEST(SurfaceStream, NamesAreFoundOnTheMeshBeforeItsPatchesAndItsInnerMesh) {
  SmartPointer<BezierMesh> mesh = RichMesh();
  EXPECT_EQ(mesh->GetObjectByName("bicubic"), mesh->GetPatch(3));
  EXPECT_EQ(mesh->GetObjectByName("surface"), mesh->GetMesh());
  // The mesh is already called "vase". With the same name on a patch and on the inner mesh, the
  // results below show the search order: the mesh itself, its patches, then the inner mesh.
  mesh->GetPatch(1)->SetName("vase");
  mesh->GetMesh()->SetName("vase");
  EXPECT_EQ(mesh->GetObjectByName("vase"), mesh.Get());
  std::vector<Object*> all;
  mesh->GetAllObjectsByName("vase", all);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], mesh.Get());
  EXPECT_EQ(all[1], mesh->GetPatch(1));
  EXPECT_EQ(all[2], mesh->GetMesh());
}

TEST(SurfaceStream, StringTrees) {
  SmartPointer<BezierPatch> patch = MakePatch({0, 2}, {10, 11, 0, 1, 2, 3});
  patch->SetName("corner");
  auto tree = patch->GetStringTree(true);
  EXPECT_STREQ(tree->GetString(0), "QelBezierTriangle2 <corner>");
  ASSERT_EQ(tree->GetChildCount(), 1);
  EXPECT_EQ(Lines(*patch->GetStringTree(true)->GetChild(0)->Expand()), std::vector<std::string>{"QelBezierTriangle <corner>"});
  // Each first child is the part of the next base class, so two steps lead from BezierTriangle2
  // through BezierTriangle to BezierPatch. The result is held in a local because the trees in
  // between are gone after this statement.
  auto base = tree->GetChild(0)->Expand()->GetChild(0)->Expand();
  // The indices are printed without separators: 10, 11, 0, 1, 2, 3 reads as 10110123.
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"QelBezierPatch <corner>", "degree = 2", "index quantity = 6",
                                                 "indices = 10110123"}));
  EXPECT_EQ(base->GetChildCount(), 1);

  SmartPointer<BezierPatch> cylinder = MakePatch({2, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, 2);
  auto cylinderPart = cylinder->GetStringTree(true)->GetChild(0)->Expand();
  EXPECT_STREQ(cylinderPart->GetString(0), "QelBezierCylinder");
  EXPECT_STREQ(cylinderPart->GetString(1), "cyln level = 2");
  EXPECT_STREQ(cylinderPart->GetChild(0)->Expand()->GetString(3), "indices = 01234567");

  SmartPointer<BezierMesh> mesh = RichMesh();
  auto meshTree = mesh->GetStringTree(true);
  EXPECT_EQ(Lines(*mesh), (std::vector<std::string>{"QelBezierMesh <vase>", "patch quantity = 6", "tessellation level = 1"}));
  ASSERT_EQ(meshTree->GetChildCount(), 3);
  EXPECT_STREQ(meshTree->GetChild(0)->Expand()->GetString(0), "QelGeometry <vase>");
  EXPECT_STREQ(meshTree->GetChild(1)->Expand()->GetString(0), "QelTriMesh <surface>");
  // The "patches" node is read directly, without Expand; the six patches below it are the deferred
  // ones.
  StringTree* patches = meshTree->GetChild(2);
  EXPECT_STREQ(patches->GetString(0), "patches");
  ASSERT_EQ(patches->GetChildCount(), 6);
  EXPECT_STREQ(patches->GetChild(3)->Expand()->GetString(0), "QelBezierRectangle3 <bicubic>");
}

// A loaded mesh keeps its stored inner mesh and level; a later tessellation keeps the
// channels the stored inner mesh has.
TEST(SurfaceStream, ALoadedMeshIsDrawnAsStoredAndKeepsItsChannels) {
  // The mesh record has no field for the normals choice, so a loaded mesh can learn it only from
  // its inner mesh. Both settings are run to show that.
  for (bool normals : {true, false}) {
    SmartPointer<BezierMesh> mesh = RichMesh(normals, 2);
    Stream stream;
    stream.Insert(mesh);
    std::vector<uint8_t> image;
    ASSERT_TRUE(stream.SaveToMemory(image));
    Stream again;
    ASSERT_TRUE(LoadImage(again, image));
    auto* loaded = static_cast<BezierMesh*>(again.GetObjectAt(0));
    EXPECT_EQ(loaded->GetTessellationLevel(), 2);
    ASSERT_NE(loaded->GetMesh(), nullptr);
    EXPECT_EQ(loaded->GetMesh()->GetVertices()->GetElements().size(), mesh->GetMesh()->GetVertices()->GetElements().size());
    // One vertex stands for the whole array. Index 40 must exist at level 2 here and again at
    // level 1 below, so a smaller RichMesh would need a smaller index.
    EXPECT_EQ(loaded->GetMesh()->GetVertices()->GetElements()[40].z, mesh->GetMesh()->GetVertices()->GetElements()[40].z);
    ASSERT_TRUE(loaded->SetTessellationLevel(1));
    EXPECT_EQ(HasElements(loaded->GetMesh()->GetNormals()), normals);
    EXPECT_TRUE(HasElements(loaded->GetMesh()->GetColors()));
    // The original goes to level 1 as well, so the last check compares two fresh tessellations of
    // the same control net, one from loaded data.
    ASSERT_TRUE(mesh->SetTessellationLevel(1));
    EXPECT_EQ(loaded->GetMesh()->GetVertices()->GetElements()[40].z, mesh->GetMesh()->GetVertices()->GetElements()[40].z);
  }
}

// A cut image loads only when it ends between whole records; then what loaded is safe to
// tessellate, pick and describe.
TEST(SurfaceStream, ACutImageFailsCleanlyOrLoadsWholeRecords) {
  SmartPointer<BezierMesh> mesh = RichMesh();
  Stream stream;
  stream.Insert(mesh);
  Offsets o = ImageOf(stream);
  int successes = 0;
  // The full length is not tried. With n records the accepted cuts are 0 and the ends of the first
  // n - 1 records, which makes the n successes expected at the end.
  for (size_t cut = 0; cut < o.image.size(); ++cut) {
    Stream cutStream;
    if (!cutStream.Load(0, static_cast<int>(cut), o.image.data())) {
      EXPECT_EQ(cutStream.GetObjectCount(), 0);
      continue;
    }
    ++successes;
    for (int i = 0; i < cutStream.GetObjectCount(); ++i) {
      Object* object = cutStream.GetObjectAt(i);
      DeepLines(*object);
      if (auto* loaded = object->IsDerivedFrom(BezierMesh::TYPE) ? static_cast<BezierMesh*>(object) : nullptr) {
        // The result is ignored on purpose: patches or arrays beyond the cut are absent, so a
        // refusal is as good as a success here.
        loaded->SetTessellationLevel(2);
        std::vector<RayHit*> hits;
        // Transform and bound are brought up to date before picking, as in the other picking tests
        // of this file.
        loaded->ComputeWorldTransform(0.0f);
        loaded->ComputeWorldBound();
        loaded->CollectRayHits({1, 1, 5}, {0, 0, -1}, hits);
        for (RayHit* h : hits) delete h;
      }
    }
  }
  EXPECT_EQ(successes, static_cast<int>(o.records.size()));
}

// Counts and levels a stream may carry: each corrupt field fails the load or, where the
// record still reads, leaves a mesh that refuses to tessellate.
TEST(SurfaceStream, CorruptFieldsFailTheLoadOrTheTessellation) {
  SmartPointer<BezierMesh> mesh = RichMesh();
  // Gives the stream a valid object of the wrong type, so a patch link can be made to resolve to
  // something that is no patch.
  SmartPointer<Texture> texture(new Texture);
  Stream stream;
  stream.Insert(mesh);
  stream.Insert(texture);
  Offsets o = ImageOf(stream);
  const size_t meshFields = RecordOf(o, mesh) + static_cast<size_t>(mesh->Geometry::GetDiskUsed());
  auto patchFields = [&](int p) {
    return RecordOf(o, mesh->GetPatch(p)) + static_cast<size_t>(mesh->GetPatch(p)->Object::GetDiskUsed());
  };
  // ImageOf has cleared the registry, so the objects are registered again to ask for link ids. The
  // ids match those in the image as long as registration gives the same order each time.
  stream.RegisterAll();
  const int32_t textureId = stream.GetLinkId(texture);
  const int32_t patchId = stream.GetLinkId(mesh->GetPatch(0));
  stream.ClearRegistry();

  enum Outcome { LOAD_FAILS, TESSELLATION_FAILS };
  // From meshFields the layout is patch quantity at 0, level at 4, patch links from 8 and the
  // inner mesh link after the six links. In a patch the index quantity is at 4, the indices start
  // at 8, and a cylinder's level follows its 6 or 8 indices. The quantity 0x40000000 times 4 bytes
  // is 2^32, which wraps to 0 in 32 bits; index 20 is the first one past the 20 control points.
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    Outcome outcome;
  } cases[] = {
      {"negative patch quantity", meshFields, -1, LOAD_FAILS},
      {"huge patch quantity", meshFields, 0x7fffffff, LOAD_FAILS},
      {"negative index quantity", patchFields(0) + 4, -3, LOAD_FAILS},
      {"huge index quantity", patchFields(1) + 4, 0x40000000, LOAD_FAILS},
      {"cylinder level 13", patchFields(4) + 8 + 4 * 6, 13, LOAD_FAILS},
      {"cylinder level -1", patchFields(5) + 8 + 4 * 8, -1, LOAD_FAILS},
      {"an index past the control arrays", patchFields(2) + 8 + 4 * 3, 20, TESSELLATION_FAILS},
      {"a patch link naming a texture", meshFields + 8 + 4 * 2, textureId, TESSELLATION_FAILS},
      {"a patch link naming nothing", meshFields + 8, 9999, TESSELLATION_FAILS},
      {"the inner mesh link naming a patch", meshFields + 8 + 4 * 6, patchId, TESSELLATION_FAILS},
      {"no inner mesh", meshFields + 8 + 4 * 6, 0, TESSELLATION_FAILS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so exactly one field is damaged at a time.
    std::vector<uint8_t> image = o.image;
    PutInt(image, c.at, c.value);
    Stream bad;
    if (c.outcome == LOAD_FAILS) {
      EXPECT_FALSE(LoadImage(bad, image));
      EXPECT_EQ(bad.GetObjectCount(), 0);
      continue;
    }
    ASSERT_TRUE(LoadImage(bad, image));
    auto* loaded = static_cast<BezierMesh*>(bad.GetObjectAt(0));
    EXPECT_FALSE(loaded->SetTessellationLevel(2));
    // A refused tessellation must leave the stored level 1 in place instead of the 2 that was
    // asked for.
    EXPECT_EQ(loaded->GetTessellationLevel(), 1);
    DeepLines(*loaded);
    loaded->ComputeWorldTransform(0.0f);
    loaded->ComputeWorldBound();
    std::vector<RayHit*> hits;
    loaded->CollectRayHits({1.5f, 1.5f, 5}, {0, 0, -1}, hits);
    // The loop may run zero times. Where the stored inner mesh still gives hits, each must name a
    // patch index that is not negative.
    for (RayHit* h : hits) {
      EXPECT_GE(static_cast<BezierMeshRayHit*>(h)->patch, 0);
      delete h;
    }
  }

  // A triangle patch with a shorter index list than its shape needs reads as a record but
  // is never tessellated.
  SmartPointer<BezierPatch> shortPatch(new BezierTriangle2);
  {
    Stream s;
    SmartPointer<BezierPatch> five = MakePatch({0, 2}, {0, 1, 2, 3, 4, 5});
    s.Insert(five);
    Offsets p = ImageOf(s);
    // The patch is the stream's sole object, so the image ends with its last index. Dropping those
    // 4 bytes and writing 5 as the quantity keeps the record consistent, and the load succeeds.
    std::vector<uint8_t> image(p.image.begin(), p.image.end() - 4);
    PutInt(image, RecordOf(p, five) + static_cast<size_t>(five->Object::GetDiskUsed()) + 4, 5);
    Stream loadedStream;
    ASSERT_TRUE(LoadImage(loadedStream, image));
    // The smart pointer declared outside the block keeps the patch alive after loadedStream is
    // destroyed.
    shortPatch = static_cast<BezierPatch*>(loadedStream.GetObjectAt(0));
  }
  EXPECT_EQ(shortPatch->GetIndexQuantity(), 5);
  auto* positions = new SmartVector3fDataContainer(9);
  SmartPointer<BezierMesh> withShort(new BezierMesh(9, positions, true, nullptr, nullptr, {shortPatch}));
  // The inner mesh still exists but has no vertices. The indices left, 0 to 4, are all within the
  // 9 control points, so the short count is what stops the tessellation.
  EXPECT_EQ(withShort->GetMesh()->GetVertexQuantity(), 0);
  EXPECT_FALSE(withShort->SetTessellationLevel(1));
}

}  // namespace

namespace {

// A stored level that disagrees with the stored inner mesh: picking walks the patches'
// counts at that level but reads no triangle the inner mesh does not hold.
TEST(SurfaceStream, AStoredLevelThatDisagreesWithTheInnerMeshPicksOnlyItsTriangles) {
  for (int32_t storedLevel : {3, 99, -4}) {
    SCOPED_TRACE(storedLevel);
    SmartPointer<BezierMesh> mesh = RichMesh(true, 1);
    Stream stream;
    stream.Insert(mesh);
    Offsets o = ImageOf(stream);
    // The level is the int32 right after the patch quantity. The inner mesh keeps the triangles of
    // level 1, so the two now disagree.
    PutInt(o.image, RecordOf(o, mesh) + static_cast<size_t>(mesh->Geometry::GetDiskUsed()) + 4, storedLevel);
    Stream loadedStream;
    ASSERT_TRUE(LoadImage(loadedStream, o.image));
    auto* loaded = static_cast<BezierMesh*>(loadedStream.GetObjectAt(0));
    EXPECT_EQ(loaded->GetTessellationLevel(), storedLevel);
    loaded->ComputeWorldTransform(0.0f);
    loaded->ComputeWorldBound();
    const int held = loaded->GetMesh()->GetTriangleQuantity();
    // Straight down through every triangle's centroid.
    for (int t = 0; t < held; ++t) {
      Vector3 p0, p1, p2;
      ASSERT_TRUE(loaded->GetMesh()->GetTriangleVertices(t, p0, p1, p2));
      std::vector<RayHit*> hits;
      // The ray starts 50 above the centroid and points down the z axis, so it passes through
      // triangle t. The vertices serve as world positions because the test sets no transform on
      // the mesh.
      loaded->CollectRayHits((p0 + p1 + p2) / 3.0f + Vector3(0, 0, 50), {0, 0, -1}, hits);
      for (RayHit* h : hits) {
        auto* hit = static_cast<BezierMeshRayHit*>(h);
        EXPECT_GE(hit->patch, 0);
        EXPECT_LT(hit->patch, loaded->GetPatchQuantity());
        EXPECT_GE(hit->triangle, 0);
        // The triangle number is checked against the patch's count at the stored level, since
        // picking divides the triangles among the patches by those counts.
        EXPECT_LT(hit->triangle, loaded->GetPatch(hit->patch)->GetTriangleCount(storedLevel));
        delete h;
      }
      if (storedLevel != 3) {
        EXPECT_TRUE(hits.empty()) << "no patch has triangles at that level";
      }
    }
    // A bad stored level does not stick: the patches and control arrays are intact, so asking for
    // a valid level tessellates again.
    EXPECT_TRUE(loaded->SetTessellationLevel(2));
  }
}

}  // namespace
