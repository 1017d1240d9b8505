// The level-of-detail mesh: level changes there and back, the target, input the builder
// does not take, the stream record with its sizes and trees, and corrupt records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "ClodSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "tests/support/engine/StreamCheck.hpp"

using namespace clod_test;

namespace {

// Returns a copy of the whole index container, so a snapshot taken before a level change can be
// compared with the array afterwards. A mesh without an index container gives an empty vector.
std::vector<int32_t> IndicesOf(const ClodMesh& mesh) {
  return mesh.GetIndices() ? mesh.GetIndices()->GetElements() : std::vector<int32_t>{};
}

TEST(ClodMesh, LevelsGoDownAndBackToTheFullArrays) {
  SmartPointer<ClodMesh> mesh(MakeClodMesh(Icosphere(2), true));
  // Record 0 is the full mesh, so n is both the number of collapses and the highest valid target.
  const int n = mesh->GetRecordQuantity() - 1;
  ASSERT_GT(n, 50);
  const std::vector<int32_t> full = IndicesOf(*mesh);
  EXPECT_EQ(mesh->GetVertexQuantity(), mesh->GetRecords()[0].vertexQuantity);
  EXPECT_EQ(mesh->GetTriangleQuantity(), 320);
  // One step at a time, and all the way in one go.
  for (int target : {1, 2, n / 2, n, n / 3, 0, n, 0}) {
    // Setting the target and applying it are two steps: the current record, the quantities and the
    // index array are checked after SelectLevel has brought the mesh to the target.
    mesh->SetTargetRecord(target);
    mesh->SelectLevel();
    EXPECT_EQ(mesh->GetCurrentRecord(), target);
    EXPECT_EQ(mesh->GetVertexQuantity(), mesh->GetRecords()[size_t(target)].vertexQuantity);
    EXPECT_EQ(mesh->GetTriangleQuantity(), mesh->GetRecords()[size_t(target)].triangleQuantity);
    EXPECT_TRUE(mesh->IsDrawable());
  }
  // The list of targets ends on 0, so any index replaced on the way down must have been put back
  // in its old slot, in those jumps that skip levels too.
  EXPECT_EQ(IndicesOf(*mesh), full);
  // Targets are clamped to 0 ... n instead of refused: -5 becomes 0 and n + 7 becomes n.
  mesh->SetTargetRecord(-5);
  EXPECT_EQ(mesh->GetTargetRecord(), 0);
  mesh->SetTargetRecord(n + 7);
  EXPECT_EQ(mesh->GetTargetRecord(), n);

  // With record 0 alone the valid range is 0 ... 0, so a target of 3 ends up at 0.
  SmartPointer<ClodMesh> tetrahedron(MakeClodMesh(Tetrahedron()));
  EXPECT_EQ(tetrahedron->GetRecordQuantity(), 1);
  tetrahedron->SetTargetRecord(3);
  EXPECT_EQ(tetrahedron->GetTargetRecord(), 0);
  // A default mesh has no records, so there is no last record to clamp to and the target must
  // still come out as 0. The SelectLevel below has no result to compare; it just has to return.
  SmartPointer<ClodMesh> empty(new ClodMesh);
  empty->SetTargetRecord(2);
  EXPECT_EQ(empty->GetTargetRecord(), 0);
  empty->SelectLevel();
}

// Degenerate triangles, indices out of range, short containers or no positions: the
// arrays stay as given, with the full-resolution record alone.
TEST(ClodMesh, InputTheBuilderDoesNotTakeIsKeptAsGiven) {
  // 42 vertices and 80 triangles, so a valid index lies in 0 ... 41 and the index array has 240
  // entries.
  const Arrays sphere = Icosphere(1);
  const int v = static_cast<int>(sphere.positions.size());
  // Each case damages a fresh copy of the sphere or its vertex quantity. With `positions` false
  // the mesh gets a null position container instead.
  struct Case {
    const char* what;
    std::function<void(Arrays&, int&)> spoil;
    bool positions = true;
  } cases[] = {
      {"degenerate triangle", [](Arrays& a, int&) { a.indices[4] = a.indices[3]; }},
      {"index past the vertices", [v](Arrays& a, int&) { a.indices[7] = v; }},
      {"negative index", [](Arrays& a, int&) { a.indices[2] = -1; }},
      {"vertex quantity above the positions", [](Arrays&, int& quantity) { quantity += 1; }},
      {"too few indices", [](Arrays& a, int&) { a.indices.resize(a.indices.size() - 2); }},
      {"no positions", [](Arrays&, int&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arrays a = sphere;
    int quantity = v;
    c.spoil(a, quantity);
    // The triangle quantity comes from the undamaged sphere. That is what makes the shortened
    // array too short: 238 indices are passed for 80 triangles, which need 240.
    SmartPointer<ClodMesh> mesh(new ClodMesh(quantity, c.positions ? Positions(a) : nullptr, nullptr, nullptr,
                                             nullptr, sphere.Triangles(), Indices(a)));
    ASSERT_EQ(mesh->GetRecordQuantity(), 1);
    // The lone record repeats the quantities as they were passed, even where they do not fit the
    // arrays: the raised vertex quantity stays 43 over 42 positions.
    EXPECT_EQ(mesh->GetRecords()[0], (CollapseRecord{-1, -1, quantity, sphere.Triangles(), {}}));
    EXPECT_EQ(IndicesOf(*mesh), std::vector<int32_t>(a.indices.begin(), a.indices.end()));
    if (c.positions) {
      // The builder permutes the vertices when it runs, so an unchanged order shows that it left
      // this input alone.
      EXPECT_EQ(mesh->GetVertices()->GetElements(), a.positions);
    }
  }
}

// Small random meshes with repeated, reversed, degenerate and out-of-range triangles: each
// either keeps one record or gets records that go down and back to the same arrays, with
// no used entry past the level's vertices.
TEST(ClodMesh, RandomMeshesGiveRecordsThatFitOrNone) {
  // The fixed seed gives the same rounds on each run with a given standard library, so the round
  // number in a failure message is enough to find the mesh again.
  std::mt19937 random(2031);
  const Arrays base = Icosphere(0, 0.3f);
  int built = 0;
  for (int round = 0; round < 300; ++round) {
    Arrays a = base;
    const int v = static_cast<int>(a.positions.size());
    // The positions are shuffled but the indices are not, so the connectivity stays that of an
    // icosahedron while the shape folds through itself and the collapse order varies.
    std::shuffle(a.positions.begin(), a.positions.end(), random);
    // Spoilers: repeats and reverses of existing triangles, now and then a degenerate or an
    // out-of-range one, or a triangle dropped.
    const int spoilers = int(random() % 5);
    for (int k = 0; k < spoilers; ++k) {
      // The offset of a random triangle's first index. At most 4 of the 20 triangles can be erased
      // in a round, so the modulus is not zero.
      const size_t t = 3 * (random() % size_t(a.Triangles()));
      int i0 = a.indices[t], i1 = a.indices[t + 1], i2 = a.indices[t + 2];
      // Of ten equally likely draws, one makes a degenerate copy, one an index of 12 ... 14 where
      // 11 is the highest valid, one erases the triangle, three reverse the winding and four
      // repeat the triangle as it is.
      switch (random() % 10) {
        case 0: i2 = i0; break;
        case 1: i1 = v + int(random() % 3); break;
        // The continue belongs to the for loop, not the switch, so an erased triangle skips the
        // insert below.
        case 2: a.indices.erase(a.indices.begin() + long(t), a.indices.begin() + long(t) + 3); continue;
        case 3: case 4: case 5: std::swap(i1, i2); break;
        default: break;
      }
      a.indices.insert(a.indices.end(), {i0, i1, i2});
    }
    SmartPointer<ClodMesh> mesh(new ClodMesh(v, Positions(a), nullptr, nullptr, nullptr, a.Triangles(), Indices(a)));
    const std::vector<int32_t> full = IndicesOf(*mesh);
    const int n = mesh->GetRecordQuantity() - 1;
    ASSERT_GE(n, 0);
    if (n > 0) ++built;
    // A mesh with record 0 alone has n = 0 and skips this loop, but it still goes through the
    // comparison with the full array below.
    for (int level = 1; level <= n; ++level) {
      mesh->SetTargetRecord(level);
      mesh->SelectLevel();
      const auto& indices = mesh->GetIndices()->GetElements();
      // The bound covers the first 3 * triangle quantity entries, which are those in use at this
      // level. Entries behind them belong to dropped triangles and may still name vertices above
      // the level's quantity.
      for (int k = 0; k < 3 * mesh->GetTriangleQuantity(); ++k)
        ASSERT_LT(indices[size_t(k)], mesh->GetVertexQuantity()) << "round " << round << " level " << level;
    }
    mesh->SetTargetRecord(0);
    mesh->SelectLevel();
    ASSERT_EQ(IndicesOf(*mesh), full) << "round " << round;
  }
  // Guards against an empty pass: if the builder turned down most of the meshes, the level checks
  // above would hardly run.
  EXPECT_GT(built, 150);
}

// ---- stream ----

bool LoadImage(Stream& stream, const std::vector<uint8_t>& image) {
  return stream.Load(0, static_cast<int>(image.size()), image.data());
}

// A mesh with normals, colours, texture coordinates and a name, brought to level 9 and then given
// target 4 without another SelectLevel. The stored current and target records therefore differ,
// and mixing them up in the stream would show.
SmartPointer<ClodMesh> RichMesh() {
  SmartPointer<ClodMesh> mesh(MakeClodMesh(Icosphere(1), true));
  mesh->SetName("ball");
  mesh->SetTargetRecord(9);
  mesh->SelectLevel();
  mesh->SetTargetRecord(4);
  return mesh;
}

TEST(ClodMeshStream, SavesAndLoadsByteForByteWithItsLevel) {
  for (bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "rich" : "default");
    SmartPointer<ClodMesh> mesh(rich ? RichMesh() : SmartPointer<ClodMesh>(new ClodMesh));
    Stream stream;
    stream.Insert(mesh);
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    OfferStreamSeed(rich ? "clod_mesh_rich" : "clod_mesh_default", image);
    Stream again;
    ASSERT_TRUE(LoadImage(again, image));
    ASSERT_EQ(again.GetObjectCount(), 1);
    // The cast comes before the type is known, so the exact type is asserted before the mesh is
    // used further.
    auto* loaded = static_cast<ClodMesh*>(again.GetObjectAt(0));
    ASSERT_TRUE(loaded->IsExactType(ClodMesh::TYPE));
    EXPECT_EQ(loaded->GetRecords(), mesh->GetRecords());
    EXPECT_EQ(loaded->GetCurrentRecord(), mesh->GetCurrentRecord());
    EXPECT_EQ(loaded->GetTargetRecord(), mesh->GetTargetRecord());
    EXPECT_EQ(loaded->GetTriangleQuantity(), mesh->GetTriangleQuantity());
    // The loaded mesh goes on from the stored level exactly as the original does.
    for (ClodMesh* m : {loaded, mesh.Get()}) {
      m->SetTargetRecord(0);
      m->SelectLevel();
    }
    // Going back to full resolution depends on the stored current record matching the stored index
    // array; a wrong starting level would undo the wrong collapses.
    EXPECT_EQ(IndicesOf(*loaded), IndicesOf(*mesh));
  }
}

TEST(ClodMeshStream, SizesAndTree) {
  SmartPointer<ClodMesh> mesh(RichMesh());
  int records = 0;
  // A record takes five 4-byte integers (keep, throw, vertex, triangle and index quantity) plus 4
  // bytes per position. The 12 bytes added below are the current record, the target and the record
  // quantity.
  for (const CollapseRecord& r : mesh->GetRecords()) records += 20 + 4 * r.GetIndexQuantity();
  EXPECT_EQ(mesh->GetDiskUsed(), mesh->TriMesh::GetDiskUsed() + 12 + records);
  int memory = 0;
  // The expected memory size counts a fixed 24 bytes per record, not sizeof(CollapseRecord), so
  // this number must change together with the one in GetMemoryUsed.
  for (const CollapseRecord& r : mesh->GetRecords()) memory += 24 + 4 * r.GetIndexQuantity();
  EXPECT_EQ(mesh->GetMemoryUsed(),
            mesh->TriMesh::GetMemoryUsed() + static_cast<int>(sizeof(ClodMesh) - sizeof(TriMesh)) + memory);

  // The node carries the class and object names, and its one child describes the TriMesh base,
  // which has to be expanded before its strings are read.
  auto tree = mesh->GetStringTree(true);
  ASSERT_EQ(tree->GetStringCount(), 1);
  EXPECT_NE(std::string(tree->GetString(0)).find("ClodMesh"), std::string::npos);
  EXPECT_NE(std::string(tree->GetString(0)).find("ball"), std::string::npos);
  ASSERT_EQ(tree->GetChildCount(), 1);
  auto inner = tree->GetChild(0)->Expand();
  EXPECT_NE(std::string(inner->GetString(0)).find("TriMesh"), std::string::npos);
  EXPECT_TRUE(mesh->GetStringTree(false)->IsDeferred());
}

// A saved stream together with the offset at which tests can read or overwrite the mesh's fields.
struct Image {
  std::vector<uint8_t> bytes;
  size_t fields = 0;  // where the mesh's own fields start
};

// Finds the offset by replaying the layout: after the save, RegisterAll fills the registry again
// and the object sizes are added up in registry order until the mesh is met.
Image ImageOf(ClodMesh* mesh) {
  Stream stream;
  stream.Insert(mesh);
  Image image;
  EXPECT_TRUE(stream.SaveToMemory(image.bytes));
  stream.RegisterAll();
  size_t at = 0;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    Object* object = stream.GetRegisteredAt(i);
    if (stream.IsTopLevel(object)) at += 13;
    // The base class part is written first, so the fields of ClodMesh start behind it. The
    // qualified call gets the base size alone, where a plain call would include the records.
    if (object == mesh) image.fields = at + static_cast<size_t>(mesh->TriMesh::GetDiskUsed());
    at += static_cast<size_t>(object->GetDiskUsed());
  }
  stream.ClearRegistry();
  return image;
}

// Goes through memcpy because the offsets in an image need not be multiples of four.
int32_t GetInt(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST(ClodMeshStream, ACutImageFailsCleanlyOrLoadsWholeRecords) {
  Image image = ImageOf(RichMesh().Get());
  // Tries each proper prefix, from the empty one to the image short of its last byte.
  for (size_t cut = 0; cut < image.bytes.size(); ++cut) {
    Stream cutStream;
    if (!cutStream.Load(0, static_cast<int>(cut), image.bytes.data())) {
      // A failed load must not leave partly read objects in the stream.
      EXPECT_EQ(cutStream.GetObjectCount(), 0);
      continue;
    }
    // A mesh that loads without some of its containers still changes levels safely.
    for (int i = 0; i < cutStream.GetObjectCount(); ++i) {
      auto* clod = static_cast<ClodMesh*>(cutStream.GetObjectAt(i));
      ASSERT_TRUE(clod->IsDerivedFrom(ClodMesh::TYPE));
      // Without records this asks for target -1, which is out of range and has to be handled like
      // other such targets.
      clod->SetTargetRecord(clod->GetRecordQuantity() - 1);
      clod->SelectLevel();
      clod->SetTargetRecord(0);
      clod->SelectLevel();
    }
  }
}

TEST(ClodMeshStream, CorruptRecordsFailTheLoadOrAreDropped) {
  SmartPointer<ClodMesh> mesh(RichMesh());
  Image image = ImageOf(mesh);
  const size_t f = image.fields;
  // Checks the computed offset against known values before patching; with a wrong offset the cases
  // below would damage other bytes.
  ASSERT_EQ(GetInt(image.bytes, f), mesh->GetCurrentRecord());
  ASSERT_EQ(GetInt(image.bytes, f + 8), mesh->GetRecordQuantity());
  // Record 1 starts after record 0, which has no positions.
  const size_t record1 = f + 12 + 20;
  // Two cases overwrite the first position of record 1, so it must have one; otherwise they would
  // write into the next record.
  ASSERT_GT(mesh->GetRecords()[1].GetIndexQuantity(), 0);
  const int quantity = mesh->GetRecordQuantity();

  // FAILS means that Load refuses the image. DROPPED means that it loads, but the records are gone
  // once SelectLevel has run.
  enum Outcome { FAILS, DROPPED };
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    Outcome outcome;
  } cases[] = {
      {"negative current", f, -1, FAILS},
      {"current past the records", f, quantity, FAILS},
      {"target past the records", f + 4, quantity, FAILS},
      {"negative record quantity", f + 8, -1, FAILS},
      {"huge record quantity", f + 8, 0x7fffffff, FAILS},
      {"huge index quantity", record1 + 16, 0x7fffffff, FAILS},
      {"position past the index array", record1 + 20, 3 * 80, DROPPED},
      {"negative position", record1 + 20, -3, DROPPED},
      {"keep past the vertices", record1, 42, DROPPED},
      {"negative throw", record1 + 4, -1, DROPPED},
      {"triangle quantity above the full one", record1 + 12, 81, DROPPED},
      {"vertex quantity above the full one", f + 12 + 8, 43, DROPPED},
  };
  // The bad values mostly sit right on the limit: with 80 triangles and 42 vertices, the first
  // invalid position is 240, the first invalid vertex 42, and the first excessive quantities 81
  // and 43.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = image.bytes;
    PutInt(bytes, c.at, c.value);
    Stream stream;
    const bool loaded = LoadImage(stream, bytes);
    if (c.outcome == FAILS) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(stream.GetObjectCount(), 0);
      continue;
    }
    ASSERT_TRUE(loaded);
    auto* clod = static_cast<ClodMesh*>(stream.GetObjectAt(0));
    // Taken before SelectLevel, to show that dropping the records leaves the index array
    // untouched.
    const std::vector<int32_t> before = IndicesOf(*clod);
    clod->SelectLevel();
    EXPECT_EQ(clod->GetRecordQuantity(), 0);
    EXPECT_EQ(clod->GetCurrentRecord(), 0);
    EXPECT_EQ(IndicesOf(*clod), before);  // drawn as stored
  }

  // A negative index quantity reads as none and saves as 0, so the sizes agree: the last
  // record claims -1 positions, and its positions leave the image.
  std::vector<uint8_t> bytes;
  SmartPointer<ClodMesh> small(MakeClodMesh(Icosphere(0)));
  ASSERT_GE(small->GetRecordQuantity(), 2);
  Image smallImage = ImageOf(small);
  size_t last = smallImage.fields + 12;
  // Steps over the records before the last one, each 20 bytes plus 4 per position, to reach the
  // start of the last.
  for (int i = 0; i + 1 < small->GetRecordQuantity(); ++i) last += 20 + 4 * size_t(small->GetRecords()[size_t(i)].GetIndexQuantity());
  const int dropped = small->GetRecords().back().GetIndexQuantity();
  bytes = smallImage.bytes;
  PutInt(bytes, last + 16, -1);
  // The position bytes have to go along with the count. Left in place, they would be read as
  // whatever follows the record.
  bytes.erase(bytes.begin() + long(last + 20), bytes.begin() + long(last + 20 + 4 * size_t(dropped)));
  Stream stream;
  ASSERT_TRUE(LoadImage(stream, bytes));
  auto* loaded = static_cast<ClodMesh*>(stream.GetObjectAt(0));
  EXPECT_EQ(loaded->GetRecords().back().GetIndexQuantity(), 0);
  std::vector<uint8_t> saved;
  EXPECT_TRUE(stream.SaveToMemory(saved));
  // The count is rewritten as 0 in the same 4 bytes, so the size is unchanged although the value
  // is not.
  EXPECT_EQ(saved.size(), bytes.size());
}

TEST(ClodMeshStream, NoRecordsLoadsWithNone) {
  SmartPointer<ClodMesh> mesh(new ClodMesh);
  Image image = ImageOf(mesh);
  // Confirms that the image really holds a record quantity of 0 before it is loaded.
  ASSERT_EQ(GetInt(image.bytes, image.fields + 8), 0);
  Stream stream;
  ASSERT_TRUE(LoadImage(stream, image.bytes));
  EXPECT_EQ(static_cast<ClodMesh*>(stream.GetObjectAt(0))->GetRecordQuantity(), 0);
}

}  // namespace
