// Animation keys and the controller: saved layouts, evaluation against values worked out by
// hand, tangents, out-of-range types, file keys and documents with bad counts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sdk/anim_controller.hpp"
#include "sdk/file_handle.hpp"
#include "tests/sdk/payload.hpp"

namespace {

using payload::append_chunk;
using payload::append_value;
using payload::Bytes;
using payload::PayloadReaderC;

// The payload of the enclosing chunk.
Bytes inner(const Bytes& chunk) { return Bytes(chunk.begin() + 12, chunk.end()); }

// Rows are written as positional braces, so the field order is part of every table below. In {0,
// 0, LIN, 0, 0, 0, 0, 1} the eighth figure is ease_out, while {100, 10, LIN, 0, 0, 0, 1} stops at
// ease_in. Swapping two fields would still compile and quietly change the cases.
struct KeyRow {
  int32_t time;
  float value;
  uint32_t flags = KEY_SMOOTH;
  float tension = 0, continuity = 0, bias = 0, ease_in = 0, ease_out = 0;
};

// A one-channel controller holding the keys, tangents computed once.
std::unique_ptr<AnimControllerC> make_controller(int32_t type, const std::vector<KeyRow>& rows,
                                                 int32_t before = ORT_CONSTANT,
                                                 int32_t after = ORT_CONSTANT) {
  auto controller = std::make_unique<AnimControllerC>();
  controller->set_type(type);
  controller->set_ort_before(before);
  controller->set_ort_after(after);
  for (const KeyRow& row : rows) {
    // The cast holds for numeric types only, because add_key on a file controller makes a
    // FileRefKeyC.
    auto* key = static_cast<TcbKeyC*>(controller->add_key(row.time));
    key->set_values(&row.value);
    // This replaces the flags add_key picked for the type, so an integer controller can be given a
    // smooth key here although its new keys start as step keys.
    key->set_flags(row.flags);
    key->set_tension(row.tension);
    key->set_continuity(row.continuity);
    key->set_bias(row.bias);
    key->set_ease_in(row.ease_in);
    key->set_ease_out(row.ease_out);
  }
  // Values and shape are written after add_key, so a test that depends on smooth tangents calls
  // update_tangents itself before evaluating.
  return controller;
}

float value_at(AnimControllerC& controller, int32_t time) {
  // No test expects -999, so an evaluation that writes nothing shows up as a mismatch instead of
  // passing by chance on a zero.
  float v = -999.0f;
  controller.eval_float(&v, time);
  return v;
}

TEST(TcbKey, SavesItsLayoutAndLoadsItBack) {
  TcbKeyC* key = TcbKeyC::create(3);
  const float values[3] = {1.5f, -2.0f, 3.25f};
  key->set_values(values);
  key->set_time(-77);
  key->set_flags(0x7);
  key->set_ease_in(0.1f);
  key->set_ease_out(0.2f);
  key->set_tension(0.3f);
  key->set_continuity(0.4f);
  key->set_bias(0.5f);
  const Bytes bytes = inner(payload::saved(*key));
  // 39 = version 1 + channels 1 + three floats 12 + time 4 + flags 1 + five shape floats 20. The
  // flags therefore stand at 2 + 12 + 4 = 18. Tangents have no place in the layout.
  ASSERT_EQ(bytes.size(), 39u);
  EXPECT_EQ(bytes[0], 2);      // version
  EXPECT_EQ(bytes[1], 3);      // channels
  EXPECT_EQ(bytes[18], 0x06);  // the bit of value 1 is never saved

  TcbKeyC* loaded = TcbKeyC::create(3);
  PayloadReaderC in(payload::saved(*key));
  ASSERT_EQ(in.load(*loaded), CHUNK_OK);
  float got[3];
  loaded->get_values(got);
  EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(values, values + 3));
  EXPECT_EQ(loaded->get_time(), -77);
  EXPECT_EQ(loaded->get_flags(), 6u);
  EXPECT_FLOAT_EQ(loaded->get_ease_in(), 0.1f);
  EXPECT_FLOAT_EQ(loaded->get_ease_out(), 0.2f);
  EXPECT_FLOAT_EQ(loaded->get_tension(), 0.3f);
  EXPECT_FLOAT_EQ(loaded->get_continuity(), 0.4f);
  EXPECT_FLOAT_EQ(loaded->get_bias(), 0.5f);
  // The keys differ in memory, flags 7 against 6, yet save alike because the lowest flag bit is
  // dropped on writing.
  EXPECT_EQ(payload::saved(*loaded), payload::saved(*key));
  DataObjectC::release(key);
  DataObjectC::release(loaded);
}

TEST(TcbKey, VersionsUpToTwoReadAlikeAndLaterOnesReadNothingMore) {
  for (uint8_t version : {0, 1, 2, 3}) {
    // Cast to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(int(version));
    Bytes body = {version, 1};
    append_value(body, 4.0f);
    append_value(body, int32_t(20));
    body.push_back(KEY_STEP);
    for (int i = 0; i < 5; ++i) append_value(body, 0.0f);
    Bytes chunk;
    append_chunk(chunk, payload::ENCLOSING_ID, 1, body);
    TcbKeyC* key = TcbKeyC::create(1);
    PayloadReaderC in(chunk);
    // A later version is not an error: loading still answers CHUNK_OK, but nothing after the
    // version byte is taken, so time and value keep the zeros of a new key.
    EXPECT_EQ(in.load(*key), CHUNK_OK);
    float v = 0;
    key->get_values(&v);
    EXPECT_EQ(key->get_time(), version <= 2 ? 20 : 0);
    EXPECT_EQ(v, version <= 2 ? 4.0f : 0.0f);
    DataObjectC::release(key);
  }
}

TEST(TcbKey, StoredChannelsBeyondItsOwnAreSkipped) {
  // A key of one channel reading four stored values keeps its layout and reads on correctly.
  Bytes body = {2, 4};
  for (float f : {7.0f, 8.0f, 9.0f, 10.0f}) append_value(body, f);
  append_value(body, int32_t(55));
  body.push_back(KEY_LINEAR);
  for (float f : {0.5f, 0.0f, 0.0f, 0.0f, 0.0f}) append_value(body, f);
  Bytes chunk;
  append_chunk(chunk, payload::ENCLOSING_ID, 1, body);
  TcbKeyC* key = TcbKeyC::create(1);
  PayloadReaderC in(chunk);
  ASSERT_EQ(in.load(*key), CHUNK_OK);
  EXPECT_EQ(key->get_channel_count(), 1);
  EXPECT_EQ(key->values()[0], 7.0f);
  // This is the check that the three surplus floats were stepped over. If only one of the four
  // were consumed, the time would be read from the bits of 8.0f and come out as 1090519040 instead
  // of 55.
  EXPECT_EQ(key->get_time(), 55);
  EXPECT_EQ(key->get_flags(), KEY_LINEAR);
  EXPECT_EQ(key->get_ease_in(), 0.5f);
  DataObjectC::release(key);
}

TEST(TcbKey, CopyTakesTheTangentsToo) {
  TcbKeyC* key = TcbKeyC::create(2);
  const float v[2] = {1, 2}, in[2] = {3, 4}, out[2] = {5, 6};
  key->set_values(v);
  key->set_in_tangent(in);
  key->set_out_tangent(out);
  key->set_tension(0.25f);
  // Cloning is the way to see tangents carried over, since a saved key does not contain them. The
  // original is released before the twin is read, so the twin must have storage of its own.
  auto* twin = static_cast<TcbKeyC*>(key->clone());
  DataObjectC::release(key);
  float got[2];
  twin->get_in_tangent(got);
  EXPECT_EQ(got[1], 4.0f);
  twin->get_out_tangent(got);
  EXPECT_EQ(got[0], 5.0f);
  EXPECT_EQ(twin->get_tension(), 0.25f);
  EXPECT_EQ(twin->get_channel_count(), 2);
  DataObjectC::release(twin);
}

TEST(FileRefKey, SavesTheFileAsItsIndexAndPatchesItOnLoading) {
  FileHandleC file;
  // The tag is what gets written as the file's index, so it has to be set before the key is saved.
  file.set_tag(3);
  FileRefKeyC* key = FileRefKeyC::create_key();
  key->set_time(40);
  key->set_time_offset(-5);
  key->set_time_scale(0.5f);
  key->set_file(&file);
  Bytes bytes = inner(payload::saved(*key));
  // The base key takes six bytes (version, time, flags), the time offset and scale eight more, and
  // the index the last four, from byte 14 to 17.
  ASSERT_EQ(bytes.size(), 18u);
  EXPECT_EQ(bytes[14], 3);  // the index
  EXPECT_EQ(bytes[5], KEY_FILE);

  FileRefKeyC* loaded = FileRefKeyC::create_key();
  PayloadReaderC in(payload::saved(*key));
  ASSERT_EQ(in.load(*loaded), CHUNK_OK);
  EXPECT_EQ(loaded->get_time(), 40);
  EXPECT_EQ(loaded->get_time_offset(), -5);
  EXPECT_EQ(loaded->get_time_scale(), 0.5f);
  EXPECT_EQ(loaded->get_file(), nullptr);  // until patched
  ASSERT_EQ(in.reader.get_patch_count(), 1u);
  EXPECT_EQ(in.reader.get_patch_index(0), 3);
  *in.reader.get_patch_slot(0) = &file;
  // The patch slot is the key's own file pointer, so writing through it is all that is needed to
  // complete the key.
  EXPECT_EQ(loaded->get_file(), &file);

  // Without a file: index -1, and no patch.
  key->set_file(nullptr);
  bytes = inner(payload::saved(*key));
  // The low byte of a 32-bit -1. On loading, that index leaves the file null and registers nothing
  // to patch.
  EXPECT_EQ(bytes[14], 0xFF);
  FileRefKeyC* none = FileRefKeyC::create_key();
  PayloadReaderC in2(payload::saved(*key));
  ASSERT_EQ(in2.load(*none), CHUNK_OK);
  EXPECT_EQ(in2.reader.get_patch_count(), 0u);
  EXPECT_EQ(none->get_file(), nullptr);
  for (auto* k : {key, loaded, none}) DataObjectC::release(k);
}

TEST(AnimKey, TheBaseSkipsTheCountedBlockOfVersionOne) {
  // Version 1 puts a counted block before the time: the count 2 here stands for two four-byte
  // values, hence the eight zeros. If they were not skipped, the time would be read as 0 rather
  // than 123.
  Bytes body = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  append_value(body, int32_t(123));
  body.push_back(0x0C);
  Bytes chunk;
  append_chunk(chunk, payload::ENCLOSING_ID, 1, body);
  AnimKeyC key;
  PayloadReaderC in(chunk);
  ASSERT_EQ(in.load(key), CHUNK_OK);
  EXPECT_EQ(key.get_time(), 123);
  EXPECT_EQ(key.get_flags(), 0x0Cu);
  // Saving always writes version 2, which has no such block, so the fifteen bytes read become six.
  EXPECT_EQ(inner(payload::saved(key)), (Bytes{2, 123, 0, 0, 0, 0x0C}));
}

// Evaluations of a float controller against values worked out by hand.
struct EvalCase {
  // Free text for failure messages only; it does not name the test.
  const char* what;
  std::vector<KeyRow> keys;
  // Plain integers rather than named constants, so that values outside the known types can be
  // tried as well.
  int32_t before, after;
  std::vector<std::pair<int32_t, float>> expected;  // time, value
};

class ControllerEvaluation : public testing::TestWithParam<EvalCase> {};

TEST_P(ControllerEvaluation, MatchesTheHandWorkedValues) {
  const EvalCase& c = GetParam();
  auto controller = make_controller(CONTROLLER_FLOAT, c.keys, c.before, c.after);
  // One pass is enough for these tables, as the end keys take their tangents from a neighbour
  // whose own tangents come from key values alone, or the keys are not smooth.
  controller->update_tangents();
  for (auto [time, value] : c.expected) {
    EXPECT_NEAR(value_at(*controller, time), value, 1e-4) << c.what << " at " << time;
  }
}

constexpr uint32_t S = KEY_SMOOTH, LIN = KEY_LINEAR;
const KeyRow k0{0, 0.0f}, k100{100, 10.0f};
const KeyRow l0{0, 0.0f, LIN}, l100{100, 10.0f, LIN};

// Three smooth keys (0, 0), (10, 10), (30, 40); the middle key's shape values vary. By hand:
// the middle key's tangents from Kochanek-Bartels, weighted 2/3 (in) and 4/3 (out), the end
// keys' from the middle one's; values at 5 and 20 from the Hermite basis at u = 0.5.
std::vector<KeyRow> three(float t, float c, float b) {
  // For TCB 0 the slopes 10 and 30 average 20, giving the middle key 13.333 in and 26.667 out. The
  // first key's out tangent is 1.5 * 10 - 13.333 / 2 = 8.333, so the value at 5 is 5 + (8.333 -
  // 13.333) / 8 = 4.375. With continuity 1 or -1 the spacing weights become 1: for 1 the in
  // tangent is 30, the first key's out tangent is 15 - 15 = 0, and the value is 5 - 30 / 8 = 1.25.
  return {{0, 0.0f}, {10, 10.0f, S, t, c, b}, {30, 40.0f}};
}

// A segment takes ease_out from its left key and ease_in from its right. At u = 0.25, ease out 1
// gives u squared, 0.0625, and ease in 1 gives 1 - 0.75 squared, 0.4375; a sum above 1 is scaled
// back to 1. Wrapping works on the distance from the first key: with keys at 50 and 150, time 20
// becomes 120 and answers 7. A time exactly a whole number of spans away lands on the last key
// when before the range, on the first when at or after its end.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerEvaluation,
    testing::Values(
        EvalCase{"two smooth keys: tangents 10, the curve a line", {k0, k100}, 1, 1,
                 {{25, 2.5f}, {50, 5.0f}, {0, 0.0f}, {100, 10.0f}}},
        EvalCase{"tension 1: zero tangents", {{0, 0, S, 1}, {100, 10, S, 1}}, 1, 1,
                 {{25, 1.5625f}, {50, 5.0f}}},
        EvalCase{"linear", {l0, l100}, 1, 1, {{25, 2.5f}, {75, 7.5f}}},
        EvalCase{"ease out 1", {{0, 0, LIN, 0, 0, 0, 0, 1}, l100}, 1, 1, {{25, 0.625f}}},
        EvalCase{"ease in 1", {l0, {100, 10, LIN, 0, 0, 0, 1, 0}}, 1, 1, {{25, 4.375f}}},
        EvalCase{"ease 0.5 each", {{0, 0, LIN, 0, 0, 0, 0, 0.5f}, {100, 10, LIN, 0, 0, 0, 0.5f}},
                 1, 1, {{25, 1.25f}, {50, 5.0f}, {75, 8.75f}}},
        EvalCase{"ease 1 each is normalised to 0.5 each",
                 {{0, 0, LIN, 0, 0, 0, 0, 1}, {100, 10, LIN, 0, 0, 0, 1}}, 1, 1, {{25, 1.25f}}},
        EvalCase{"a linear key into a step key is a line", {l0, {100, 10, KEY_STEP}}, 1, 1,
                 {{50, 5.0f}}},
        EvalCase{"a step key holds", {{0, 1, KEY_STEP}, {100, 10}}, 1, 1,
                 {{99, 1.0f}, {100, 10.0f}}},
        EvalCase{"TCB 0", three(0, 0, 0), 1, 1, {{5, 4.375f}, {20, 24.375f}}},
        EvalCase{"tension 1", three(1, 0, 0), 1, 1, {{5, 6.875f}, {20, 19.375f}}},
        EvalCase{"continuity 1", three(0, 1, 0), 1, 1, {{5, 1.25f}, {20, 21.25f}}},
        EvalCase{"continuity -1", three(0, -1, 0), 1, 1, {{5, 5.0f}, {20, 25.0f}}},
        EvalCase{"bias 1", three(0, 0, 1), 1, 1, {{5, 5.625f}, {20, 21.875f}}},
        EvalCase{"bias -1", three(0, 0, -1), 1, 1, {{5, 3.125f}, {20, 26.875f}}},
        EvalCase{"constant before and after", {l0, l100}, ORT_CONSTANT, ORT_CONSTANT,
                 {{-30, 0.0f}, {250, 10.0f}}},
        EvalCase{"types 0 and 7 behave as constant", {l0, l100}, 0, 7,
                 {{-30, 0.0f}, {250, 10.0f}}},
        EvalCase{"repeat before: -30 wraps to 70, -100 to 100 (the last key)", {l0, l100},
                 ORT_REPEAT, ORT_CONSTANT, {{-30, 7.0f}, {-100, 10.0f}, {-130, 7.0f}}},
        EvalCase{"repeat after: 250 wraps to 50, 100 to 0 (the first key)", {l0, l100},
                 ORT_CONSTANT, ORT_REPEAT, {{250, 5.0f}, {100, 0.0f}, {199, 9.9f}}},
        EvalCase{"loop evaluates as repeat", {l0, l100}, ORT_LOOP, ORT_LOOP,
                 {{-30, 7.0f}, {250, 5.0f}}},
        EvalCase{"keys away from 0 wrap by their span", {{50, 0, LIN}, {150, 10, LIN}},
                 ORT_REPEAT, ORT_REPEAT, {{20, 7.0f}, {175, 2.5f}, {-50, 10.0f}}}),
    [](const testing::TestParamInfo<EvalCase>& info) {
      // Test names may hold only letters, digits and underscores, so the index is used instead of
      // the descriptive text.
      return "case" + std::to_string(info.index);
    });

TEST(AnimController, IntegerStepsTruncateAndEmptyOrLoneKeysAnswer) {
  auto ints = make_controller(CONTROLLER_INT, {{0, 1.0f, KEY_STEP}, {10, 5.0f}});
  int32_t v = 0;
  // The step key at 0 holds its 1 up to tick 9, even though the key that follows is smooth.
  ints->eval_int(&v, 9);
  EXPECT_EQ(v, 1);
  ints->eval_int(&v, 10);
  EXPECT_EQ(v, 5);
  // Integer keys are step keys.
  EXPECT_EQ(ints->add_key(20)->get_flags(), KEY_STEP);
  auto negative = make_controller(CONTROLLER_INT, {{0, -2.75f}});
  negative->eval_int(&v, 3);
  // Rounding down would give -3.
  EXPECT_EQ(v, -2);  // toward zero

  AnimControllerC colors;
  colors.set_type(CONTROLLER_COLOR);
  // Filled with nines so that an empty controller is seen to write zeros to all four colour
  // channels, not to leave them alone.
  float four[4] = {9, 9, 9, 9};
  colors.evaluate(four, 0);
  EXPECT_EQ(std::vector<float>(four, four + 4), std::vector<float>(4, 0.0f));
  // A lone key spans no time, so there is no period to repeat by and its value answers on both
  // sides.
  auto one = make_controller(CONTROLLER_FLOAT, {{50, 3.0f}}, ORT_REPEAT, ORT_REPEAT);
  EXPECT_EQ(value_at(*one, -1000), 3.0f);
  EXPECT_EQ(value_at(*one, 1000), 3.0f);
}

TEST(AnimController, SetTypeSetsTheChannelCount) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0}, {1, 1}, {2, 1}, {3, 2},
                                                          {4, 3}, {5, 4}, {6, 0}};
  for (auto [type, channels] : cases) {
    auto c = std::make_unique<AnimControllerC>();
    // Starting from two channels tells a type that sets the count to 0 from one that leaves it
    // untouched.
    c->set_type(3);
    c->set_type(type);
    EXPECT_EQ(c->get_channel_count(), channels) << type;
  }
  auto c = std::make_unique<AnimControllerC>();
  c->set_type(4);
  // An unknown type is stored as given but leaves the channel count of the type before it, here 3.
  c->set_type(9);
  EXPECT_EQ(c->get_type(), 9);
  EXPECT_EQ(c->get_channel_count(), 3);
}

TEST(AnimController, AddKeyKeepsTheCurveAndKeysStaySorted) {
  auto c = make_controller(CONTROLLER_FLOAT, {k0, k100});
  // Makes the curve the straight line from 0 to 10 first, so the key inserted at 50 should pick up
  // the value 5.
  c->update_tangents();
  payload::RecordingUndoC undo;
  // Attached only now, so that building the first two keys is not recorded.
  c->set_undo(&undo);
  AnimKeyC* added = c->add_key(50);
  EXPECT_EQ(added->get_flags(), KEY_SMOOTH);
  EXPECT_NEAR(static_cast<TcbKeyC*>(added)->values()[0], 5.0f, 1e-5);
  ASSERT_EQ(c->get_key_count(), 3);
  EXPECT_EQ(c->get_key(1), added);
  EXPECT_EQ(c->get_key(3), nullptr);
  EXPECT_EQ(c->get_key_at(50), added);
  // The lookup wants the exact time; it does not fall back to the nearest key.
  EXPECT_EQ(c->get_key_at(49), nullptr);
  EXPECT_EQ(undo.snapshots.size(), 3u);  // each key, before its tangents change
  ASSERT_EQ(undo.changes.size(), 1u);
  EXPECT_EQ(undo.changes[0].object, added);
  EXPECT_EQ(undo.changes[0].operation, UndoC::ADDED);

  c->remove_key(1);
  EXPECT_EQ(c->get_key_count(), 2);
  ASSERT_EQ(undo.changes.size(), 2u);
  EXPECT_EQ(undo.changes[1].operation, UndoC::REMOVED);
  // The recorder is declared after the controller and so is destroyed first; detaching it avoids
  // leaving the controller with a dangling pointer.
  c->set_undo(nullptr);
  DataObjectC::release(added);  // the caller took it back
}

TEST(AnimController, OnePassOfTangentsReadsThePreviousPass) {
  // A linear key between two smooth ones: its out tangent is computed from the last key's
  // in tangent before that is computed, and the first key's from the middle key's in
  // tangent. Pinned: one pass after loading (from zero tangents), then a second pass.
  auto source = make_controller(CONTROLLER_FLOAT, {{0, 0.0f}, {10, 10.0f, LIN}, {30, 40.0f}});
  // A fresh controller is loaded because saved keys carry no tangents, which gives the zero start
  // the figures below rely on.
  auto c = std::make_unique<AnimControllerC>();
  c->set_type(CONTROLLER_FLOAT);
  PayloadReaderC in(payload::saved(*source));
  ASSERT_EQ(in.load(*c), CHUNK_OK);
  auto tangents = [&] {
    auto key = [&](int i) { return static_cast<TcbKeyC*>(c->get_key(i)); };
    return std::vector<float>{key(0)->out_tangent()[0], key(1)->in_tangent()[0],
                              key(1)->out_tangent()[0], key(2)->in_tangent()[0]};
  };
  // Each one is 1.5 times the rise less half the tangent at the other end of the segment, worked
  // from first key to last. So 15 - 0 = 15, then 15 - 15 / 2 = 7.5, then 45 - 0 = 45, then 45 - 45
  // / 2 = 22.5.
  EXPECT_EQ(tangents(), (std::vector<float>{15.0f, 7.5f, 45.0f, 22.5f}));
  EXPECT_NEAR(value_at(*c, 5), 5.9375f, 1e-5);
  // The segment starts at the linear key but is still curved, because its other end is smooth: 25
  // + (45 - 22.5) / 8 = 27.8125.
  EXPECT_NEAR(value_at(*c, 20), 27.8125f, 1e-5);
  c->update_tangents();
  // The second pass starts from the first one's results, 15 - 7.5 / 2 = 11.25 and so on, so the
  // number of passes is part of the outcome.
  EXPECT_EQ(tangents(), (std::vector<float>{11.25f, 9.375f, 33.75f, 28.125f}));
}

TEST(AnimController, LoopTangentsAreContinuousAcrossTheSeam) {
  // Keys 10 ticks apart over a span of 30: the first key's neighbours are key 2 (shifted back
  // by the span) and key 1, evenly spaced, so its spacing weights are 1 and its tangents
  // match the last key's.
  auto c = make_controller(CONTROLLER_FLOAT, {{0, 0}, {10, 10}, {20, 30}, {30, 0}},
                                      ORT_LOOP, ORT_LOOP);
  c->update_tangents();
  auto* first = static_cast<TcbKeyC*>(c->get_key(0));
  auto* last = static_cast<TcbKeyC*>(c->get_key(3));
  // Across the seam the rise into the first key is 0 - 30 = -30 and the rise out of it is 10 - 0 =
  // 10, which average -10.
  EXPECT_FLOAT_EQ(first->in_tangent()[0], -10.0f);
  EXPECT_FLOAT_EQ(first->out_tangent()[0], -10.0f);
  EXPECT_FLOAT_EQ(last->in_tangent()[0], -10.0f);
  EXPECT_FLOAT_EQ(last->out_tangent()[0], -10.0f);
}

TEST(AnimController, KeysAtOneTimeNeitherDivideByZeroNorGiveNaN) {
  // With all the keys at 50, both the span used for wrapping and the spacing used for tangent
  // weights are zero. Loop also brings in the neighbours across the seam.
  auto c = make_controller(CONTROLLER_FLOAT, {{50, 1.0f}, {50, 2.0f}, {50, 3.0f}},
                                      ORT_LOOP, ORT_REPEAT);
  c->update_tangents();
  for (int i = 0; i < 3; ++i) {
    auto* key = static_cast<TcbKeyC*>(c->get_key(i));
    EXPECT_TRUE(std::isfinite(key->in_tangent()[0]) && std::isfinite(key->out_tangent()[0]));
  }
  EXPECT_EQ(value_at(*c, 0), 1.0f);  // no period to wrap by: the end keys answer
  EXPECT_EQ(value_at(*c, 100), 3.0f);
  // At the shared time itself the first of the keys answers.
  EXPECT_EQ(value_at(*c, 50), 1.0f);
}

TEST(AnimController, FileKeysSwitchFilesAndScaleTheirTime) {
  FileHandleC a, b;
  auto c = std::make_unique<AnimControllerC>();
  c->set_type(CONTROLLER_FILE);
  // Both outputs start with leftovers, so the checks prove that a controller without keys resets
  // them.
  FileHandleC* file = &b;
  int32_t file_time = 7;
  c->get_file_value(&file, &file_time, 10);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(file_time, 0);

  auto* first = static_cast<FileRefKeyC*>(c->add_key(0));
  EXPECT_EQ(first->get_flags(), KEY_FILE);
  first->set_file(&a);
  auto* second = static_cast<FileRefKeyC*>(c->add_key(100));
  EXPECT_EQ(second->get_file(), &a);  // the file in effect carries on
  second->set_file(&b);
  second->set_time_offset(10);
  second->set_time_scale(0.5f);
  // File time is the time since the key plus its offset, times its scale, truncated: 151 gives (51
  // + 10) * 0.5 = 30.5, so 30. Times before the first key use that key and may go negative. The
  // last row steps back to 80, so answers must not depend on times only moving forward.
  struct {
    int32_t time;
    FileHandleC* file;
    int32_t file_time;
  } const cases[] = {{-20, &a, -20}, {50, &a, 50}, {99, &a, 99}, {100, &b, 5}, {150, &b, 30},
                     {151, &b, 30}, {80, &a, 80}};
  for (const auto& e : cases) {
    c->get_file_value(&file, &file_time, e.time);
    EXPECT_EQ(file, e.file) << e.time;
    EXPECT_EQ(file_time, e.file_time) << e.time;
  }
  auto* third = static_cast<FileRefKeyC*>(c->add_key(120));
  EXPECT_EQ(third->get_file(), &b);
  EXPECT_EQ(third->get_time_scale(), 0.5f);
  // A new key inherits the file and the scale in effect, but not the offset.
  EXPECT_EQ(third->get_time_offset(), 0);
  // Removed so that the span is 100 again; with a last key at 120, time 250 would wrap to 10
  // instead of 50. Removal hands the key back, so it is released here.
  c->remove_key(2);
  DataObjectC::release(third);

  c->set_ort_after(ORT_REPEAT);  // 250 wraps to 50
  c->get_file_value(&file, &file_time, 250);
  EXPECT_EQ(file, &a);
  EXPECT_EQ(file_time, 50);
}

TEST(AnimController, SaveLoadSaveGivesTheSameBytes) {
  auto source = make_controller(
      CONTROLLER_VEC3, {{0, 1.0f, S, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {30, 2.0f, LIN}, {90, 3.0f}},
      ORT_LOOP, ORT_REPEAT);
  const Bytes bytes = payload::saved(*source);
  AnimControllerC loaded;
  PayloadReaderC in(bytes);
  ASSERT_EQ(in.load(loaded), CHUNK_OK);
  EXPECT_EQ(loaded.get_channel_count(), 3);
  EXPECT_EQ(loaded.get_ort_before(), ORT_LOOP);
  EXPECT_EQ(payload::saved(loaded), bytes);

  FileHandleC file;
  file.set_tag(1);
  AnimControllerC files;
  files.set_type(CONTROLLER_FILE);
  static_cast<FileRefKeyC*>(files.add_key(5))->set_file(&file);
  // This key inherits the file, which is why two patches are expected below although set_file is
  // called once.
  files.add_key(9);
  const Bytes file_bytes = payload::saved(files);
  AnimControllerC loaded_files;
  PayloadReaderC in_files(file_bytes);
  ASSERT_EQ(in_files.load(loaded_files), CHUNK_OK);
  ASSERT_EQ(in_files.reader.get_patch_count(), 2u);
  // The slots have to be filled before saving again, since a key with no file would write index -1
  // and the bytes would differ.
  for (uint32_t i = 0; i < 2; ++i) *in_files.reader.get_patch_slot(i) = &file;
  EXPECT_EQ(payload::saved(loaded_files), file_bytes);

  // A clone saves the same, and owns keys of its own.
  auto* twin = static_cast<AnimControllerC*>(source->clone());
  EXPECT_NE(twin->get_key(0), source->get_key(0));
  EXPECT_EQ(payload::saved(*twin), bytes);
  DataObjectC::release(twin);
}

TEST(AnimController, AStoredChannelCountBeyondTheTypeIsNotTrusted) {
  // Type float with a stored count of 4 and a key of 4 values: the controller keeps one
  // channel, so evaluating into one float writes one float.
  Bytes body;
  // The four bytes are channel count, type, and the behaviour before and after the keys.
  append_chunk(body, 0x1000, 1, {4, CONTROLLER_FLOAT, ORT_CONSTANT, ORT_CONSTANT});
  for (int32_t time : {0, 10}) {
    Bytes key = {2, 4};
    // Only the first value follows the time; the 100s would show up in the result if another
    // channel were read. Halfway between 0 and 10 the answer is 5.
    for (float f : {float(time), 100.0f, 100.0f, 100.0f}) append_value(key, f);
    append_value(key, time);
    key.push_back(KEY_LINEAR);
    for (int i = 0; i < 5; ++i) append_value(key, 0.0f);
    append_chunk(body, 0x2000, 1, key);
  }
  Bytes chunk;
  append_chunk(chunk, payload::ENCLOSING_ID, 1, body);
  auto c = std::make_unique<AnimControllerC>();
  PayloadReaderC in(chunk);
  ASSERT_EQ(in.load(*c), CHUNK_OK);
  EXPECT_EQ(c->get_channel_count(), 1);
  ASSERT_EQ(c->get_key_count(), 2);
  float single = 0;
  c->evaluate(&single, 5);
  EXPECT_EQ(single, 5.0f);

  // A type of its own: the stored count, but never beyond four.
  Bytes odd;
  // Type 9 implies no count of its own, so the stored 200 is used and cut down to the limit.
  append_chunk(odd, 0x1000, 1, {200, 9, 1, 1});
  Bytes odd_chunk;
  append_chunk(odd_chunk, payload::ENCLOSING_ID, 1, odd);
  AnimControllerC d;
  PayloadReaderC in_odd(odd_chunk);
  ASSERT_EQ(in_odd.load(d), CHUNK_OK);
  EXPECT_EQ(d.get_channel_count(), KEY_MAX_CHANNELS);
}

TEST(AnimController, FileKeysAmongTcbKeysGiveNoValues) {
  // A document may put file keys into a numeric controller: they are kept, not read as TCB.
  auto source = std::make_unique<AnimControllerC>();
  source->set_type(CONTROLLER_FILE);
  source->add_key(0);
  source->add_key(10);
  Bytes body;
  append_chunk(body, 0x1000, 1, {1, CONTROLLER_FLOAT, 1, 1});
  Bytes keys = payload::saved(*source);
  // Skips the enclosing chunk's 12-byte header and the whole first chunk, 12 bytes of header and 4
  // of payload, whose replacement above declares the type as float.
  body.insert(body.end(), keys.begin() + 12 + 16, keys.end());  // the key chunks only
  Bytes chunk;
  append_chunk(chunk, payload::ENCLOSING_ID, 1, body);
  auto c = std::make_unique<AnimControllerC>();
  PayloadReaderC in(chunk);
  ASSERT_EQ(in.load(*c), CHUNK_OK);
  ASSERT_EQ(c->get_key_count(), 2);
  // The result is a written zero, not the -999 that value_at starts from, both between keys and
  // exactly on one.
  EXPECT_EQ(value_at(*c, 5), 0.0f);
  EXPECT_EQ(value_at(*c, 0), 0.0f);
}

TEST(AnimController, TruncationSaturates) {
  EXPECT_EQ(truncate_to_int(2.9f), 2);
  EXPECT_EQ(truncate_to_int(-2.9f), -2);
  // Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs
  // need answers chosen before any cast.
  EXPECT_EQ(truncate_to_int(NAN), 0);
  EXPECT_EQ(truncate_to_int(1e20f), INT32_MAX);
  EXPECT_EQ(truncate_to_int(-1e20f), INT32_MIN);
}

}  // namespace
