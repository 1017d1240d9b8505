/*
 * Checks how textures, images and texture states load from and save to streams, expose their
 * animatable fields, register image names and bind an image file at the player's current time. The
 * record tests build stream bytes by hand and compare what the loader makes of them. The binding
 * tests put doubles for the file list and scene parameters into a PlayerContext, push it with a
 * PlayerContextScope and publish a file parameter under the image's id. Later size, pixel and bind
 * calls find the file through that pushed context and parameter, so both must be in place first.
 * The context stack and the installed ImageBindApi outlive a single test, so each test has to put
 * them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Controller.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/ImageBindApi.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "platform/fs.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/time_base.hpp"
#include "SceneSamples.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"
#include "tests/support/engine/StreamCheck.hpp"
#include "tests/support/stand_in_image.hpp"

namespace {

using engine_test::RecordingSceneParams;
using engine_test::TableImportHost;

// Flattens the lines of the object's own tree node, leaving out its children. A null line becomes
// "<null>", because building a std::string from a null pointer is undefined and the position of an
// unset line still has to show in the comparison.
std::vector<std::string> OwnLines(const Object& object) {
  std::vector<std::string> lines;
  auto tree = object.GetStringTree(true);
  for (int i = 0; i < tree->GetStringCount(); ++i) lines.emplace_back(tree->GetString(i) ? tree->GetString(i) : "<null>");
  return lines;
}

// An image file of a given class and data size.
class SizedImage : public standin::ImageC {
 public:
  // The size goes to the base as floats and is kept here as integers for the data size queries.
  // The class id and kind can be chosen per file because binding treats files differently by both.
  SizedImage(int32_t width, int32_t height, ClassUidC uid = {0x5747, 1}, ClassKindC kind = CLASS_KIND_IMAGE)
      : standin::ImageC(float(width), float(height), kind), m_width(width), m_height(height), m_uid(uid) {}
  ClassUidC get_class_uid() const override { return m_uid; }
  int32_t get_data_width() const override { return m_width; }
  int32_t get_data_height() const override { return m_height; }

 private:
  int32_t m_width, m_height;
  ClassUidC m_uid;
};

// Records the matrix saves and texture requests of image binding.
class RecordingBindApi : public ImageBindApi {
 public:
  // Installing hands back the previous API, which the destructor puts back. Instances must
  // therefore be destroyed in the reverse order of their creation, as locals are.
  explicit RecordingBindApi(bool getter) : m_getter(getter) { m_before = ImageBindApi::Install(this); }
  ~RecordingBindApi() override { ImageBindApi::Install(m_before); }
  void SaveMatrices() override { calls.push_back("save"); }
  void RestoreMatrices() override { calls.push_back("restore"); }
  bool HasTextureGetter() const override { return m_getter; }
  // Reports an upload by itself, so a true flag after a bind on this path shows that the caller's
  // pointer was handed through.
  void GetTexture(ImageImportableC& importable, GfxDeviceC*, bool* uploaded) override {
    calls.push_back("texture");
    textured.push_back(&importable);
    *uploaded = true;
  }
  std::vector<std::string> calls;
  std::vector<const ImageImportableC*> textured;

 private:
  bool m_getter;
  ImageBindApi* m_before;
};

// Every test leaves the context stack empty.
class ImageTest : public ::testing::Test {
 protected:
  // Runs after the test body's locals are gone, so a PlayerContextScope has already popped its
  // record. The loop drains what a failed test left behind, so that the next test doesn't start
  // with a foreign context on top.
  void TearDown() override {
    EXPECT_EQ(PlayerContext::Depth(), 0u);
    while (PlayerContext::Depth() > 0) PlayerContext::Pop();
  }
};

// ---- textures ----

// A texture record after its Object part, as a stream of `version` holds it.
void TexturePayload(ByteBuilder& b, bool combineFields, int32_t imageLink) {
  // The order of these calls is the record's layout: correction, apply, blend colour, uv mode,
  // filter, mipmap and priority. The leading 0 is read back as CM_AFFINE.
  b.I32(0).I32(Texture::AM_COMBINE).F32(0.1f).F32(0.2f).F32(0.3f).I32(Texture::WM_WRAP_S_WRAP_T);
  b.I32(Texture::FM_LINEAR).I32(Texture::MM_LINEAR_LINEAR).F32(0.5f);
  if (combineFields) {
    b.I32(Texture::EM_SPHERE).F32(0.7f).F32(0.8f).F32(0.9f);
    // Sixteen integers running 1, 2, 3, 4 and over again: two functions, six sources, six operands
    // and two scales. The first, combineFunctionRGB, gets 1, and the last, combineScaleAlpha, gets
    // 15 % 4 + 1 = 4. A reader that slips by one field therefore ends on a different value.
    for (int i = 0; i < 16; ++i) b.I32(i % 4 + 1);
  }
  b.I32(imageLink);
}

TEST(TextureRecords, OldStreamsLackTheCombineFieldsAndSavesAreAlwaysWhole) {
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "1.02" : "1.06");
    ByteBuilder b;
    const std::string header = old ? "Orvex3D Version 1.02" : "Orvex3D Version 1.06";
    // The extra byte takes in the string's terminating zero, which is part of the header.
    b.Raw(header.c_str(), header.size() + 1);
    b.TopLevel().Record("QelTexture", 1, "wall tex", 0, 5);
    TexturePayload(b, !old, 2);
    // Id 2 is the link the texture payload ends in. The image follows the texture that refers to
    // it, so the link can only be resolved once later records have been read.
    b.Record("QelImage", 2, "wall.png", 1, 6);
    const std::string path = plat::join_path(testing::TempDir(), "texture_record");
    ASSERT_TRUE(plat::write_whole_file(path, b.data(), b.bytes.size()));
    Stream s;
    ASSERT_TRUE(s.LoadFile(path.c_str()));
    // Only the texture is a top-level object; the image is reached through it.
    ASSERT_EQ(s.GetObjectCount(), 1);
    auto* texture = static_cast<Texture*>(s.GetObjectAt(0)->CastTo(Texture::TYPE));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->correction, Texture::CM_AFFINE);
    EXPECT_EQ(texture->apply, Texture::AM_COMBINE);
    EXPECT_EQ(texture->blendColor, ColorRGB(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(texture->mipmap, Texture::MM_LINEAR_LINEAR);
    EXPECT_EQ(texture->priority, 0.5f);
    // The image link id follows the priority directly in the old layout.
    ASSERT_NE(texture->GetImage(), nullptr);
    EXPECT_STREQ(texture->GetImage()->GetName(), "wall.png");
    EXPECT_EQ(texture->envmap, old ? Texture::EM_NONE : Texture::EM_SPHERE);
    EXPECT_EQ(texture->borderColor, old ? ColorRGB(0, 0, 0) : ColorRGB(0.7f, 0.8f, 0.9f));
    EXPECT_EQ(texture->combineFunctionRGB, old ? 0 : 1);
    EXPECT_EQ(texture->combineScaleAlpha, old ? 0 : 4);
    EXPECT_EQ(texture->rendererTextureName, 0u);
    // The 10 is the length of "QelTexture" and the 8 that of "wall tex". The 120 is the payload: 9
    // values before the combine fields, 20 in them and 1 image link, at 4 bytes each. The old
    // record held only 10 values, or 40 bytes, yet the result is the same, because the size
    // describes what a save would write.
    EXPECT_EQ(texture->GetDiskUsed(), 4 + 10 + 4 + 4 + 8 + 1 + 4 + 4 + 120);
    OfferStreamSeed(old ? "record_texture_102" : "record_texture_106", b.bytes);
    Stream fromMemory;
    // The same bytes, header included, must load from memory too, and the version is taken from
    // their header: "1.02" becomes 102.
    ASSERT_TRUE(fromMemory.LoadWithHeader(b.size(), b.data()));
    EXPECT_EQ(fromMemory.GetVersion().Value(), old ? 102 : 106);

    // Saved at the current version, with every field.
    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    Stream again;
    ASSERT_TRUE(again.Load(0, static_cast<int>(saved.size()), saved.data()));
    // For the old stream this also shows that the defaults standing in for the absent combine
    // fields survive a save and a reload.
    EXPECT_EQ(OwnLines(*again.GetObjectAt(0)), OwnLines(*texture));
  }
}

TEST(TextureRecords, ADisabledImageStaysDisabled) {
  ByteBuilder b;
  b.TopLevel().Record("QelImage", 1, "off.png", 0, 9);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  auto* image = static_cast<Image*>(s.GetObjectAt(0)->CastTo(Image::TYPE));
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->IsEnabled());
  EXPECT_EQ(image->GetImageType(), 0);
  // Disabled means 0 by 0. An enabled image that merely has no file answers 1 by 1, so callers can
  // tell the two apart.
  EXPECT_EQ(image->GetWidth(), 0);
  EXPECT_EQ(image->GetHeight(), 0);
  // Being disabled is decided before anything else: no context is pushed and both result pointers
  // are null, yet the answer is NOT_ENABLED and not NOTHING_TO_BIND.
  EXPECT_EQ(image->BindFromPlayer(nullptr, nullptr), Image::NOT_ENABLED);
  // The type line is null because type 0 has no name to print; the line keeps its place all the
  // same.
  EXPECT_EQ(OwnLines(*image), (std::vector<std::string>{"QelImage <off.png>", "<null>", "width = 0", "height = 0"}));
  // Loaded images are not entered by name.
  EXPECT_EQ(Image::Find("off.png"), nullptr);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(s.SaveToMemory(saved));
  // The input was built without a version header, so equality also shows that SaveToMemory writes
  // none. That is why such bytes are loaded with Load and not with LoadWithHeader.
  EXPECT_EQ(saved, b.bytes);
  OfferStreamSeed("record_image_disabled", b.bytes);
}

TEST(TextureTrees, TwentySixLinesWithAnOutOfRangeValueLeftUnset) {
  SmartPointer<Texture> texture(new Texture);
  texture->SetName("t");
  texture->apply = Texture::AM_MODULATE;
  texture->uvMode = Texture::WM_CLAMP_BORDER_S_CLAMP_BORDER_T;
  // No mipmap mode has the value 9. The tree must leave that line null in its place instead of
  // reading past its table of names or dropping the line, which would shift those after it.
  texture->mipmap = 9;
  texture->combineFunctionRGB = Texture::ACF_DOT3_RGBA;
  texture->combineSourceAlpha[2] = Texture::ACS_PREVIOUS;
  texture->combineOperandRGB[1] = Texture::ACO_ONE_MINUS_SRC_ALPHA;
  texture->combineScaleAlpha = Texture::ACSC_FOUR;
  texture->blendColor = {1, 0.5f, 0};
  EXPECT_EQ(OwnLines(*texture),
            (std::vector<std::string>{"QelTexture <t>",
                                      "correction = PERSPECTIVE",
                                      "apply = MODULATE",
                                      "CombFuncRGB = DOT3_RGBA",
                                      "CombineFuncAlpha = REPLACE",
                                      "CombineSrc0RGB = TEXTURE",
                                      "CombineSrc1RGB = TEXTURE",
                                      "CombineSrc2RGB = TEXTURE",
                                      "CombineSrc0Alpha = TEXTURE",
                                      "CombineSrc1Alpha = TEXTURE",
                                      "CombineSrc2Alpha = PREVIOUS",
                                      "CombineOp0RGB = SRC_COLOR",
                                      "CombineOp1RGB = ONE_MINUS_SRC_ALPHA",
                                      "CombineOp2RGB = SRC_COLOR",
                                      "CombineOp0Alpha = SRC_COLOR",
                                      "CombineOp1Alpha = SRC_COLOR",
                                      "CombineOp2Alpha = SRC_COLOR",
                                      "CombineScaleRGB = ONE",
                                      "CombineScaleAlpha = FOUR",
                                      "uv mode = CLAMP_BORDER_S_CLAMP_BORDER_T",
                                      "filter = NEAREST",
                                      "<null>",
                                      "envmap = NONE",
                                      "blend color = (r: 1.000000, g: 0.500000, b: 0.000000)",
                                      "priority = 1.000000",
                                      "border color = (r: 0.000000, g: 0.000000, b: 0.000000)"}));
  auto tree = texture->GetStringTree(true);
  // Without an image the only child is the part for the base class.
  EXPECT_EQ(tree->GetChildCount(), 1);
  texture->SetImage(new Image);
  tree = texture->GetStringTree(true);
  ASSERT_EQ(tree->GetChildCount(), 2);
  // rfind with position 0 can match only at the start of the string, so this tests for a prefix
  // and ignores whatever name follows the class.
  EXPECT_EQ(std::string(tree->GetChild(1)->GetString(0)).rfind("QelImage", 0), 0u);
}

TEST(TextureParams, TwentyFourIdsPointAtTheirFields) {
  Texture t;
  const struct {
    int32_t id;
    ParamType type;
    const void* field;
  } rows[] = {
      {1674, ParamType::Int32, &t.correction},
      {1675, ParamType::Int32, &t.apply},
      {1676, ParamType::ColorRGB, &t.blendColor},
      {1677, ParamType::Int32, &t.uvMode},
      {1678, ParamType::Int32, &t.filter},
      {1679, ParamType::Int32, &t.mipmap},
      {1680, ParamType::Int32, &t.envmap},
      {1681, ParamType::ColorRGB, &t.borderColor},
      {1682, ParamType::Int32, &t.combineFunctionRGB},
      {1683, ParamType::Int32, &t.combineFunctionAlpha},
      {1684, ParamType::Int32, &t.combineSourceRGB[0]},
      {1685, ParamType::Int32, &t.combineSourceRGB[1]},
      {1686, ParamType::Int32, &t.combineSourceRGB[2]},
      {1687, ParamType::Int32, &t.combineSourceAlpha[0]},
      {1688, ParamType::Int32, &t.combineSourceAlpha[1]},
      {1689, ParamType::Int32, &t.combineSourceAlpha[2]},
      {1690, ParamType::Int32, &t.combineOperandRGB[0]},
      {1691, ParamType::Int32, &t.combineOperandRGB[1]},
      {1692, ParamType::Int32, &t.combineOperandRGB[2]},
      {1693, ParamType::Int32, &t.combineOperandAlpha[0]},
      {1694, ParamType::Int32, &t.combineOperandAlpha[1]},
      {1695, ParamType::Int32, &t.combineOperandAlpha[2]},
      {1696, ParamType::Int32, &t.combineScaleRGB},
      {1697, ParamType::Int32, &t.combineScaleAlpha},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // GetParam returns the address of the member itself, and controllers write through it.
    // Comparing addresses catches two ids swapped between fields that hold equal values, which
    // comparing contents would miss.
    EXPECT_EQ(t.GetParam(row.id, row.type), row.field);
    EXPECT_EQ(t.GetParamType(row.id), row.type);
  }
  // Neither the priority nor the image is animatable.
  EXPECT_EQ(t.GetParam(1673), nullptr);
  // 1673 and 1698 lie directly outside the table's range of 1674 to 1697, so an off-by-one in the
  // range check would show here.
  EXPECT_EQ(t.GetParam(1698), nullptr);
}

// Writes `time` into an int parameter of its target and logs each update.
class IntWriter : public Controller {
 public:
  explicit IntWriter(int32_t id) : m_id(id) {}
  bool Update(float time) override {
    // Stays null when the controller has no target, and Update then returns false without writing.
    int32_t* field = GetTarget() ? GetTarget()->GetParamAs<int32_t>(m_id) : nullptr;
    // The conversion drops the fraction, so an update at 1.5 stores 1.
    if (field) *field = static_cast<int32_t>(time);
    return field != nullptr;
  }

 private:
  int32_t m_id;
};

TEST_F(ImageTest, UpdatesReachTheControllersThenTheImageTime) {
  TimeBaseC timeBase(120, 4, 2);  // 2048 ticks per second
  PlayerContext context(PlayerContext::Draw);
  context.timeBase = &timeBase;
  PlayerContextScope scope(context);

  SmartPointer<TextureState> state(new TextureState);
  SmartPointer<Texture> texture(new Texture);
  ASSERT_TRUE(texture->AttachController(new IntWriter(Texture::PARAM_APPLY)));
  SmartPointer<Image> image(new Image);
  texture->SetImage(image);
  // Slot 3 is used with slots 0 to 2 empty, so the update has to step over null slots to reach
  // this texture.
  state->SetTexture(3, texture);
  state->UpdateControllers(1.5f);
  EXPECT_EQ(texture->apply, 1);
  // 1.5 seconds at 2048 ticks per second is 3072. One call on the state has reached both the
  // texture's controller and the image.
  EXPECT_EQ(image->GetTime(), 3072);

  // Out-of-range products neither trap nor wrap.
  image->UpdateTime(std::numeric_limits<float>::quiet_NaN());
  // Converting NaN or a value beyond the int32_t range to an integer is undefined in C++, so the
  // image has to sort these out before its cast: NaN becomes 0 and anything too large or too small
  // stops at the nearest limit.
  EXPECT_EQ(image->GetTime(), 0);
  image->UpdateTime(1e30f);
  EXPECT_EQ(image->GetTime(), std::numeric_limits<int32_t>::max());
  image->UpdateTime(-std::numeric_limits<float>::infinity());
  EXPECT_EQ(image->GetTime(), std::numeric_limits<int32_t>::min());

  // Without a time base the time is 0; without a context it stays.
  context.timeBase = nullptr;
  // Changing the context after the push takes effect here, so the stack refers to this object and
  // doesn't hold a copy. The context must therefore outlive its scope.
  image->UpdateTime(2.0f);
  EXPECT_EQ(image->GetTime(), 0);
  context.timeBase = &timeBase;
  image->UpdateTime(2.0f);
  // Popped by hand while the scope object still exists, so that object's destructor later runs
  // with this record already off the stack.
  PlayerContext::Pop();
  image->UpdateTime(5.0f);
  // Still 2.0 * 2048 = 4096 from the update before the pop; an update at 5.0 with a context would
  // have given 10240.
  EXPECT_EQ(image->GetTime(), 4096);
}

TEST(TextureRenderers, EveryRendererForgetsADyingTextureAndSceneWalksVisitAllSlots) {
  RecordingRenderer first, second;
  // Kept only to compare addresses. Once the block ends the texture is deleted and this pointer
  // must not be dereferenced.
  Texture* raw = new Texture;
  {
    SmartPointer<Texture> texture(raw);
  }
  EXPECT_EQ(first.releasedTextures, (std::vector<const void*>{raw}));
  EXPECT_EQ(second.releasedTextures, (std::vector<const void*>{raw}));
  // Emptied so that the scene walk below is compared on its own. A new texture may also be given
  // the address of the deleted one, which would make leftover entries misleading.
  first.releasedTextures.clear();

  // Root: slots 0 and 2 (1 empty); a child node below it with slot 3; a leaf with none.
  SmartPointer<Node> root(new Node(2, 1)), child(new Node(1, 1));
  SmartPointer<TextureState> outer(new TextureState), inner(new TextureState);
  SmartPointer<Texture> a(new Texture), b(new Texture), c(new Texture);
  outer->SetTexture(0, a);
  outer->SetTexture(2, b);
  inner->SetTexture(3, c);
  root->PutRenderState(outer);
  child->PutRenderState(inner);
  root->AddChild(child);
  root->AddChild(new TestLeaf);
  // The walk goes from parent to child and by rising slot within a state: a from slot 0, b from
  // slot 2, then c from the child's slot 3. The leaf has no texture state and adds nothing.
  first.ReleaseSceneTextures(root);
  EXPECT_EQ(first.releasedTextures, (std::vector<const void*>{a.Get(), b.Get(), c.Get()}));
  // A null root is accepted and releases nothing.
  first.ReleaseSceneTextures(nullptr);
  EXPECT_EQ(first.releasedTextures.size(), 3u);
}

// ---- texture states ----

TEST(TextureStates, SlotsStreamAndTheInnermostStateDecides) {
  TextureState state;
  SmartPointer<Texture> t0(new Texture), t2(new Texture);
  // Slots run from 0 to 3. Setting 4 or -1 is ignored, and reading or removing slot 4 gives null.
  state.SetTexture(4, t0);
  state.SetTexture(-1, t0);
  EXPECT_EQ(state.GetTextureCount(), 0);
  EXPECT_EQ(state.GetTexture(4), nullptr);
  state.SetTexture(0, t0);
  state.SetTexture(2, t2);
  // Counts filled slots, not the highest index plus one, which would be 3 here.
  EXPECT_EQ(state.GetTextureCount(), 2);
  EXPECT_EQ(state.RemoveTexture(4), nullptr);

  // Saved with slots 0 and 2: loads with 1 and 3 empty.
  t0->SetName("zero");
  t2->SetName("two");
  Stream s;
  // A second state, held by a smart pointer, goes into the stream and is reused further down as
  // the root's state.
  SmartPointer<TextureState> held(new TextureState);
  held->SetTexture(0, t0);
  held->SetTexture(2, t2);
  s.Insert(held);
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loaded = static_cast<TextureState*>(again.GetObjectAt(0)->CastTo(TextureState::TYPE));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetTexture(0), nullptr);
  EXPECT_STREQ(loaded->GetTexture(0)->GetName(), "zero");
  EXPECT_EQ(loaded->GetTexture(1), nullptr);
  ASSERT_NE(loaded->GetTexture(2), nullptr);
  EXPECT_STREQ(loaded->GetTexture(2)->GetName(), "two");
  EXPECT_EQ(loaded->GetTexture(3), nullptr);
  // The search by name descends from the state into its textures.
  EXPECT_EQ(loaded->GetObjectByName("two"), loaded->GetTexture(2));

  // Below a child's state with slot 3 only, units 0 and 2 of the root's state are empty.
  SmartPointer<Node> root(new Node(2, 1)), child(new Node(1, 1));
  SmartPointer<TestLeaf> below(new TestLeaf), beside(new TestLeaf);
  SmartPointer<TextureState> inner(new TextureState);
  inner->SetTexture(3, new Texture);
  root->PutRenderState(held);
  child->PutRenderState(inner);
  root->AddChild(child);
  root->AddChild(beside);
  child->AddChild(below);
  root->UpdateRenderStates(nullptr);
  // The nearest state replaces the outer one as a whole and slots are not merged, so this leaf
  // sees only slot 3, while its neighbour outside the child keeps the root's state.
  EXPECT_EQ(below->effective[RenderState::TEXTURE].Get(), inner.Get());
  EXPECT_EQ(beside->effective[RenderState::TEXTURE].Get(), held.Get());
  RenderState* fallback = RenderState::GetDefaultState(RenderState::TEXTURE);
  ASSERT_NE(fallback, nullptr);
  // The exact type is checked before the static_cast below relies on it.
  EXPECT_TRUE(fallback->IsExactType(TextureState::TYPE));
  EXPECT_EQ(static_cast<TextureState*>(fallback)->GetTextureCount(), 0);
}

// ---- images by name ----

TEST(ImageNames, TheMapKeepsTheEntryOfWhicheverImageOwnsIt) {
  SmartPointer<Image> first(new Image("brick.png"));
  EXPECT_EQ(Image::Find("brick.png"), first.Get());
  {
    // A second image of the name neither replaces nor, when it goes, removes the entry.
    SmartPointer<Image> second(new Image("brick.png"));
    EXPECT_EQ(Image::Find("brick.png"), first.Get());
    // Renaming may drop the old name's entry only if it points at this image. Without that test,
    // "brick.png" would vanish although the first image still owns it.
    second->SetName("other.png");
    EXPECT_EQ(Image::Find("brick.png"), first.Get());
    EXPECT_EQ(Image::Find("other.png"), second.Get());
  }
  // The block's end destroyed the second image and its entry went with it, so the map doesn't keep
  // images alive.
  EXPECT_EQ(Image::Find("other.png"), nullptr);
  EXPECT_EQ(Image::Find("brick.png"), first.Get());
  first->SetName("brick2.png");
  EXPECT_EQ(Image::Find("brick.png"), nullptr);
  EXPECT_EQ(Image::Find("brick2.png"), first.Get());
  first->SetName(nullptr);
  // Clearing the name removes the entry, and looking up a null name finds nothing.
  EXPECT_EQ(Image::Find("brick2.png"), nullptr);
  EXPECT_EQ(Image::Find(nullptr), nullptr);
}

// ---- binding through the player context ----

// A document with image files, a scene-parameter list and a pushed draw record.
struct Player {
  // Wires members to each other by raw address, so a Player must stay where it was built: a copy
  // would still point into the original. Tests push the context themselves, which lets them check
  // the behaviour before the push as well.
  Player() {
    context.fileList = &host;
    context.timeBase = &timeBase;
    context.sceneParams = &params;
    wallHandle.set_importable(&wall);
    skyHandle.set_importable(&sky);
    soundHandle.set_importable(&sound);
    host.files = {{"wall.png", &wallHandle}, {"sky.png", &skyHandle}, {"sound.mp3", &soundHandle}};
  }
  SizedImage wall{64, 32}, sky{128, 256};
  // It has a size, but its kind isn't an image, so its 7 by 7 must never come back as an image's
  // size.
  SizedImage sound{7, 7, {0x5747, 2}, CLASS_KIND_IMPORTABLE};
  FileHandleC wallHandle, skyHandle, soundHandle;
  TableImportHost host;
  RecordingSceneParams params;
  TimeBaseC timeBase{120, 4, 2};
  PlayerContext context{PlayerContext::Draw};
};

TEST_F(ImageTest, TheTexturePublishesTheImageFileIntoItsGroup) {
  Player player;
  PlayerContextScope scope(player.context);
  SmartPointer<Texture> texture(new Texture);
  SmartPointer<Image> image(new Image);
  // The doubled extension is intended: the file list is asked for "wall.png", so one ".png" is
  // dropped. A single extension, as in "sky.png" below, is kept.
  image->SetName("wall.png.png");

  // Without an image the texture publishes nothing.
  EXPECT_EQ(texture->PublishParams(&player.context), 0);
  EXPECT_TRUE(player.params.calls.empty());

  texture->SetImage(image);
  EXPECT_EQ(image->BindFileHandles(&player.context), 0);
  EXPECT_EQ(image->GetFileHandle(), &player.wallHandle);
  ASSERT_EQ(player.host.queries.size(), 1u);
  EXPECT_EQ(player.host.queries[0].name, "wall.png");
  EXPECT_EQ(player.host.queries[0].kind, CLASS_KIND_IMAGE.get_value());

  // PublishParams returned 0 with no image as well, so only the recorded calls show that something
  // was published.
  EXPECT_EQ(texture->PublishParams(&player.context), 0);
  const std::string owner = std::to_string(image->GetID());
  EXPECT_EQ(player.params.calls,
            (std::vector<std::string>{"group ?", "publish " + owner + " 0 1000 Image visible"}));
  // The key is the image's id with 0, not the texture's id. The image uses the same key to find
  // its file when binding.
  auto* param = static_cast<FileParameterC*>(player.params.table.at({image->GetID(), 0}));
  EXPECT_EQ(param->get_file(0), &player.wallHandle);
  EXPECT_NE(param->get_flags() & PARAM_ANIMATABLE, 0u);
  EXPECT_EQ(param->get_filter_kind(), CLASS_KIND_IMAGE);

  // A named texture publishes into its own group.
  SmartPointer<Texture> named(new Texture);
  named->SetName("floor");
  SmartPointer<Image> unbound(new Image);
  unbound->SetName("sky.png");
  named->SetImage(unbound);
  player.params.calls.clear();
  // This image never had BindFileHandles called, so publishing has to look the file up itself.
  named->PublishParams(&player.context);
  EXPECT_EQ(player.params.calls.front(), "group floor");
  EXPECT_EQ(static_cast<FileParameterC*>(player.params.table.at({unbound->GetID(), 0}))->get_file(0),
            &player.skyHandle);

  // No scene parameters, or a disabled image: nothing.
  EXPECT_FALSE(image->PublishFileParam(nullptr, 1000));
  PlayerContext bare(PlayerContext::Publish);
  EXPECT_FALSE(image->PublishFileParam(&bare, 1000));
  EXPECT_EQ(texture->PublishParams(&bare), 0);
}

TEST_F(ImageTest, SizesAndBindingFollowTheFileTheParameterHolds) {
  Player player;
  RecordingBindApi api(false);
  SmartPointer<Image> image(new Image);
  image->SetName("wall.png");

  // No context: the answers of a missing parameter.
  bool uploaded = false, mipmapped = true;
  EXPECT_EQ(image->GetWidth(), 1);
  EXPECT_EQ(image->GetHeight(), 1);
  EXPECT_EQ(image->BindFromPlayer(&uploaded, &mipmapped), Image::NOTHING_TO_BIND);

  PlayerContextScope scope(player.context);
  // A pushed context alone isn't enough: until the parameter is published, the size remains 1 by
  // 1.
  EXPECT_EQ(image->GetWidth(), 1);  // nothing published yet
  EXPECT_EQ(image->BindFromPlayer(&uploaded, &mipmapped), Image::NOTHING_TO_BIND);
  ASSERT_TRUE(image->PublishFileParam(&player.context, player.params.find_or_add_named_group("g")));
  auto* param = static_cast<FileParameterC*>(player.params.table.at({image->GetID(), 0}));
  EXPECT_EQ(image->GetWidth(), 64);
  EXPECT_EQ(image->GetHeight(), 32);

  // Keyed files switch at their key times; each is evaluated at its own file time.
  param->add_flags(PARAM_ANIMATED);
  param->set_value(0, &player.wallHandle);
  param->set_value(4096, &player.skyHandle);
  // At 2048 ticks per second, 1.0 gives tick 2048, before the key at 4096, so the wall still
  // counts. 3.0 gives 6144 and selects the sky.
  image->UpdateTime(1.0f);
  EXPECT_EQ(image->GetWidth(), 64);
  image->UpdateTime(3.0f);
  EXPECT_EQ(image->GetWidth(), 128);
  EXPECT_EQ(image->GetHeight(), 256);
  FileHandleC* file = nullptr;
  int32_t fileTime = -1;
  // Asks the parameter for the expected file time, so the check below doesn't depend on how a
  // key's offset is worked out.
  param->get_value(image->GetTime(), &file, &fileTime);
  // The flags started as false and true, the opposite of what is expected after this bind, so both
  // must have been written.
  ASSERT_EQ(image->BindFromPlayer(&uploaded, &mipmapped), Image::BOUND);
  EXPECT_EQ(player.sky.evaluated, (std::vector<int32_t>{fileTime}));
  EXPECT_EQ(player.sky.bound, (std::vector<uint32_t>{BIND_TEXTURE_LINEAR | BIND_TEXTURE_CLAMP}));
  EXPECT_TRUE(uploaded);
  EXPECT_FALSE(mipmapped);
  // One pair only, although this was the third BindFromPlayer call: the two that found nothing to
  // bind didn't touch the matrices.
  EXPECT_EQ(api.calls, (std::vector<std::string>{"save", "restore"}));
  EXPECT_EQ(image->GetFileHandle(), &player.skyHandle);  // a class of its own: remembered

  // A file of another kind in the parameter is no image.
  param->set_value(8192, &player.soundHandle);
  // 5.0 is tick 10240, past the key at 8192, so the sound is now the current file.
  image->UpdateTime(5.0f);
  EXPECT_EQ(image->GetWidth(), 1);
  EXPECT_EQ(image->BindFromPlayer(&uploaded, &mipmapped), Image::NOTHING_TO_BIND);
  EXPECT_TRUE(player.sound.bound.empty());

  // Something other than a file parameter under the image's key is not read as one.
  player.params.table[{image->GetID(), 0}] = nullptr;
  EXPECT_EQ(image->BindFromPlayer(&uploaded, &mipmapped), Image::NOTHING_TO_BIND);
}

TEST_F(ImageTest, OnlyTheProgramsOwnImportersTakeTheMipmappedPath) {
  Player player;
  // The getter is available for every row, so the class id alone decides which path is taken.
  RecordingBindApi api(true);
  const struct {
    const char* what;
    ClassUidC uid;
    bool textured;
    bool remembered;
  } rows[] = {
      {"PNG importer", {0x66600003, 0x10}, true, true},
      {"JPEG importer", {0x66600004, 0x10}, true, true},
      {"another of the family", {0x66600010, 0x10}, false, true},
      {"the family's bound", {0x66600080, 0}, false, true},
      {"a nested scene", {0, 12}, false, false},
  };
  PlayerContextScope scope(player.context);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SizedImage file(16, 16, row.uid);
    FileHandleC handle;
    handle.set_importable(&file);
    // Each round replaces the whole file list, as the handle and file of the previous round are
    // gone.
    player.host.files = {{"f.png", &handle}};
    api.calls.clear();
    SmartPointer<Image> image(new Image);
    image->SetName("f.png");
    // Published without finding the file first; the image then has no handle of its own.
    ASSERT_TRUE(image->PublishFileParam(&player.context, player.params.find_or_add_named_group("g")));
    // Without a context no handle is found, so a handle seen at the end of the round can only have
    // been stored by BindFromPlayer.
    image->BindFileHandles(nullptr);
    EXPECT_EQ(image->GetFileHandle(), nullptr);
    bool uploaded = false, mipmapped = false;
    ASSERT_EQ(image->BindFromPlayer(&uploaded, &mipmapped), Image::BOUND);
    // Both paths evaluate the file exactly once before using it.
    EXPECT_EQ(file.evaluated.size(), 1u);
    EXPECT_EQ(mipmapped, row.textured);
    EXPECT_TRUE(uploaded);
    // The texture path neither saves matrices nor lets the file bind itself. The direct path has
    // to do both, since the file's own bind may disturb the matrices.
    if (row.textured) {
      EXPECT_EQ(api.calls, (std::vector<std::string>{"texture"}));
      EXPECT_TRUE(file.bound.empty());
    } else {
      EXPECT_EQ(api.calls, (std::vector<std::string>{"save", "restore"}));
      EXPECT_EQ(file.bound, (std::vector<uint32_t>{0x30}));
    }
    // Among these rows only the file with id {0, 12} is bound without being kept as the image's
    // handle.
    EXPECT_EQ(image->GetFileHandle(), row.remembered ? &handle : nullptr);
  }
}

TEST(ImageTrees, TypeAndSizeLines) {
  Image image;
  image.SetName("i");
  // No context is pushed, so an enabled image shows the 1 by 1 size of a missing file.
  EXPECT_EQ(OwnLines(image), (std::vector<std::string>{"QelImage <i>", "type = RGB888", "width = 1", "height = 1"}));
  auto tree = image.GetStringTree(true);
  ASSERT_EQ(tree->GetChildCount(), 1);
  EXPECT_EQ(std::string(tree->GetChild(0)->GetString(0)).rfind("QelObject", 0), 0u);
}

}  // namespace

namespace {

TEST_F(ImageTest, PixelsAreHandedOutOnlyForWholeRowsOfTheCurrentFile) {
  // 2 x 1 RGBA, and the same bytes as a 3-byte picture and as rows with a pitch of their own.
  standin::PixelImageC rgba(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  standin::PixelImageC rgb(2, 1, {1, 2, 3, 4, 5, 6}, 3);
  standin::PixelImageC padded(2, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Twelve bytes at 4 per pixel make a row 3 pixels long for a picture 2 wide. Callers who step by
  // width times bytes per pixel would misread such rows, so the image must refuse them.
  padded.pitch = 3;
  standin::PixelImageC empty(2, 1, {});
  FileHandleC handle;
  TableImportHost host;
  host.files = {{"relief.png", &handle}};
  RecordingSceneParams params;
  TimeBaseC timeBase{120, 4, 2};
  PlayerContext context{PlayerContext::Draw};
  context.fileList = &host;
  context.timeBase = &timeBase;
  context.sceneParams = &params;
  SmartPointer<Image> image(new Image);
  image->SetName("relief.png");

  handle.set_importable(&rgba);
  EXPECT_EQ(image->GetBytesPerPixel(), 0);  // no context
  EXPECT_EQ(image->GetPixels(), nullptr);
  PlayerContextScope scope(context);
  // Takes the context as an argument, while the pixel and size queries below find it on the stack.
  ASSERT_TRUE(image->PublishFileParam(&context, params.find_or_add_named_group("g")));
  EXPECT_EQ(image->GetBytesPerPixel(), 4);
  // This is the file's own buffer and not a copy, so it is valid only as long as the file keeps
  // it.
  EXPECT_EQ(image->GetPixels(), rgba.pixels.data());
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetHeight(), 1);

  const struct {
    const char* what;
    standin::PixelImageC* file;
    int32_t bytes;
  } rows[] = {{"RGB", &rgb, 3}, {"a pitch of its own", &padded, 0}, {"no data", &empty, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The published parameter refers to the handle, so exchanging what the handle holds changes
    // the image's answers without publishing again.
    handle.set_importable(row.file);
    EXPECT_EQ(image->GetBytesPerPixel(), row.bytes);
    // Pixels and a non-zero pixel size come together or not at all, so callers may test either.
    EXPECT_EQ(image->GetPixels() != nullptr, row.bytes != 0);
  }
  // A disabled image hands out nothing.
  handle.set_importable(&rgba);
  // The readable RGBA file is back in the handle, so the zero and the null below come from the
  // flag alone.
  image->SetFlag(0);
  EXPECT_EQ(image->GetBytesPerPixel(), 0);
  EXPECT_EQ(image->GetPixels(), nullptr);
}

}  // namespace
