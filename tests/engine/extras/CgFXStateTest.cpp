// The effect-file render state against a recording effect: the parameter table by handle,
// semantic binding, the matrices it writes every draw, the document data and the binding
// paths, and its stream record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Matrix4.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/CgFXState.hpp"
#include "engine/scene/Node.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/cgfx_effect.hpp"
#include "sdk/file_handle.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/engine/StreamCheck.hpp"
#include "tests/support/stand_in_image.hpp"

namespace {

// Answers descriptions from `params` and logs every call as one line.
class RecordingEffect : public CgFXEffect {
 public:
  // Rows are written in this order: name, semantic, handle, type, two dimensions, byte size. The
  // handle is independent of the row's position, which is what lets the tests tell indexing by
  // handle from indexing by position.
  struct Param {
    std::string name;
    const char* semantic;  // null: none
    int32_t handle, type, d0, d1, bytes;
  };

  int32_t GetEffectDesc(CgFXEffectDesc& desc) override {
    log.push_back("desc");
    // The failure comes after the log entry and leaves desc untouched, so a caller must go by the
    // return value and not read the count.
    if (failDesc) return -1;
    desc.parameters = static_cast<int32_t>(params.size());
    return 0;
  }
  int32_t GetParameterDesc(int32_t index, CgFXParameterDesc& desc) override {
    if (index < 0 || static_cast<size_t>(index) >= params.size()) return -1;
    const Param& p = params[static_cast<size_t>(index)];
    // The pointers lead into params and die when a test assigns a new list, so the state has to
    // copy the strings it keeps.
    desc.name = p.name.c_str();
    desc.semantic = p.semantic;
    desc.handle = p.handle;
    desc.type = p.type;
    desc.dimensions[0] = p.d0;
    desc.dimensions[1] = p.d1;
    desc.dimensions[2] = desc.dimensions[3] = 0;
    desc.bytes = p.bytes;
    return 0;
  }
  void SetParameterValue(int32_t handle, const void* values, int32_t bytes) override {
    log.push_back("set " + std::to_string(handle) + " " + std::to_string(bytes));
    lastSet.assign(static_cast<const uint8_t*>(values), static_cast<const uint8_t*>(values) + bytes);
  }
  void GetParameterValue(int32_t handle, void* buffer, int32_t bytes) override {
    log.push_back("get " + std::to_string(handle) + " " + std::to_string(bytes));
    // The fill pattern shows how far a read reached: a byte of the parameter's storage that holds
    // 0x11 was written by this call.
    std::memset(buffer, 0x11, static_cast<size_t>(bytes));
  }
  void BeginPasses(int32_t& passes, uint32_t flags) override {
    log.push_back("begin " + std::to_string(flags));
    // Two passes is the count the pass test expects to get back through the state's RenderEffect.
    passes = 2;
  }
  void SelectPass(int32_t pass) override { log.push_back("pass " + std::to_string(pass)); }
  void EndPasses() override { log.push_back("end"); }

  std::vector<Param> params;
  bool failDesc = false;
  std::vector<std::string> log;
  std::vector<uint8_t> lastSet;
};

// The smallest importer that can offer an effect: get_effect hands out the pointer it was given,
// which it does not own, and the remaining methods return fixed values or do nothing. The effect
// must therefore outlive the importer.
class EffectFileC : public CgFXImportableC {
 public:
  explicit EffectFileC(CgFXEffect* effect) : effect_(effect) {}
  DataObjectC* create() const override { return new EffectFileC(effect_); }
  EditObjectC* create_linked(EditObjectC*) const override { return nullptr; }
  void copy(const EditObjectC*) override {}
  void restore(const EditObjectC*) override {}
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  const char* get_file_name() const override { return "glow.cgfx"; }
  void initialize(int32_t, DeviceSetC*, TimeBaseC*) override {}
  ClassUidC get_class_uid() const override { return {0x600d, 2}; }
  const char* get_class_name() const override { return "Effect file"; }
  const char* get_info() override { return ""; }
  void eval(int32_t, DeviceSetC*, TimeBaseC*) override {}
  int32_t get_duration(TimeBaseC*) override { return -1; }
  float get_start_frame(TimeBaseC*) override { return 0; }
  float get_end_frame(TimeBaseC*) override { return 0; }
  ClassUidC get_default_effect_uid() const override { return CLASS_UID_NULL; }
  CgFXEffect* get_effect() override { return effect_; }

 private:
  CgFXEffect* effect_;
};

// The members form a chain of plain pointers from handle to file to effect, so their order
// matters: they are destroyed in reverse, and the state lets go of its reference before what it
// points to disappears. A Bound must not be copied, since the copy's file would still point at the
// first one's effect.
struct Bound {
  RecordingEffect effect;
  EffectFileC file{&effect};
  FileHandleC handle;
  SmartPointer<CgFXState> state{new CgFXState};
  Bound() {
    handle.set_importable(&file);
    handle.set_name("glow.cgfx");
    // The tag is the file index that SaveDocumentData writes, which is why the document tests
    // expect a 3.
    handle.set_tag(3);
    state->SetEnabled(true);
    state->SetName("glow.cgfx");
    // The effect has no parameters yet at this point. A test fills effect.params afterwards and
    // then calls BindEffectParameters, or leaves the binding to the first draw.
    state->SetFileHandle(&handle);
  }
};

TEST(CgFXState, TheTableIsIndexedByHandleAndKeepsOnlyKnownTypesAndShapes) {
  Bound b;
  // The handles 0 to 7 are deliberately out of step with the row order. The row with type 9 and
  // the row shaped 4 by 2 are the two that must be refused.
  b.effect.params = {
      {"matrix", "World", 0, 3, 4, 4, 64},    {"normal", nullptr, 3, 4, 3, 3, 36},
      {"colour", nullptr, 7, 3, 4, 0, 16},    {"flags", nullptr, 2, 1, 2, 2, 4},
      {"label", nullptr, 4, 5, 9, 9, 11},     {"odd", nullptr, 5, 9, 1, 0, 4},
      {"shape", nullptr, 6, 3, 4, 2, 32},     {"big", nullptr, 1, 3, 1, 0, 40},
  };
  // Only the first three are the point here; keep handles 0, 3, 7 and others in the table
  // for the kinds.
  ASSERT_TRUE(b.state->BindEffectParameters());
  // The table reaches from 0 to the largest handle, here 7, and refused parameters leave an empty
  // entry instead of moving the others up.
  ASSERT_EQ(b.state->GetParameterCount(), 8);
  struct Row {
    int handle;
    bool present;
    int storage;
  } rows[] = {{0, true, 64}, {1, true, 40}, {2, true, 4}, {3, true, 36},
              {4, true, 11}, {5, false, 0}, {6, false, 0}, {7, true, 16}};
  // GetParameter and GetParam must agree on which entries exist, and the storage follows the byte
  // size the effect reported.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.handle);
    CgFXParameter* p = b.state->GetParameter(r.handle);
    EXPECT_EQ(p != nullptr, r.present);
    EXPECT_EQ(b.state->GetParam(r.handle) != nullptr, r.present);
    if (p) {
      EXPECT_EQ(p->GetStorageSize(), r.storage);
    }
  }
  // The value was read into storage of the byte size reported (40 for a one-float shape).
  EXPECT_EQ(static_cast<uint8_t*>(b.state->GetParam(1))[39], 0x11);
  // The element count comes from the shape and not from the 40 bytes of storage.
  EXPECT_EQ(b.state->GetParameter(1)->GetElements(), 1);
  // Handles one past the end and below zero give null, so callers need no range check of their
  // own.
  EXPECT_EQ(b.state->GetParam(8), nullptr);
  EXPECT_EQ(b.state->GetParam(-1), nullptr);
  // Names and semantics are the record's own copies.
  EXPECT_STREQ(b.state->GetParameter(0)->GetDesc().name, "matrix");
  // Equal text at a different address proves a copy, which must survive the new params list
  // assigned further down.
  EXPECT_NE(b.state->GetParameter(0)->GetDesc().name, b.effect.params[0].name.c_str());
  EXPECT_EQ(b.state->GetSemanticIndex(0), 0);
  EXPECT_EQ(b.state->GetParameter(3)->GetDesc().semantic, nullptr);

  // Handles 0, 3 and 7 alone: a table of 8 with five empty entries.
  b.effect.params = {{"a", nullptr, 0, 3, 1, 0, 4}, {"b", nullptr, 3, 3, 2, 0, 8}, {"c", nullptr, 7, 3, 3, 0, 12}};
  // Binding again replaces the table as a whole: the old World parameter is gone, so its semantic
  // goes back to -1 below.
  ASSERT_TRUE(b.state->BindEffectParameters());
  int empty = 0;
  for (int i = 0; i < b.state->GetParameterCount(); ++i) empty += b.state->GetParameter(i) == nullptr;
  EXPECT_EQ(b.state->GetParameterCount(), 8);
  EXPECT_EQ(empty, 5);
  EXPECT_EQ(b.state->GetParam(5), nullptr);
  EXPECT_EQ(b.state->GetSemanticIndex(0), -1);

  // A failed description keeps the table; handles out of range are skipped.
  b.effect.failDesc = true;
  // A failed description still counts as success here, and the eight entries of the previous
  // binding stay in use.
  ASSERT_TRUE(b.state->BindEffectParameters());
  EXPECT_EQ(b.state->GetParameterCount(), 8);
  b.effect.failDesc = false;
  // Skipped handles do not count towards the table size either: only handle 1 remains, so the
  // table has two entries, the first one empty.
  b.effect.params = {{"neg", nullptr, -4, 3, 1, 0, 4}, {"huge", nullptr, 65536, 3, 1, 0, 4}, {"ok", nullptr, 1, 3, 1, 0, 4}};
  ASSERT_TRUE(b.state->BindEffectParameters());
  EXPECT_EQ(b.state->GetParameterCount(), 2);
  EXPECT_NE(b.state->GetParameter(1), nullptr);
}

TEST(CgFXState, SemanticsBindByExactNameToParametersThatHoldTheirValue) {
  // The semantic numbers seen in these tests fit four forms to a matrix: World is 0, View 4,
  // WorldViewProjection 16 and its IT form 19, with EyePos following at 20.
  struct Case {
    const char* semantic;
    int32_t type, d0, d1;
    int semanticIndex;  // -1: binds nothing
  } cases[] = {
      {"World", 3, 4, 4, 0},
      {"world", 3, 4, 4, -1},
      {"WorldViewProjectionIT", 4, 4, 4, 19},
      {"EyePos", 3, 4, 0, 20},
      {"EyePos", 3, 3, 0, -1},
      {"View", 3, 4, 0, -1},   // a vector cannot take a matrix
      {"View", 2, 4, 4, -1},   // nor an int matrix
      {"Projection", 1, 4, 4, -1},
      {"Unknown", 3, 4, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.semantic + std::string(" type ") + std::to_string(c.type));
    // A new Bound for each case keeps a binding of one row from showing up in the next.
    Bound b;
    b.effect.params = {{"p", c.semantic, 0, c.type, c.d0, c.d1, 64}};
    ASSERT_TRUE(b.state->BindEffectParameters());
    // All semantics are checked, not just the expected one, so a name that also bound a second
    // semantic would fail. The 0 on the right is the parameter's handle; -1 means unbound.
    for (int s = 0; s < CgFXState::SEMANTIC_COUNT; ++s)
      EXPECT_EQ(b.state->GetSemanticIndex(s), s == c.semanticIndex ? 0 : -1) << s;
  }
  // Two parameters of one semantic: the later wins.
  Bound b;
  // Both shapes fit, so position in the list alone decides, and the second one's handle 1 is kept.
  b.effect.params = {{"first", "View", 0, 3, 4, 4, 64}, {"second", "View", 1, 3, 4, 4, 64}};
  b.state->BindEffectParameters();
  EXPECT_EQ(b.state->GetSemanticIndex(4), 1);
}

Matrix4 Sample(float seed) {
  Matrix4 m;
  // The index is a multiple of 5 exactly on the diagonal of a 4 by 4 matrix. Adding 3 there makes
  // the diagonal large beside the sines, which stay within 1, because the tests need to invert
  // these matrices.
  for (int i = 0; i < 16; ++i) m.m[i] = std::sin(seed + 1.7f * static_cast<float>(i)) + (i % 5 == 0 ? 3.0f : 0.0f);
  return m;
}

void Fill(PlayerContext& record, PlayerContext::MatrixKind kind, const Matrix4& m) {
  // The loop turns the array position into a MatrixForm, so the order here (plain, transposed,
  // inverse, inverse transposed) has to match the values of that enum.
  const Matrix4 forms[4] = {m, m.Transpose(), m.Inverse(), m.Inverse().Transpose()};
  for (int f = 0; f < 4; ++f)
    std::memcpy(record.matrices[PlayerContext::MatrixIndex(static_cast<PlayerContext::MatrixForm>(f), kind)], forms[f].m,
                sizeof forms[f].m);
}

TEST(CgFXState, EveryDrawWritesTheBoundMatricesAndSendsOnlyChangedRecords) {
  Bound b;
  // The first three parameters each take a different path: a product that has to be formed, a
  // matrix present in the record, and the eye position. The fourth has no semantic and must stay
  // untouched.
  b.effect.params = {
      {"wvpIT", "WorldViewProjectionIT", 0, 3, 4, 4, 64},
      {"viewI", "ViewI", 1, 4, 4, 4, 64},
      {"eye", "EyePos", 2, 3, 4, 0, 16},
      {"colour", nullptr, 3, 3, 4, 0, 16},
  };
  ASSERT_TRUE(b.state->BindEffectParameters());
  PlayerContext record(PlayerContext::Draw);
  const Matrix4 world = Sample(0.3f), view = Sample(1.1f), projection = Sample(2.9f);
  Fill(record, PlayerContext::World, world);
  Fill(record, PlayerContext::View, view);
  Fill(record, PlayerContext::Projection, projection);
  const float eye[4] = {1, 2, 3, 1};
  std::memcpy(record.eyePosition, eye, sizeof eye);

  b.state->UploadEffectMatrices(record);
  EXPECT_EQ(b.state->GetProductsFormed(), 1);  // no world-view semantic is bound
  // Matrices act on column vectors, so the world matrix applies first and stands rightmost. The
  // inverse transpose is taken of the finished product.
  const Matrix4 expected = (projection * (view * world)).Inverse().Transpose();
  const auto* wvpIT = static_cast<const float*>(b.state->GetParam(0));
  // The tolerance grows with the expected value because the inverse magnifies rounding, and the
  // state may reach the result by another order of operations. The two comparisons after it are
  // exact, as those values come straight from the record.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(wvpIT[i], expected.m[i], 1e-3f * (1 + std::fabs(expected.m[i]))) << i;
  EXPECT_EQ(std::memcmp(b.state->GetParam(1), view.Inverse().m, 64), 0);
  EXPECT_EQ(std::memcmp(b.state->GetParam(2), eye, 16), 0);

  // Binding has logged its own calls, which must go before the sends can be compared as a whole
  // list.
  b.effect.log.clear();
  b.state->ApplyChangedParameters();
  // The colour parameter, handle 3, is missing because nothing wrote to it since it was read.
  EXPECT_EQ(b.effect.log, (std::vector<std::string>{"set 0 64", "set 1 64", "set 2 16"}));
  b.effect.log.clear();
  b.state->ApplyChangedParameters();
  // Sending clears the changed marks, so a second call without new values reaches the effect with
  // nothing.
  EXPECT_TRUE(b.effect.log.empty());

  // The renderer's view of the passes.
  RenderEffect* passes = b.state->GetEffect();
  ASSERT_NE(passes, nullptr);
  // The count that the effect writes through its reference argument comes back here as the return
  // value, and the flags reach the effect as 0.
  EXPECT_EQ(passes->BeginPasses(), 2);
  passes->SelectPass(1);
  passes->EndPasses();
  EXPECT_EQ(b.effect.log, (std::vector<std::string>{"begin 0", "pass 1", "end"}));
}

TEST(CgFXState, DocumentDataHoldsTheFileIndexAndTheHandleBindsOnTheFirstDraw) {
  // A disabled state writes nothing at all. An enabled one always writes four bytes: the tag of
  // its handle, or -1 when it has none.
  struct Case {
    bool enabled;
    bool handle;
    size_t bytes;
    int32_t written;
  } cases[] = {{false, true, 0, 0}, {true, false, 4, -1}, {true, true, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.handle));
    Bound b;
    b.effect.params = {{"m", "World", 0, 3, 4, 4, 64}};
    b.state->SetEnabled(c.enabled);
    if (!c.handle) b.state->SetFileHandle(nullptr);
    MemChunkWriterC writer;
    ASSERT_EQ(writer.open_memory(nullptr, 0), CHUNK_OK);
    // SaveDocumentData writes only its payload, so the caller has to open and close the chunk
    // around it; the reader below likewise opens the chunk before loading.
    writer.begin_chunk(1, 100);
    EXPECT_EQ(b.state->SaveDocumentData(writer), 0);
    writer.end_chunk();
    const std::vector<uint8_t> data = writer.get_data();

    MemChunkReaderC reader(nullptr);
    ASSERT_EQ(reader.open_memory(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0), CHUNK_OK);
    ASSERT_EQ(reader.open_chunk(), CHUNK_OK);
    EXPECT_EQ(reader.get_chunk_size(), c.bytes);
    SmartPointer<CgFXState> loaded(new CgFXState);
    // The chunk does not carry the enabled flag, so the test sets it by hand before loading to
    // match the state that saved.
    loaded->SetEnabled(c.enabled);
    EXPECT_EQ(loaded->LoadDocumentData(reader), 0);
    // Only a real index asks for a patch; -1 and a disabled state register none.
    EXPECT_EQ(reader.get_patch_count(), c.written == -1 || !c.enabled ? 0u : 1u);
    if (!c.enabled) {
      // This state does have a handle with a usable effect, so the disabled flag alone is what
      // withholds it.
      EXPECT_EQ(b.state->GetEffect(), nullptr);
      continue;
    }
    if (c.written == -1) continue;
    // The patch pairs the file index with the address of the state's handle slot. Whoever reads
    // the document stores the matching handle there, so the state must still exist at that moment.
    EXPECT_EQ(reader.get_patch_index(0), 3);
    // Binding ran before the patch, so the table is still empty; the handle patched in
    // binds on the first draw.
    EXPECT_EQ(loaded->GetParameterCount(), 0);
    *reader.get_patch_slot(0) = &b.handle;
    // Asking for the effect is what triggers the late binding, so this call has to come before the
    // checks on the table.
    ASSERT_NE(loaded->GetEffect(), nullptr);
    EXPECT_EQ(loaded->GetParameterCount(), 1);
    EXPECT_EQ(loaded->GetSemanticIndex(0), 0);
    std::vector<FileHandleC*> handles;
    loaded->CollectFileHandles(handles);
    EXPECT_EQ(handles, (std::vector<FileHandleC*>{&b.handle}));
  }
}

TEST(CgFXState, FilesAreFoundByNameAndOnlyAnEffectImporterGivesAnEffect) {
  Bound b;
  b.effect.params = {{"m", "World", 0, 3, 4, 4, 64}};
  SmartPointer<CgFXState> state(new CgFXState);
  // The host stands for the document's file list: it looks names up in a table and records each
  // query, which shows when the state asked and for what.
  engine_test::TableImportHost host;
  host.files["glow.cgfx"] = &b.handle;
  PlayerContext context(PlayerContext::Load);
  context.fileList = &host;

  // Disabled returns 0 without asking the host, while enabled but unnamed returns 1. The single
  // query counted below proves that neither call reached the host.
  EXPECT_EQ(state->BindFileHandles(&context), 0);  // disabled
  EXPECT_TRUE(host.queries.empty());
  state->SetEnabled(true);
  EXPECT_EQ(state->BindFileHandles(&context), 1);  // unnamed
  state->SetName("glow.cgfx.cgfx");
  EXPECT_EQ(state->BindFileHandles(&context), 0);
  ASSERT_EQ(host.queries.size(), 1u);
  // Only the last extension is taken off the state's name: glow.cgfx.cgfx is looked up as
  // glow.cgfx.
  EXPECT_EQ(host.queries[0].name, "glow.cgfx");
  EXPECT_EQ(host.queries[0].kind, 0x10ABC000u);
  EXPECT_EQ(state->GetFileHandle(), &b.handle);
  // Binding by name fills the table at once, unlike a handle that is patched in and waits for the
  // first draw.
  EXPECT_EQ(state->GetParameterCount(), 1);
  EXPECT_EQ(state->PublishParams(&context), 0);

  // A document naming a picture by index: no effect, and the state draws nothing of its own.
  standin::ImageC picture(8, 8);
  // The handle is valid but its importer is no effect importer, so the state has to check the kind
  // before it asks for an effect. The empty handle below covers the case without any importer.
  FileHandleC pictureHandle;
  pictureHandle.set_importable(&picture);
  state->SetFileHandle(&pictureHandle);
  EXPECT_EQ(state->GetCgFXEffect(), nullptr);
  EXPECT_EQ(state->GetEffect(), nullptr);
  FileHandleC emptyHandle;
  state->SetFileHandle(&emptyHandle);
  EXPECT_EQ(state->GetEffect(), nullptr);
}

// The scene's document-data pass carries the state's file index in its own chunk: a scene
// loaded from the saved image reads it back, and the handle patched in binds on the first
// draw.
TEST(CgFXState, TheSceneDocumentDataPassCarriesTheIndexToALoadedScene) {
  Bound b;
  b.effect.params = {{"wvp", "WorldViewProjection", 0, 3, 4, 4, 64}};
  SmartPointer<Node> root(new Node);
  root->PutRenderState(b.state);
  Stream saved;
  // The scene travels in two separate images: the object stream, which leaves out the file index,
  // and the document data, which carries it. Loading needs both, the stream first, because the
  // document data is read into objects that already exist.
  saved.Insert(root);
  std::vector<uint8_t> image;
  ASSERT_TRUE(saved.SaveToMemory(image));
  MemChunkWriterC writer;
  ASSERT_EQ(writer.open_memory(nullptr, 0), CHUNK_OK);
  EXPECT_EQ(saved.SaveDocumentData(writer), 0);

  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
  MemChunkReaderC reader(nullptr);
  ASSERT_EQ(reader.open_memory(writer.get_data().data(), static_cast<uint32_t>(writer.get_data().size()), nullptr, 0),
            CHUNK_OK);
  // CHUNK_END is the expected result: the pass reads on until no chunk is left.
  EXPECT_EQ(loaded.LoadDocumentData(reader), CHUNK_END);
  auto* node = static_cast<Node*>(loaded.GetObjectAt(0));
  auto* state = static_cast<CgFXState*>(node->FindRenderState(RenderState::CGFX).Get());
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(reader.get_patch_count(), 1u);
  // The 3 set as tag in Bound has come through the saved document data and now waits as a patch
  // request.
  EXPECT_EQ(reader.get_patch_index(0), 3);
  *reader.get_patch_slot(0) = &b.handle;
  ASSERT_NE(state->GetEffect(), nullptr);
  // Semantic 16 is WorldViewProjection, bound to the parameter with handle 0 by the GetEffect call
  // above.
  EXPECT_EQ(state->GetSemanticIndex(16), 0);
}

TEST(CgFXState, TheStreamRecordIsTheObjectPartAndTheDefaultIsDisabled) {
  // The shared default serves where no state is set, so it must be of this exact class yet
  // disabled and without an effect.
  auto* defaultState = RenderState::GetDefaultState(RenderState::CGFX);
  ASSERT_NE(defaultState, nullptr);
  EXPECT_TRUE(defaultState->IsExactType(CgFXState::TYPE));
  EXPECT_EQ(defaultState->GetFlag(), 0);
  EXPECT_EQ(static_cast<CgFXState*>(defaultState)->GetEffect(), nullptr);

  Bound b;
  b.effect.params = {{"m", "World", 0, 3, 4, 4, 64}};
  // The table is filled before saving on purpose, so that the empty table after loading proves it
  // is not part of the record.
  b.state->BindEffectParameters();
  Stream s;
  s.Insert(b.state);
  // A second state with no name and default values puts both extremes into one image.
  s.Insert(new CgFXState);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  OfferStreamSeed("cgfx_states", image);
  // The 9 extra bytes are the characters of glow.cgfx; neither the bound table nor the file handle
  // adds to the size.
  EXPECT_EQ(b.state->GetDiskUsed(), SmartPointer<CgFXState>(new CgFXState)->GetDiskUsed() + 9);

  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
  auto* state = static_cast<CgFXState*>(loaded.GetObjectAt(0)->CastTo(CgFXState::TYPE));
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->IsEnabled());
  EXPECT_STREQ(state->GetName(), "glow.cgfx");
  // Name and flag return from the stream, but parameters come only from an effect, and none is
  // attached after loading.
  EXPECT_EQ(state->GetParameterCount(), 0);

  auto tree = state->GetStringTree(true);
  EXPECT_STREQ(tree->GetString(0), StringTree::FormatTitle(CgFXState::TYPE, "glow.cgfx").get());
  ASSERT_EQ(tree->GetChildCount(), 1);
  // The single child stands for the RenderState base part and shows the same name under the base
  // class title; it has to be expanded before its strings are read.
  EXPECT_STREQ(tree->GetChild(0)->Expand()->GetString(0), StringTree::FormatTitle(RenderState::TYPE, "glow.cgfx").get());
}

}  // namespace
