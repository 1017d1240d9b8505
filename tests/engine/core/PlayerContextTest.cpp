/*
 * Tests the record that describes the player's current call, the static stack on which such
 * records are pushed, and the lookups that go through a record. The stack is shared by the whole
 * program and holds pointers to records owned by the callers, so a record must be popped before it
 * dies; PlayerContextScope does this on leaving a block. File lookups take the record as an
 * argument, while lookups of published parameters use the innermost one on the stack. Recording
 * hosts and a captured debug output show what was asked and what was reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/PlayerContext.hpp"
#include "platform/debug.hpp"
#include "sdk/device_set.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/stand_in_image.hpp"

namespace {

using engine_test::RecordingSceneParams;
using engine_test::TableImportHost;

// Collects the debugger lines written while it lives.
class DebugLines {
 public:
  // Registers the address of lines, so the object must stay where it is while it lives. The
  // destructor removes the sink altogether and does not bring back an earlier one, so two of these
  // must not overlap.
  DebugLines() { plat::set_debug_sink(collect, &lines); }
  ~DebugLines() { plat::set_debug_sink(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  // Static, because the sink is a plain function with a user pointer, here the vector. The text is
  // copied into a string, so it need not outlive the call.
  static void collect(const char* text, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(text);
  }
};

// An imported file that refers to other files (a scene), recording what its dialog is shown.
class SceneFile : public standin::ImageC {
 public:
  SceneFile() : standin::ImageC(1, 1, CLASS_KIND_IMPORTABLE) {}
  bool has_file_refs() const override { return refs; }
  bool show_properties(DeviceSetC* devices, TimeBaseC* timeBase,
                       ImportInterfaceC* host) override {
    // Keeps the three pointers for later comparison and does not use what they point to.
    shown.push_back({devices, timeBase, host});
    return true;
  }

  struct Shown {
    DeviceSetC* devices;
    TimeBaseC* timeBase;
    ImportInterfaceC* host;
  };
  // Cleared by a test that needs a file without references, whose dialog must stay unshown.
  bool refs = true;
  std::vector<Shown> shown;
};

// Every test leaves the stack as it found it: empty.
class PlayerContextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The stack is static and outlives the fixture. The mismatch is reported first and the stack
    // emptied after it, so one careless test does not make the following ones fail.
    EXPECT_EQ(PlayerContext::Depth(), 0u) << "a test left records on the stack";
    while (PlayerContext::Depth() > 0) PlayerContext::Pop();
  }
};

TEST_F(PlayerContextTest, NewRecordIsClearedWhateverTheMemoryHeld) {
  // offsetof is guaranteed to work for standard-layout types, so this must hold for the offsets
  // below.
  static_assert(std::is_standard_layout_v<PlayerContext>);
  // Fields in their order, so that a reader of the record never depends on a reordering.
  const std::vector<size_t> offsets = {
      offsetof(PlayerContext, kind),       offsetof(PlayerContext, seconds),
      offsetof(PlayerContext, ticks),      offsetof(PlayerContext, fileList),
      offsetof(PlayerContext, device),     offsetof(PlayerContext, timeBase),
      offsetof(PlayerContext, deviceSet),  offsetof(PlayerContext, sceneParams),
      offsetof(PlayerContext, matrices),   offsetof(PlayerContext, eyePosition)};
  for (size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << i;
  EXPECT_EQ(sizeof(PlayerContext::matrices), 20 * 16 * sizeof(float));

  alignas(PlayerContext) unsigned char memory[sizeof(PlayerContext)];
  // Filled with a nonzero pattern, so a field that the constructor forgets cannot pass by
  // happening to be zero.
  std::memset(memory, 0xA5, sizeof memory);
  // A static flag, set here to prove that constructing a record resets it.
  PlayerContext::timingWarningShown = true;
  PlayerContext* record = new (memory) PlayerContext(PlayerContext::Draw);

  EXPECT_FALSE(PlayerContext::timingWarningShown);
  EXPECT_EQ(record->kind, 3);
  EXPECT_EQ(record->seconds, 0.0f);
  EXPECT_EQ(record->ticks, 0);
  EXPECT_EQ(record->fileList, nullptr);
  EXPECT_EQ(record->device, nullptr);
  EXPECT_EQ(record->timeBase, nullptr);
  EXPECT_EQ(record->deviceSet, nullptr);
  EXPECT_EQ(record->sceneParams, nullptr);
  for (const auto& matrix : record->matrices)
    for (float element : matrix) ASSERT_EQ(element, 0.0f);
  for (float element : record->eyePosition) EXPECT_EQ(element, 0.0f);
  // The record was placed in a local array, so its destructor is called by hand and nothing is
  // freed.
  record->~PlayerContext();

  // The indices run from 0 to 19, the first and last of the 20 matrices checked above.
  EXPECT_EQ(PlayerContext::MatrixIndex(PlayerContext::Plain, PlayerContext::World), 0);
  EXPECT_EQ(PlayerContext::MatrixIndex(PlayerContext::Transposed, PlayerContext::View), 6);
  EXPECT_EQ(PlayerContext::MatrixIndex(PlayerContext::InverseTransposed,
                                       PlayerContext::WorldViewProjection),
            19);
}

TEST_F(PlayerContextTest, StackShowsTheInnermostRecordAndPopOnEmptyDoesNothing) {
  EXPECT_EQ(PlayerContext::Current(), nullptr);
  // Popping an empty stack must leave the depth at 0 and not wrap the unsigned count around.
  PlayerContext::Pop();
  EXPECT_EQ(PlayerContext::Depth(), 0u);
  EXPECT_EQ(PlayerContext::Current(), nullptr);
  EXPECT_EQ(PlayerContext::FindPublishedParam(1, 0), nullptr);

  // The stack shows these very objects and not copies, as the pointer comparisons prove. The same
  // record may be pushed again once it has been popped.
  PlayerContext outer(PlayerContext::Publish), inner(PlayerContext::Draw);
  struct Step {
    bool push;  // else pop
    PlayerContext* record;
    PlayerContext* current;
    size_t depth;
  };
  // The sequence goes down to one record and up again before it empties, and its last step pops
  // once more than was pushed.
  const Step steps[] = {
      {true, &outer, &outer, 1}, {true, &inner, &inner, 2}, {false, nullptr, &outer, 1},
      {true, &inner, &inner, 2}, {false, nullptr, &outer, 1}, {false, nullptr, nullptr, 0},
      {false, nullptr, nullptr, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].push)
      PlayerContext::Push(steps[i].record);
    else
      PlayerContext::Pop();
    EXPECT_EQ(PlayerContext::Current(), steps[i].current) << "step " << i;
    EXPECT_EQ(PlayerContext::Depth(), steps[i].depth) << "step " << i;
  }
}

// A pusher that returns early from inside its scope.
int PushAndReturnEarly(PlayerContext& record, bool early, PlayerContext** seen) {
  // The destructor pops on both returns, so the function has no pop of its own.
  PlayerContextScope scope(record);
  *seen = PlayerContext::Current();
  if (early) return 1;
  return 0;
}

TEST_F(PlayerContextTest, ScopePopsOnEveryPathAndTakesLeftoversAlong) {
  PlayerContext outer(PlayerContext::Load);
  // Open for the whole test, so each block below must come back to this record at depth 1.
  PlayerContextScope outerScope(outer);
  for (bool early : {true, false}) {
    PlayerContext record(PlayerContext::Draw);
    PlayerContext* seen = nullptr;
    PushAndReturnEarly(record, early, &seen);
    EXPECT_EQ(seen, &record);
    EXPECT_EQ(PlayerContext::Current(), &outer) << "early " << early;
  }
  {
    PlayerContext record(PlayerContext::Draw), forgotten(PlayerContext::Draw);
    // Declared after both records, so it is destroyed before them, while the pointers on the stack
    // are still valid.
    PlayerContextScope scope(record);
    // Depth is now 3. The scope must return to the depth it started from, 1, and not pop just one
    // record, which would leave its own record on the stack.
    PlayerContext::Push(&forgotten);  // an inner pusher that never pops
  }
  EXPECT_EQ(PlayerContext::Current(), &outer);
  EXPECT_EQ(PlayerContext::Depth(), 1u);
  {
    PlayerContext record(PlayerContext::Draw);
    PlayerContextScope scope(record);
    // The first pop removes record and the second removes outer. The scope then finds the stack
    // lower than it should leave it and must take nothing more. The outer scope meets the same
    // state when the test ends.
    PlayerContext::Pop();  // an inner caller popped one too many
    PlayerContext::Pop();
  }
  EXPECT_EQ(PlayerContext::Depth(), 0u);
}

TEST_F(PlayerContextTest, TimeFollowsTheTimeBase) {
  TimeBaseC timeBase(120, 4, 2);  // 2048 ticks per second
  PlayerContext record(PlayerContext::Draw);

  // Without a time base the ticks are stored but cannot be converted: seconds keep their old value
  // and SecondsToTicks gives 0.
  record.SetTime(2048);
  EXPECT_EQ(record.ticks, 2048);
  EXPECT_EQ(record.seconds, 0.0f) << "no time base: seconds stay";
  EXPECT_EQ(record.SecondsToTicks(0.5f), 0);

  record.timeBase = &timeBase;
  record.SetTime(2048);
  EXPECT_FLOAT_EQ(record.seconds, 1.0f);
  record.SetTime(-1024);
  EXPECT_FLOAT_EQ(record.seconds, -0.5f);

  const float inf = std::numeric_limits<float>::infinity();
  // Results are cut toward zero and held within the int32_t range. At 2048 ticks a second, 1048575
  // seconds make 2147481600 ticks, which still fits; one second more makes 2^31, one above the
  // maximum. The limits must be applied before the conversion, because C++ leaves it undefined for
  // a float out of range, for infinity and for NaN, which gives 0.
  const struct {
    float seconds;
    int32_t ticks;
  } cases[] = {
      {0.5f, 1024},
      {1.5f, 3072},
      {0.0f, 0},
      {-0.5f, -1024},
      {0.0007f, 1},    // 1.43 ticks, truncated
      {-0.0007f, -1},  // toward zero
      {1048575.0f, 2147481600},
      {1048576.0f, std::numeric_limits<int32_t>::max()},  // 2^31 ticks
      {-1048576.0f, std::numeric_limits<int32_t>::min()},
      {1e30f, std::numeric_limits<int32_t>::max()},
      {-1e30f, std::numeric_limits<int32_t>::min()},
      {inf, std::numeric_limits<int32_t>::max()},
      {-inf, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(record.SecondsToTicks(c.seconds), c.ticks) << c.seconds;
}

TEST_F(PlayerContextTest, FindFileHandleCutsTheNameAtItsSecondDot) {
  TableImportHost host;
  FileHandleC found;
  // All names share one handle, so each lookup succeeds, and the recorded query tells which name
  // was asked for.
  for (const char* name : {"wall.png", "a.b", "one.dot", "none", "", "a.", ".hidden"})
    host.files[name] = &found;
  PlayerContext record(PlayerContext::Publish);
  record.fileList = &host;

  // The name is kept up to, but not including, its second dot: "a.b.c.d" becomes "a.b" and "a..b"
  // becomes "a.". A leading dot counts, so ".hidden.x" becomes ".hidden". Names with fewer than
  // two dots pass whole, and null is looked up as an empty name.
  const struct {
    const char* name;
    const char* lookedUp;
  } cases[] = {
      {"wall.png.png", "wall.png"}, {"a.b.c.d", "a.b"}, {"one.dot", "one.dot"},
      {"none", "none"},             {"", ""},           {nullptr, ""},
      {"a..b", "a."},               {".hidden.x", ".hidden"},
  };
  DebugLines debug;
  for (const auto& c : cases) {
    // Queries pile up in the host, so they are cleared for each case. Exactly one must follow: the
    // full name is not tried as well.
    host.queries.clear();
    EXPECT_EQ(PlayerContext::FindFileHandle(&record, c.name, CLASS_KIND_NULL, CLASS_UID_NULL),
              &found)
        << c.lookedUp;
    ASSERT_EQ(host.queries.size(), 1u);
    EXPECT_EQ(host.queries[0].name, c.lookedUp);
  }
  // A hit writes nothing to the debugger.
  EXPECT_TRUE(debug.lines.empty());

  // Both filters reach the host as given.
  host.queries.clear();
  PlayerContext::FindFileHandle(&record, "wall.png", CLASS_KIND_IMAGE, ClassUidC(0x66600003, 7));
  ASSERT_EQ(host.queries.size(), 1u);
  EXPECT_EQ(host.queries[0].kind, CLASS_KIND_IMAGE.get_value());
  EXPECT_TRUE(host.queries[0].uid == ClassUidC(0x66600003, 7));
}

TEST_F(PlayerContextTest, FindFileHandleReportsAMissAndAsksNothingWithoutAFileList) {
  TableImportHost host;
  PlayerContext record(PlayerContext::Publish);
  DebugLines debug;

  // Neither a null record nor one without a file list can be searched. Both give null, and neither
  // is reported as a miss.
  EXPECT_EQ(PlayerContext::FindFileHandle(nullptr, "wall.png", CLASS_KIND_IMAGE, CLASS_UID_NULL),
            nullptr);
  EXPECT_EQ(PlayerContext::FindFileHandle(&record, "wall.png", CLASS_KIND_IMAGE, CLASS_UID_NULL),
            nullptr);
  EXPECT_TRUE(debug.lines.empty()) << "no file list is no miss";

  record.fileList = &host;
  EXPECT_EQ(
      PlayerContext::FindFileHandle(&record, "brick.jpg.jpg", CLASS_KIND_IMAGE, CLASS_UID_NULL),
      nullptr);
  // The message shows the shortened name that was looked up, not the one passed in.
  EXPECT_EQ(debug.lines, std::vector<std::string>{"No file handle for 'brick.jpg'!\n"});
  EXPECT_EQ(host.queries.size(), 1u);
}

TEST_F(PlayerContextTest, AFoundFileWithReferencesIsShownTheRecordsPlayer) {
  TableImportHost host;
  TimeBaseC timeBase(120, 4, 2);
  DeviceSetC devices;
  SceneFile scene, image;
  image.refs = false;
  // emptyHandle is given no file, so there is nothing to ask about references.
  FileHandleC sceneHandle, imageHandle, emptyHandle;
  sceneHandle.set_importable(&scene);
  imageHandle.set_importable(&image);
  host.files = {{"room.hox", &sceneHandle}, {"wall.png", &imageHandle}, {"gone", &emptyHandle}};

  PlayerContext record(PlayerContext::Publish);
  record.fileList = &host;
  record.timeBase = &timeBase;
  record.deviceSet = &devices;

  EXPECT_EQ(PlayerContext::FindFileHandle(&record, "room.hox", CLASS_KIND_NULL, CLASS_UID_NULL),
            &sceneHandle);
  // The dialog is shown once and receives the record's own device set and time base, with the
  // record's file list as the host.
  ASSERT_EQ(scene.shown.size(), 1u);
  EXPECT_EQ(scene.shown[0].devices, &devices);
  EXPECT_EQ(scene.shown[0].timeBase, &timeBase);
  EXPECT_EQ(scene.shown[0].host, &host);

  EXPECT_EQ(PlayerContext::FindFileHandle(&record, "wall.png", CLASS_KIND_NULL, CLASS_UID_NULL),
            &imageHandle);
  EXPECT_TRUE(image.shown.empty());
  // A handle without a file is still returned as found.
  EXPECT_EQ(PlayerContext::FindFileHandle(&record, "gone", CLASS_KIND_NULL, CLASS_UID_NULL),
            &emptyHandle);
}

TEST_F(PlayerContextTest, FindPublishedParamAsksTheCurrentRecordsList) {
  RecordingSceneParams params;
  IntParameterC published;
  // The key pairs 7 with 0. Asking for (7, 1) and (0, 7) below shows that both numbers count and
  // that their order is kept.
  params.table[{7, 0}] = &published;

  PlayerContext outer(PlayerContext::Draw);
  outer.sceneParams = &params;
  PlayerContextScope outerScope(outer);
  EXPECT_EQ(PlayerContext::FindPublishedParam(7, 0), &published);
  EXPECT_EQ(PlayerContext::FindPublishedParam(7, 1), nullptr);
  EXPECT_EQ(PlayerContext::FindPublishedParam(0, 7), nullptr);
  EXPECT_EQ(params.calls, (std::vector<std::string>{"find 7 0", "find 7 1", "find 0 7"}));
  {
    PlayerContext inner(PlayerContext::Draw);  // no list of its own
    PlayerContextScope innerScope(inner);
    // The innermost record has no list, and the search does not fall back to the record beneath
    // it. The number of calls stays at 3, so the outer list was not even asked.
    EXPECT_EQ(PlayerContext::FindPublishedParam(7, 0), nullptr);
    EXPECT_EQ(params.calls.size(), 3u) << "the outer record's list is not asked";
  }
  // The inner scope has ended, so the outer record is current again and its list answers.
  EXPECT_EQ(PlayerContext::FindPublishedParam(7, 0), &published);
}

}  // namespace
