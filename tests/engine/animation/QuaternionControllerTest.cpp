/*
 * Tests the quaternion key track on its own, then the controller that builds one from raw key
 * records, and last the saving and loading of a track. A track gets its keys and loop types first,
 * is sorted, and then has its tangents computed, since these depend on the neighbours and on
 * looping; Evaluate blends between the keys around a tick. The controller converts its records to
 * ticks when it is bound, drops them, and from then on writes the evaluated track to the target
 * field.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AnimationFixture.hpp"
#include "engine/animation/QuaternionOstiController.hpp"
#include "engine/core/Math.hpp"
#include "tests/sdk/chunk_io.hpp"

namespace {

using namespace anim_test;

Quaternion AboutZ(float degrees) {
  // A quaternion stores half the angle: 45 degrees gives w = cos 22.5° = 0.924 and z = sin 22.5° =
  // 0.383.
  const float half = degrees * Math::DEG_TO_RAD / 2;
  return Quaternion(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

void ExpectNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.w, b.w, tolerance);
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

std::unique_ptr<QuaternionKeyTrack> MakeTrack(int32_t kind, std::initializer_list<std::pair<int32_t, Quaternion>> keys,
                                              int32_t ortBefore = 1, int32_t ortAfter = 1) {
  auto track = std::make_unique<QuaternionKeyTrack>(kind);
  // Set before ComputeTangents, because a looping type gives the end keys a neighbour from the
  // other end of the track.
  track->SetORTBefore(ortBefore);
  track->SetORTAfter(ortAfter);
  for (const auto& [time, value] : keys) {
    QuaternionKey* key = track->NewKey();
    key->time = time;
    key->value = value;
  }
  // Tangents come from neighbouring keys, so sorting has to happen first. Callers may list keys in
  // any order.
  track->SortKeys();
  track->ComputeTangents();
  return track;
}

TEST(QuaternionTrack, HalfWayBetweenTwoKeysIsTheHalfTurn) {
  // The keys are listed last first, so this relies on the sort. Half of 45 degrees is 22.5, with w
  // = cos 11.25° = 0.9807853. Kind 4 gives the same arc here: with two keys and no loop the first
  // key has no neighbour on its outer side, and its control falls back to its own value.
  for (int32_t kind : {2, 4}) {
    auto track = MakeTrack(kind, {{2048, AboutZ(45)}, {0, Quaternion(1, 0, 0, 0)}});
    ExpectNear(track->Evaluate(1024), Quaternion(0.9807853f, 0.0f, 0.0f, 0.1950903f));
    ExpectNear(track->Evaluate(0), Quaternion(1, 0, 0, 0));
    if (kind == 4) ExpectNear(track->GetKey(0)->outControl, track->GetKey(0)->value);
  }
}

TEST(QuaternionTrack, TimesOutsideTheKeysHoldOrLoop) {
  auto hold = MakeTrack(2, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(45)}}, 0, 0);
  ExpectNear(hold->Evaluate(5000), AboutZ(45));
  ExpectNear(hold->Evaluate(-5000), Quaternion(1, 0, 0, 0));
  auto loop = MakeTrack(2, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(45)}}, 2, 2);
  // One span is 2048 ticks: 3072 - 2048 and -1024 + 2048 both land on 1024.
  ExpectNear(loop->Evaluate(3072), loop->Evaluate(1024));
  ExpectNear(loop->Evaluate(-1024), loop->Evaluate(1024));
  // Keys that share one time under a looping ORT hold instead of dividing by zero.
  auto flat = MakeTrack(2, {{100, Quaternion(1, 0, 0, 0)}, {100, AboutZ(45)}}, 3, 3);
  ExpectNear(flat->Evaluate(5000), Quaternion(1, 0, 0, 0));
  // A track without keys gives the identity, and a single key holds at every time, even before its
  // own tick.
  ExpectNear(MakeTrack(4, {})->Evaluate(7), Quaternion(1, 0, 0, 0));
  ExpectNear(MakeTrack(4, {{50, AboutZ(10)}})->Evaluate(0), AboutZ(10));
}

TEST(QuaternionTrack, LoopingSeamUsesTheOtherEndAsNeighbour) {
  // Keys 0°, 45°, 90° about z at 0, 2048, 4096. With ORT before 3 the first key's previous
  // neighbour is the last key, placed one span earlier (at the first key's time): the in
  // control turns back by half the log difference. Without the loop the control is the key.
  auto looped = MakeTrack(4, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(45)}, {4096, AboutZ(90)}}, 3, 1);
  // Going back from 0° to the last key at 90° is a difference of 90 degrees, and half of it gives
  // -45°.
  ExpectNear(looped->GetKey(0)->inControl, AboutZ(-45));
  auto open = MakeTrack(4, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(45)}, {4096, AboutZ(90)}}, 1, 1);
  ExpectNear(open->GetKey(0)->inControl, Quaternion(1, 0, 0, 0));
}

TEST(QuaternionTrack, NegatedNeighboursAreFlippedOnlyForTheTangents) {
  auto plain = MakeTrack(4, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(45)}, {4096, AboutZ(90)}});
  // -q is the same rotation as q but lies on the far side in four dimensions. The tangents must
  // not see that difference, so the controls have to match those of the plain track.
  auto negated = MakeTrack(4, {{0, Quaternion(1, 0, 0, 0)}, {2048, -AboutZ(45)}, {4096, AboutZ(90)}});
  ExpectNear(negated->GetKey(0)->outControl, plain->GetKey(0)->outControl);
  ExpectNear(negated->GetKey(2)->inControl, plain->GetKey(2)->inControl);
  auto slerpPlain = MakeTrack(2, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(45)}});
  auto slerpNegated = MakeTrack(2, {{0, Quaternion(1, 0, 0, 0)}, {2048, -AboutZ(45)}});
  // A slerp does see the sign: it goes the long way, 315 degrees, and at half time w is cos 78.75°
  // = 0.195 against 0.981 for the plain track.
  EXPECT_GT(std::fabs(slerpNegated->Evaluate(1024).w - slerpPlain->Evaluate(1024).w), 0.1f);
}

TEST(QuaternionTrack, ExtraSpinsAddAPhaseToTheSegment) {
  auto track = MakeTrack(2, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(90)}});
  // Built by hand because MakeTrack has no way to set spins. The keys are added in time order, so
  // no sort is needed.
  auto spun = std::make_unique<QuaternionKeyTrack>(4);
  for (auto [time, value, spins] : {std::tuple{0, Quaternion(1, 0, 0, 0), 0}, {2048, AboutZ(90), 1}}) {
    QuaternionKey* key = spun->NewKey();
    key->time = time;
    key->value = value;
    key->spins = spins;
  }
  spun->ComputeTangents();
  const Quaternion mid = spun->Evaluate(1024);
  EXPECT_GT(std::fabs(mid.w - track->Evaluate(1024).w), 0.1f);  // not the short way
  // The extra phase must not stretch the result; it has to stay a unit quaternion to be a
  // rotation.
  EXPECT_NEAR(mid.Dot(mid), 1.0f, 1e-3f);
}

TEST(QuaternionTrack, EaseAndKeyAccess) {
  EXPECT_FLOAT_EQ(QuaternionKeyTrack::Ease(0.5f, 0.0f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(QuaternionKeyTrack::Ease(0.0f, 0.5f, 0.5f), 0.0f);
  // s = 2 scales both to 0.5: k = 1, and u = 0.25 < a gives 2 u².
  EXPECT_FLOAT_EQ(QuaternionKeyTrack::Ease(0.25f, 1.0f, 1.0f), 0.125f);
  // Equal ease in and ease out make the curve symmetrical, so it passes through the middle
  // unchanged.
  EXPECT_FLOAT_EQ(QuaternionKeyTrack::Ease(0.5f, 0.25f, 0.25f), 0.5f);
  auto track = MakeTrack(4, {{0, Quaternion(1, 0, 0, 0)}, {10, AboutZ(5)}});
  EXPECT_EQ(track->GetKey(-1), nullptr);
  EXPECT_EQ(track->GetKey(2), nullptr);
  QuaternionKey* fresh = track->NewKey();
  EXPECT_EQ(fresh->easeIn, 0.0f);
  EXPECT_EQ(fresh->tension, 0.0f);
  EXPECT_EQ(fresh->spins, 0);
  EXPECT_EQ(fresh->time, 0);
  // NewKey appends with time 0 and does not sort, and the end time is read from the last key, not
  // from the largest time. Until the caller sorts or removes the new key, the end is 0 and not 10.
  EXPECT_EQ(track->GetEndTime(), 0);
  // Removing hands ownership to the caller, and the pointer NewKey returned is still the same key.
  std::unique_ptr<QuaternionKey> taken = track->RemoveKey(2);
  EXPECT_EQ(taken.get(), fresh);
  EXPECT_EQ(track->GetEndTime(), 10);
}

class QuaternionController : public AnimationTest {
 protected:
  SmartPointer<QuaternionOstiController> Make(int32_t type, std::vector<QuaternionOstiController::RawKey> keys) {
    SmartPointer<QuaternionOstiController> c(new QuaternionOstiController);
    c->SetFlag(1);
    c->SetType(type);
    c->SetParamID(F_QUAT);
    c->SetTarget(target.object);
    c->SetKeys(std::move(keys));
    return c;
  }
  Target target;
};

TEST_F(QuaternionController, BindingBuildsTheTrackAndDropsTheRecords) {
  // The records are listed last first, and the one at 1 s must come out as key 1 at tick 2048.
  // Type 2 builds a track of kind 4, which takes the ease values over.
  auto c = Make(2, {{1.0f, AboutZ(45), 0, 0.9f, 0.9f, 0.5f, 0.0f, 0.0f}, {0.0f, Quaternion(1, 0, 0, 0), 0}});
  EXPECT_EQ(c->BindFileHandles(&record), 0);
  EXPECT_EQ(c->GetKeys(), nullptr);
  ASSERT_NE(c->GetKeyTrack(), nullptr);
  EXPECT_EQ(c->GetKeyTrack()->GetKind(), 4);
  EXPECT_EQ(c->GetKeyTrack()->GetKey(1)->time, 2048);
  EXPECT_FLOAT_EQ(c->GetKeyTrack()->GetKey(1)->easeIn, 0.9f);
  c->Update(1.0f);
  ExpectNear(target.q, AboutZ(45));
  EXPECT_EQ(c->BindFileHandles(&record), 0);  // nothing left to build: the track stays
  EXPECT_NE(c->GetKeyTrack(), nullptr);
  // Other key types take no ease or TCB from the records.
  auto linear = Make(1, {{0.0f, Quaternion(1, 0, 0, 0), 0, 0.9f, 0.9f}, {1.0f, AboutZ(45), 0, 0.9f, 0.9f}});
  // BuildParam answers 1 after building, whereas BindFileHandles answers 0 on success, so the two
  // results must not be tested alike.
  EXPECT_EQ(linear->BuildParam(), 1);
  EXPECT_EQ(linear->GetKeyTrack()->GetKind(), 2);
  EXPECT_EQ(linear->GetKeyTrack()->GetKey(1)->easeIn, 0.0f);
}

TEST_F(QuaternionController, WithoutARecordOrWithBadTimingNothingTurns) {
  auto c = Make(2, {{0.0f, AboutZ(30), 0}});
  scope.reset();
  EXPECT_EQ(c->BindFileHandles(&record), 1);
  // The records are kept when there was no record to convert them with, so a later bind can still
  // build the track.
  EXPECT_NE(c->GetKeys(), nullptr);
  PushAgain();
  // 0.01 s is 20.48 ticks, cut to 20, which is not on a frame.
  auto bad = Make(2, {{0.0f, AboutZ(30), 0}, {0.01f, AboutZ(40), 0}});
  testing::internal::CaptureStderr();
  // Bad timing is not reported through the result, which is still 0; the box is the sign of it.
  EXPECT_EQ(bad->BindFileHandles(&record), 0);
  EXPECT_EQ(CountBoxes(testing::internal::GetCapturedStderr()), 1);
  // Starts away from the identity, so the check shows that Update does write, and writes the
  // identity.
  target.q = AboutZ(10);
  bad->Update(0.0f);
  ExpectNear(target.q, Quaternion(1, 0, 0, 0));
  EXPECT_EQ(Make(2, {})->BuildParam(), 1);
  // A float field under the quaternion's ID is not written.
  auto wrongField = Make(2, {{0.0f, AboutZ(30), 0}});
  wrongField->SetParamID(F_FLOAT);
  wrongField->BindFileHandles(&record);
  target.f = 2.0f;
  wrongField->Update(0.0f);
  EXPECT_EQ(target.f, 2.0f);
}

}  // namespace

namespace {

TEST(QuaternionTrack, DocumentChunksCarryTheTrack) {
  auto track = MakeTrack(4, {{0, Quaternion(1, 0, 0, 0)}, {2048, AboutZ(45)}, {4096, AboutZ(90)}}, 3, 2);
  // Changed after MakeTrack computed the tangents. The comparison of controls after loading
  // therefore uses key 0, which is not edited.
  track->GetKey(1)->spins = 2;
  track->GetKey(1)->bias = 0.5f;
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) { track->SaveChunks(w); });
  // Starts with kind 2 so that the 4 found after loading must come from the chunks.
  QuaternionKeyTrack loaded(2);
  EXPECT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded.LoadChunks(r); }), CHUNK_OK);
  EXPECT_EQ(loaded.GetKind(), 4);
  EXPECT_EQ(loaded.GetORTBefore(), 3);
  EXPECT_EQ(loaded.GetORTAfter(), 2);
  ASSERT_EQ(loaded.GetKeyCount(), 3);
  EXPECT_EQ(loaded.GetKey(1)->spins, 2);
  EXPECT_EQ(loaded.GetKey(1)->bias, 0.5f);
  ExpectNear(loaded.GetKey(2)->value, AboutZ(90));
  ExpectNear(loaded.GetKey(0)->inControl, track->GetKey(0)->inControl);  // tangents computed again

  // A key count beyond the chunk fails before any key is made.
  std::vector<uint8_t> lying = bytes;
  // The chunk id 0x2000 as it lies in the bytes, lowest byte first. It takes 4 bytes, as do
  // version and size, so the key count starts 12 bytes after the match.
  const uint8_t keysChunk[4] = {0x00, 0x20, 0x00, 0x00};
  auto at = std::search(lying.begin(), lying.end(), keysChunk, keysChunk + 4);
  ASSERT_NE(at, lying.end());
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(&*(at + 12), &huge, 4);  // past the id, version and size
  // The claimed count is 2147483647 keys, so it has to be compared with the bytes at hand before
  // keys are allocated.
  QuaternionKeyTrack refused(2);
  EXPECT_NE(chunk_io::load(lying, [&](ChunkReaderC* r) { return refused.LoadChunks(r); }), CHUNK_OK);
  EXPECT_EQ(refused.GetKeyCount(), 0);
}

}  // namespace
