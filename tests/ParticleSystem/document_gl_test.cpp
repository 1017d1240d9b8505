// A document layer holding the particle effect of the mapped "kvr_ps.dll": saved, loaded back
// through a registry that knows the library's descriptor, and played on screen.
#include "tests/support/gl_fixture.hpp"

#include <memory>
#include <vector>

#include "launcher/mem_image.hpp"
#include "platform/resources.hpp"
#include "player/demo_host.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/plugin_api.hpp"
#include "sdk/time_base.hpp"
#include "tests/ParticleSystem/stand_ins.hpp"
#include "tests/player/sample_scenes.hpp"

namespace {

using testgl::Rgba;

// Checks the whole path of an effect that lives in a mapped library: SetUp maps the image, fetches
// its class descriptor and registers it, and sparks() creates an effect through that registry. The
// test saves a scene holding the effect, loads the bytes into a second scene and compares pixels
// of the rendered result. The mapping has to outlive whatever the registry created, so scenes are
// locals of the test body, gone before TearDown releases the image.
class ParticleDocument : public testgl::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    const plat::Blob blob = plat::load_resource("DLL", "kvr_ps.dll");
    ASSERT_NE(blob.data, nullptr);
    module_ = image_map(blob.data, blob.size, 0);
    ASSERT_NE(module_, nullptr);
    auto classdesc = reinterpret_cast<GetClassDescFn>(image_get_proc(module_, "get_classdesc"));
    ASSERT_NE(classdesc, nullptr);
    registry_.add_class(classdesc(0));
  }
  void TearDown() override {
    // Also runs when an ASSERT in SetUp has stopped it early, in which case module_ may still be
    // null.
    image_free(module_);
    GLTest::TearDown();
  }

  // A particle effect of the library, its burst gathered at `emitter`, red.
  LayerEffectC* sparks(const Vec3C& emitter) {
    auto* effect = static_cast<LayerEffectC*>(registry_.create({0xFFFE6187, 0x5EFF4D55}));
    const float none = 0.0f, scale = 3.0f;
    const RgbaC red(1, 0, 0, 1);
    // Groups and parameters go by number here: 2/0 is Distribution, 1/0 Emitter Position, 3/4
    // Scale and 4/1 Color. The casts are unchecked, so each must match the parameter's type.
    static_cast<FloatParameterC*>(effect->get_group(2)->get_param(0))->set_value(0, &none);
    static_cast<Vec3ParameterC*>(effect->get_group(1)->get_param(0))->set_value(0, &emitter);
    static_cast<FloatParameterC*>(effect->get_group(3)->get_param(4))->set_value(0, &scale);
    static_cast<ColorParameterC*>(effect->get_group(4)->get_param(1))->set_value(0, &red);
    sample_scenes::set_segments(effect->get_timeline(), 0, {0, 10000});
    return effect;
  }

  void* module_ = nullptr;
  ClassRegistryC registry_;
};

TEST_F(ParticleDocument, LayerWithTheEffectPlays) {
  std::vector<uint8_t> document;
  {
    // The first scene ends with this block, so only the saved bytes reach the second one.
    DemoSceneC scene;
    sample_scenes::add_layer(&scene, "Sparks", 0, {0, 10000}, {sparks({-10, 6, 0})});
    document = sample_scenes::document_of(&scene);
  }
  DemoSceneC scene;
  MemChunkReaderC reader(&registry_);
  ASSERT_EQ(sample_scenes::load_document(document, &reader, &scene), CHUNK_OK);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-32, 32, -32, 32, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  std::unique_ptr<DeviceSetC> devices(standin::devices_with_gl(true));
  TimeBaseC time_base(120, 4, 2);
  // This first render starts the burst, so at 500 the particles are newly born and still on the
  // emitter.
  render_scene(&scene, 500, devices.get(), &time_base);
  // Emitter (-10, 6) lands on pixel (22, 38). Scale 3 reaches 3 pixels to each side, so 5 to the
  // right is background again.
  EXPECT_TRUE(near(pixel(32 - 10, 32 + 6), Rgba{255, 0, 0, 255}, 2)) << pixel(22, 38);
  EXPECT_TRUE(near(pixel(32 - 10 + 5, 32 + 6), Rgba{0, 0, 0, 255}, 1));
  EXPECT_TRUE(near(pixel(32, 32), Rgba{0, 0, 0, 255}, 1));
}

}  // namespace
