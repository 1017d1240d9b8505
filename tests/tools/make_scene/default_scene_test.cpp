// The default scene as the document tool imports it: written by the engine stream and read
// back, it holds what the composition's 3D section needs to show a lit, textured, moving
// mesh through two cameras, and it saves again byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/surfaces/BezierMesh.hpp"
#include "engine/surfaces/BezierPatch.hpp"
#include "platform/fs.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "tests/support/engine/StreamCheck.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace {

namespace fs = std::filesystem;

fs::path temp_file(const char* name) {
  return fs::temp_directory_path() / (std::to_string(::getpid()) + "." + name);
}

template <class T>
T* as(Object* object) {
  return object && object->IsDerivedFrom(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

template <class T>
T* state_of(Spatial* spatial, int type) {
  return spatial ? as<T>(spatial->FindRenderState(type).Get()) : nullptr;
}

// The scene as a loader of the file sees it: the first top-level object of the stream.
class LoadedSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_file("default.hox");
    SmartPointer<Node> built = default_scene::build();
    ASSERT_TRUE(default_scene::save(built, path_.c_str()));
    ASSERT_TRUE(stream_.LoadFile(path_.c_str()));
    ASSERT_GE(stream_.GetObjectCount(), 1);
    root_ = as<Node>(stream_.GetObjectAt(0));
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    std::error_code error;
    fs::remove(path_, error);
  }

  TriMesh* mesh(const char* name) { return as<TriMesh>(root_->GetObjectByName(name)); }
  CameraNode* camera_at(int child) { return as<CameraNode>(root_->GetChildAt(child).Get()); }

  // The scene updated at `seconds` as the player updates it.
  void update(float seconds) {
    root_->UpdateRenderStates(nullptr);
    root_->RunPreprocessControllers(seconds);
    root_->ComputeWorldTransform(seconds);
    root_->ComputeWorldBound();
    root_->RunPostprocessControllers(seconds);
  }

  fs::path path_;
  Stream stream_;
  Node* root_ = nullptr;
};

TEST_F(LoadedSceneTest, HoldsTwoDrawableMeshesWithNormalsTextureCoordinatesAndModelEffects) {
  for (const char* name : {default_scene::TORUS_NAME, default_scene::PLATE_NAME}) {
    SCOPED_TRACE(name);
    TriMesh* m = mesh(name);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsDrawable());
    EXPECT_GT(m->GetTriangleQuantity(), 0);
    ASSERT_NE(m->GetNormals(), nullptr);
    ASSERT_NE(m->GetTexcoords(0), nullptr);
    EXPECT_EQ(m->GetNormals()->GetCount(), m->GetVertexQuantity());
    EXPECT_EQ(m->GetTexcoords(0)->GetCount(), m->GetVertexQuantity());
    // Without a model effect nothing of a mesh is drawn.
    EXPECT_NE(as<EffectModel>(m->GetFirstEffectState()), nullptr);
    EXPECT_NE(state_of<MaterialState>(m, RenderState::MATERIAL), nullptr);
  }
}

TEST_F(LoadedSceneTest, TorusNormalsAreUnitAndPointOutOfTheTubeAndItsFacesOutward) {
  TriMesh* torus = mesh(default_scene::TORUS_NAME);
  ASSERT_NE(torus, nullptr);
  const std::vector<Vector3>& p = torus->GetVertices()->GetElements();
  const std::vector<Vector3>& n = torus->GetNormals()->GetElements();
  for (size_t v = 0; v < p.size(); ++v) {
    EXPECT_NEAR(n[v].Length(), 1.0f, 1e-4f) << v;
    // The tube's centre line is the unit circle in the y = 0 plane.
    Vector3 ring(p[v].x, 0.0f, p[v].z);
    ring.Normalize();
    EXPECT_GT(n[v].Dot(p[v] - ring), 0.0f) << v;
  }
  // Counter-clockwise from outside: each face normal agrees with its vertices' normals, so
  // that lighting and culling see the same side.
  for (int t = 0; t < torus->GetTriangleQuantity(); ++t) {
    int i0, i1, i2;
    ASSERT_TRUE(torus->GetTriangleIndices(t, i0, i1, i2));
    const Vector3 face = (p[size_t(i1)] - p[size_t(i0)]).Cross(p[size_t(i2)] - p[size_t(i0)]);
    EXPECT_GT(face.Dot(n[size_t(i0)] + n[size_t(i1)] + n[size_t(i2)]), 0.0f) << t;
  }
}

TEST_F(LoadedSceneTest, RootCarriesDepthTestLightsAndATextureShowingTheDocumentsPicture) {
  auto* depth = state_of<ZBufferState>(root_, RenderState::ZBUFFER);
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->enabled);
  EXPECT_TRUE(depth->writable);

  auto* lights = state_of<LightState>(root_, RenderState::LIGHT);
  ASSERT_NE(lights, nullptr);
  bool directional = false, ambient = false;
  for (int i = 0; i < lights->GetLightCount(); ++i) {
    Light* light = lights->GetLight(i);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->on);
    directional = directional || (as<DirectionalLight>(light) && light->diffuse.r > 0.5f);
    ambient = ambient || (as<AmbientLight>(light) && light->ambient.r > 0.0f);
  }
  EXPECT_TRUE(directional);
  EXPECT_TRUE(ambient);

  auto* textures = state_of<TextureState>(root_, RenderState::TEXTURE);
  ASSERT_NE(textures, nullptr);
  Texture* texture = textures->GetTexture(0);
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->GetName(), default_scene::TEXTURE_NAME);
  // Modulated, so that the lighting shows on the picture.
  EXPECT_EQ(texture->apply, Texture::AM_MODULATE);
  ASSERT_NE(texture->GetImage(), nullptr);
  EXPECT_STREQ(texture->GetImage()->GetName(), default_scene::IMAGE_FILE);
  EXPECT_TRUE(texture->GetImage()->IsEnabled());

  // The plate's own empty texture state keeps the picture off it.
  auto* plate_textures = state_of<TextureState>(mesh(default_scene::PLATE_NAME), RenderState::TEXTURE);
  ASSERT_NE(plate_textures, nullptr);
  EXPECT_EQ(plate_textures->GetTextureCount(), 0);
}

TEST_F(LoadedSceneTest, BothCamerasArePerspectiveAndSeeTheTorusAfterAnUpdate) {
  update(0.0f);
  TriMesh* torus = mesh(default_scene::TORUS_NAME);
  ASSERT_NE(torus, nullptr);
  const char* names[] = {default_scene::FRONT_CAMERA_NAME, default_scene::HIGH_CAMERA_NAME};
  int cameras = 0;
  for (int child = 0; child < root_->GetQuantity(); ++child) {
    CameraNode* node = camera_at(child);
    if (!node) continue;
    ASSERT_LT(cameras, 2);
    SCOPED_TRACE(names[cameras]);
    EXPECT_STREQ(node->GetName(), names[cameras]);
    Camera* camera = node->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_GT(camera->GetFieldOfView(), 20.0f);
    EXPECT_LT(camera->GetFieldOfView(), 90.0f);
    EXPECT_GT(camera->GetClipNear(), 0.0f);
    EXPECT_GT(camera->GetClipFar(), camera->GetClipNear());
    camera->Update(0.0f);
    // The torus's centre lies ahead, near the middle of the view.
    Vector3 to_torus = torus->worldTranslate - camera->GetLocation();
    const float distance = to_torus.Normalize();
    Vector3 ahead = camera->GetDirection();
    ahead.Normalize();
    EXPECT_GT(to_torus.Dot(ahead), std::cos(10.0f * 3.14159265f / 180.0f));
    EXPECT_LT(distance, camera->GetClipFar());
    EXPECT_FALSE(camera->Culled(torus->nodeBound));
    ++cameras;
  }
  EXPECT_EQ(cameras, 2);
}

TEST_F(LoadedSceneTest, TorusTurnsAndMovesEachBarAndLoopsEveryFourBars) {
  TriMesh* torus = mesh(default_scene::TORUS_NAME);
  ASSERT_NE(torus, nullptr);
  ASSERT_NE(as<KeyframeController>(torus->GetFirstController()), nullptr);
  const float bar = float(composition_timing::BAR);
  const float loop = float(default_scene::LOOP_SECONDS);

  struct Pose {
    Vector3 place;
    Matrix3 turn;
  };
  auto pose_at = [&](float seconds) {
    update(seconds);
    return Pose{torus->worldTranslate, torus->worldRotate};
  };
  auto turned_apart = [](const Pose& a, const Pose& b) {
    float most = 0.0f;
    for (int k = 0; k < 9; ++k) most = std::max(most, std::fabs(a.turn.m[k] - b.turn.m[k]));
    return most;
  };
  const Pose start = pose_at(0.0f), half_bar = pose_at(0.5f * bar), one_bar = pose_at(bar);
  EXPECT_GT(turned_apart(start, half_bar), 0.1f);
  EXPECT_GT(turned_apart(start, one_bar), 0.5f);
  EXPECT_GT(std::fabs(one_bar.place.y - start.place.y), 0.25f);
  // Every vertex stays above the plate (y = 0) as the torus tumbles.
  const std::vector<Vector3>& vertices = torus->GetVertices()->GetElements();
  for (float s = 0.0f; s < loop; s += 0.25f) {
    const Pose pose = pose_at(s);
    float lowest = 1e9f;
    for (const Vector3& v : vertices) lowest = std::min(lowest, (pose.turn * v + pose.place).y);
    EXPECT_GT(lowest, 0.05f) << s;
  }

  for (float s : {0.0f, 0.75f * bar, 2.5f * bar}) {
    SCOPED_TRACE(s);
    const Pose a = pose_at(s), b = pose_at(s + loop);
    EXPECT_LT(turned_apart(a, b), 1e-4f);
    EXPECT_NEAR(a.place.y, b.place.y, 1e-4f);
  }
}

TEST(DefaultScene, SavesAnExactImageThatLoadsAndSavesByteForByte) {
  Stream stream;
  stream.Insert(default_scene::build());
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  OfferStreamSeed("default_scene", image);
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, int(image.size()), image.data()));
  std::vector<uint8_t> again;
  ASSERT_TRUE(loaded.SaveToMemory(again));
  EXPECT_EQ(again, image);
}

// The curved scene loads back with its five meshes at levels 0 to 4 still sharing the same
// patches, of every concrete kind, and one control container, under the turning vase node
// (the document's player draws the loaded copy), and saves again to the same bytes.
TEST(CurvedScene, SavesAnExactImageWhoseMeshesShareTheSamePatchesAtLevelsZeroToFour) {
  Stream stream;
  stream.Insert(default_scene::build_curve());
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  OfferStreamSeed("curved_scene", image);
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, int(image.size()), image.data()));
  auto* root = static_cast<Node*>(loaded.GetObjectAt(0));
  Object* vase = root->GetObjectByName(default_scene::VASE_NAME);
  ASSERT_NE(vase, nullptr);
  ASSERT_NE(vase->GetFirstController(), nullptr);
  EXPECT_TRUE(vase->GetFirstController()->IsDerivedFrom(KeyframeController::TYPE));

  // Four cubic and four quadratic cylinders (the body and the neck), one bicubic and four
  // biquadratic rectangles and two triangles of each degree (the foot).
  struct Kind {
    const char* type;
    int patches;
  };
  const Kind kinds[] = {{"BezierCylinder3", 4},  {"BezierCylinder2", 4},
                        {"BezierRectangle3", 1}, {"BezierRectangle2", 4},
                        {"BezierTriangle3", 2},  {"BezierTriangle2", 2}};
  std::vector<BezierPatch*> shared;
  for (int level = 0; level < composition_timing::CURVE_LEVELS; ++level) {
    SCOPED_TRACE(level);
    Object* found = vase->GetObjectByName(default_scene::curve_level_name(level));
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->IsDerivedFrom(BezierMesh::TYPE));
    auto* mesh = static_cast<BezierMesh*>(found);
    EXPECT_EQ(mesh->GetTessellationLevel(), level);
    ASSERT_EQ(mesh->GetPatchQuantity(), 17);
    std::vector<BezierPatch*> patches;
    for (int i = 0; i < mesh->GetPatchQuantity(); ++i) patches.push_back(mesh->GetPatch(i));
    if (shared.empty()) shared = patches;
    EXPECT_EQ(patches, shared);
    for (const Kind& kind : kinds)
      EXPECT_EQ(std::count_if(patches.begin(), patches.end(),
                              [&](BezierPatch* p) {
                                return std::string(p->GetTypeRecord().GetName()).ends_with(kind.type);
                              }),
                kind.patches)
          << kind.type;
    // The cylinders halve their curves only: 2^level cells each; the rectangles 2^level
    // cells along each side, two triangles a cell; the triangles 4^level triangles.
    ASSERT_NE(mesh->GetMesh(), nullptr);
    const int n = 1 << level;
    EXPECT_EQ(mesh->GetMesh()->GetTriangleQuantity(), 8 * 2 * n + 5 * 2 * n * n + 4 * n * n);
  }
  std::vector<uint8_t> again;
  ASSERT_TRUE(loaded.SaveToMemory(again));
  EXPECT_EQ(again, image);
}

// The distance scene loads back with its level-of-detail node's three models and bands, and
// saves again to the same bytes.
TEST(DistanceScene, SavesAnExactImageWithThreeModelsInTheirDistanceBands) {
  Stream stream;
  stream.Insert(default_scene::build_distance());
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  OfferStreamSeed("distance_scene", image);
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, int(image.size()), image.data()));
  auto* root = static_cast<Node*>(loaded.GetObjectAt(0));
  Object* found = root->GetObjectByName("lod");
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->IsDerivedFrom(DlodNode::TYPE));
  auto* lod = static_cast<DlodNode*>(found);
  EXPECT_EQ(lod->GetQuantity(), 3);
  const std::vector<float> mins = {0.0f, default_scene::LOD_NEAR_EDGE, default_scene::LOD_FAR_EDGE};
  EXPECT_EQ(lod->GetModelMinDistances(), mins);
  ASSERT_EQ(lod->GetModelMaxDistances().size(), 3u);
  EXPECT_EQ(lod->GetModelMaxDistances()[0], default_scene::LOD_NEAR_EDGE);
  EXPECT_EQ(lod->GetModelMaxDistances()[1], default_scene::LOD_FAR_EDGE);
  std::vector<uint8_t> again;
  ASSERT_TRUE(loaded.SaveToMemory(again));
  EXPECT_EQ(again, image);
}

// The document keeps the scene inside the HOX importer's chunks: they load back to the same
// scene with both cameras, and save again to the same bytes.
TEST(DefaultScene, TheHoxImporterKeepsItWithItsCameras) {
  HoxSceneImportC importer;
  importer.set_scene_root(default_scene::build());
  ASSERT_EQ(importer.get_camera_count(), 2);
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  ASSERT_EQ(importer.save(&writer), CHUNK_OK);
  const std::vector<uint8_t> chunks = writer.get_data();
  if (const char* dir = std::getenv("HOX_SEED_DIR"))
    plat::write_whole_file(plat::join_path(plat::join_path(dir, "hox_scene"), "default_scene"),
                           chunks.data(), chunks.size());

  HoxSceneImportC loaded;
  MemChunkReaderC reader(nullptr);
  ASSERT_EQ(reader.open_memory(chunks.data(), uint32_t(chunks.size()), nullptr, 0), CHUNK_OK);
  ASSERT_EQ(loaded.load(&reader), CHUNK_OK);
  ASSERT_NE(loaded.get_scene_root(), nullptr);
  ASSERT_EQ(loaded.get_camera_count(), 2);
  EXPECT_STREQ(loaded.get_camera(0)->GetName(), default_scene::FRONT_CAMERA_NAME);
  EXPECT_STREQ(loaded.get_camera(1)->GetName(), default_scene::HIGH_CAMERA_NAME);
  EXPECT_NE(loaded.get_scene_root()->GetObjectByName(default_scene::TORUS_NAME), nullptr);
  MemChunkWriterC again;
  again.open_memory(nullptr, 0);
  ASSERT_EQ(loaded.save(&again), CHUNK_OK);
  EXPECT_EQ(again.get_data(), chunks);
}

// Object ids come from a process-wide counter, so two runs of the tool write the same
// file, whatever a test process built before.
TEST(DefaultScene, ToolWritesTheSameSceneFileEveryRunAndRefusesAMissingArgument) {
  std::vector<uint8_t> runs[2];
  for (std::vector<uint8_t>& written : runs) {
    const fs::path path = temp_file("tool.hox");
    const std::string command = std::string(MAKE_SCENE) + " " + path.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(plat::read_whole_file(path.c_str(), written));
    fs::remove(path);
  }
  EXPECT_EQ(runs[0], runs[1]);
  Stream stream;
  ASSERT_TRUE(stream.LoadWithHeader(int(runs[0].size()), runs[0].data()));
  ASSERT_EQ(stream.GetObjectCount(), 1);
  auto* root = as<Node>(stream.GetObjectAt(0));
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->GetObjectByName(default_scene::TORUS_NAME), nullptr);
  EXPECT_NE(root->GetObjectByName(default_scene::HIGH_CAMERA_NAME), nullptr);

  const std::string bare = std::string(MAKE_SCENE) + " 2>/dev/null";
  EXPECT_NE(std::system(bare.c_str()), 0);
}

}  // namespace
