// Parameters: factories and clamping, labels, animated values, notifications up to the
// effect, undo brackets, text and file parameters, and saving and loading every type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/importable.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "tests/sdk/payload.hpp"

namespace {

using payload::Bytes;
using payload::PayloadReaderC;

// The effect end of a notification: records what its groups pass on and answers with a
// value of its own.
struct FakeEffectC {
  // The defaulted comparison lets a test check the whole list of calls at once, which also catches
  // an extra or a missing notification.
  struct CallC {
    int32_t user_data, a, b;
    bool operator==(const CallC&) const = default;
  };
  int32_t update_notify(int32_t user_data, int32_t a, int32_t b) {
    calls.push_back({user_data, a, b});
    // A value nothing else here produces, so a set_value that returns 77 must have passed the
    // effect's answer back through the group.
    return 77;
  }
  std::vector<CallC> calls;
};

// A group without parameters that adds its user data to a notification and forwards it to the
// effect. Without an effect it answers 0.
class FakeGroupC : public ParamGroupC {
 public:
  FakeGroupC(FakeEffectC* effect, int32_t user_data) : effect_(effect), user_data_(user_data) {}
  DataObjectC* create() const override { return new FakeGroupC(nullptr, 0); }
  EditObjectC* create_linked(EditObjectC*) const override { return new FakeGroupC(nullptr, 0); }
  void copy(const EditObjectC*) override {}
  void restore(const EditObjectC*) override {}
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  int32_t notify_parent(int32_t param_id, int32_t time) override {
    return effect_ ? effect_->update_notify(user_data_, param_id, time) : 0;
  }
  int32_t get_param_count() const override { return 0; }
  ParameterC* get_param(int32_t) const override { return nullptr; }

 private:
  FakeEffectC* effect_;
  int32_t user_data_;
};

// An importable with a fixed class, kind and duration. It ignores the time base, which is why the
// tests can pass null for it.
class FakeImportableC : public payload::StubImportableC {
 public:
  FakeImportableC(ClassUidC uid, ClassKindC kind, int32_t duration = -1)
      : uid_(uid), kind_(kind), duration_(duration) {}
  // The duration is not handed on, so a created object falls back to the default of -1.
  DataObjectC* create() const override { return new FakeImportableC(uid_, kind_); }
  EditObjectC* create_linked(EditObjectC*) const override { return nullptr; }
  void copy(const EditObjectC*) override {}
  void restore(const EditObjectC*) override {}
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  const char* get_file_name() const override { return "clip.png"; }
  ClassKindC get_class_kind() const override { return kind_; }
  ClassUidC get_class_uid() const override { return uid_; }
  int32_t get_duration(TimeBaseC*) override { return duration_; }
  float get_start_frame(TimeBaseC*) override { return 2.0f; }
  float get_end_frame(TimeBaseC*) override { return 9.0f; }

 private:
  ClassUidC uid_;
  ClassKindC kind_;
  int32_t duration_;
};

template <class P>
using Owned = std::unique_ptr<P>;

// The two differ only in the second word, so the filter tests also depend on that word being
// compared.
const ClassUidC PNG_UID(0x100, 1), JPEG_UID(0x100, 2);

TEST(Parameter, FactoriesStoreTheirFieldsAndClampOnlyWithARange) {
  FakeGroupC group(nullptr, 0);
  // Equal bounds, here 0 and 0, mean that there is no range: the value 5 is kept and PARAM_CLAMP
  // stays off. Being animatable is what gives the parameter its controller.
  Owned<IntParameterC> open(IntParameterC::create(&group, "Count", 5, 3, 9, true, 0, 0, 2));
  EXPECT_EQ(open->get_flags(), PARAM_CONSTRUCTED | PARAM_ANIMATABLE);
  int32_t v = 0;
  open->get_value(0, &v);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(open->get_id(), 3);
  EXPECT_EQ(open->get_style(), 9);
  EXPECT_EQ(open->get_parent(), &group);
  EXPECT_STREQ(open->get_name(), "Count");
  EXPECT_EQ(open->get_rate(), 60);
  ASSERT_NE(open->get_controller(), nullptr);
  EXPECT_EQ(open->get_controller()->get_type(), CONTROLLER_INT);

  // The bounds differ, so the factory sets PARAM_CLAMP and brings the initial 20 down to 10.
  Owned<FloatParameterC> ranged(FloatParameterC::create(nullptr, "Size", 20, 1, 0, false, 0, 10, 0.5f));
  EXPECT_EQ(ranged->get_flags(), PARAM_CONSTRUCTED | PARAM_CLAMP);
  float f = 0;
  ranged->get_value(0, &f);
  EXPECT_EQ(f, 10.0f);

  // The colour factory keeps its colour as given.
  Owned<ColorParameterC> color(ColorParameterC::create(nullptr, "Tint", {2, -1, 0.5f, 1}, 1, 0, true));
  RgbaC c;
  color->get_value(0, &c);
  EXPECT_EQ(c.r, 2.0f);
  EXPECT_EQ(color->get_controller()->get_channel_count(), 4);
}

TEST(Parameter, SetMinMaxSwitchesTheClampBitAndClampsOnTheNextValue) {
  Owned<IntParameterC> p(IntParameterC::create(nullptr, "n", 20, 1, 0, true, 0, 0, 1));
  // Equal bounds switch clamping off whatever their value is, not only when both are 0.
  p->set_min_max(1, 1);
  EXPECT_FALSE(p->get_flags() & PARAM_CLAMP);
  p->set_min_max(0, 10);
  EXPECT_TRUE(p->get_flags() & PARAM_CLAMP);
  int32_t v = 0;
  p->get_value(0, &v);
  EXPECT_EQ(v, 20);  // not re-clamped
  const int32_t seven = 7;
  // Changing the range leaves the static value as it is. Only the set_value that follows applies
  // it, turning 7 into 5.
  p->set_min_max(0, 5);
  p->set_value(0, &seven);
  p->get_value(0, &v);
  EXPECT_EQ(v, 5);

  // x has the equal bounds 0 and 0 and y runs from 0 to 1. One differing component is enough to
  // set the bit for the whole vector.
  Owned<Vec2ParameterC> vec(Vec2ParameterC::create(nullptr, "v", {}, 1, 0, true, {0, 0}, {0, 1}, 0.1f));
  EXPECT_TRUE(vec->get_flags() & PARAM_CLAMP);  // one component differs
  vec->set_min_max({2, 3}, {2, 3});
  EXPECT_FALSE(vec->get_flags() & PARAM_CLAMP);
}

TEST(Parameter, ClampingBringsEachComponentIntoRangeAndNaNToMin) {
  Owned<Vec3ParameterC> p(Vec3ParameterC::create(nullptr, "p", {}, 1, 0, true, {-1, 0, 0},
                                                 {1, 1, 5}, 0.1f));
  // x is raised from -7 to -1 and y is within its range. NaN compares false with both bounds, so
  // simple less and greater tests would let it through; the clamp has to turn it into the minimum,
  // 0.
  const Vec3C wild(-7, 0.5f, NAN);
  p->set_value(0, &wild);
  Vec3C v;
  p->get_value(0, &v);
  EXPECT_EQ(v.x, -1.0f);
  EXPECT_EQ(v.y, 0.5f);
  EXPECT_EQ(v.z, 0.0f);

  Owned<ColorParameterC> color(ColorParameterC::create(nullptr, "c", {}, 1, 0, true));
  // A colour is clamped to 0..1 on setting although its factory takes no range, so (2, -1, 0.5, 1)
  // becomes (1, 0, 0.5, 1).
  const RgbaC bright(2, -1, 0.5f, 1);
  color->set_value(0, &bright);
  RgbaC c;
  color->get_value(0, &c);
  EXPECT_EQ(std::vector<float>({c.r, c.g, c.b, c.a}), std::vector<float>({1, 0, 0.5f, 1}));
}

TEST(Parameter, RatesIncrementsAndRanges) {
  Owned<IntParameterC> i(IntParameterC::create(nullptr, "i", 0, 1, 0, true, -4, 4, 1));
  // The setter raises a rate of 0 to 1. Loading does not, as LoadingTakesTheStoredFieldsAsTheyAre
  // shows.
  i->set_rate(0);
  EXPECT_EQ(i->get_rate(), 1);
  // An int parameter drops the fraction of its increment, so 2.7 becomes 2.
  i->set_increment(2.7f);
  EXPECT_EQ(i->get_increment(), 2.0f);
  // Four floats each, because a colour writes four components. An int parameter fills only the
  // first.
  float min[4] = {}, max[4] = {};
  EXPECT_TRUE(i->get_min_max(min, max));
  EXPECT_EQ(min[0], -4.0f);
  EXPECT_EQ(max[0], 4.0f);

  Owned<Vec3ParameterC> v(Vec3ParameterC::create(nullptr, "v", {}, 1, 0, true, {1, 2, 3}, {1, 2, 3}, 0.25f));
  // The result tells whether there is a real range. The bounds are written even when it is false.
  EXPECT_FALSE(v->get_min_max(min, max));
  EXPECT_EQ(std::vector<float>(min, min + 3), std::vector<float>({1, 2, 3}));
  EXPECT_EQ(v->get_increment(), 0.25f);

  Owned<ColorParameterC> c(ColorParameterC::create(nullptr, "c", {}, 1, 0, true));
  // A colour ignores the requested increment and keeps its fixed step of 1/256.
  c->set_increment(5);
  EXPECT_EQ(c->get_increment(), 0.00390625f);
  EXPECT_TRUE(c->get_min_max(min, max));
  EXPECT_EQ(std::vector<float>(max, max + 4), std::vector<float>(4, 1.0f));

  Owned<TextParameterC> t(TextParameterC::create(nullptr, "t", "x", 1, 0));
  // A marker value: a text parameter has no range and must leave the caller's array untouched.
  min[0] = 9;
  EXPECT_FALSE(t->get_min_max(min, max));
  EXPECT_EQ(min[0], 9.0f);
  EXPECT_EQ(t->get_increment(), 1.0f);
  EXPECT_EQ(t->get_controller(), nullptr);
}

TEST(IntParameter, LabelsStaySortedWithOnePerValue) {
  Owned<IntParameterC> p(IntParameterC::create(nullptr, "mode", 0, 1, 0, false, 0, 3, 1));
  p->add_label(3, "three");
  p->add_label(1, "one");
  p->add_label(2, "two");
  // A second label for the value 2 replaces the text of the first, so four calls leave three
  // labels, in order of value and not of insertion.
  p->add_label(2, "TWO");
  ASSERT_EQ(p->get_label_count(), 3);
  EXPECT_EQ(p->get_label_value(0), 1);
  EXPECT_EQ(p->get_label_value(2), 3);
  EXPECT_STREQ(p->get_label_text(1), "TWO");
  p->remove_label(1);
  // No label matches 42, and the call changes nothing. An index past the end likewise gives an
  // empty text and not null.
  p->remove_label(42);
  EXPECT_EQ(p->get_label_count(), 2);
  EXPECT_STREQ(p->get_label_text(5), "");
  p->clear_labels();
  EXPECT_EQ(p->get_label_count(), 0);
}

TEST(Parameter, AnimatedValuesAreWrittenIntoKeysAndReadBackClamped) {
  Owned<FloatParameterC> p(FloatParameterC::create(nullptr, "f", 0, 1, 0, true, -10, 10, 0.1f));
  // From here on set_value writes keys into the controller instead of the static value.
  p->add_flags(PARAM_ANIMATED);
  float v = 0;
  const float four = 4.0f;
  p->set_value(0, &four);  // the first key: without keys the static value answers
  p->get_value(60, &v);
  EXPECT_EQ(v, 4.0f);
  const float high = 99.0f;
  p->set_value(100, &high);  // clamped to 10 in the key too
  ASSERT_EQ(p->get_controller()->get_key_count(), 2);
  EXPECT_EQ(static_cast<TcbKeyC*>(p->get_controller()->get_key(1))->values()[0], 10.0f);
  p->get_value(50, &v);
  // Halfway between the key of 4 at time 0 and the key of 10 at time 100: 4 + 6 * 0.5 = 7.
  EXPECT_FLOAT_EQ(v, 7.0f);
  // The key still holds 10 after the range shrinks; only the value handed out is limited to 6.
  p->set_min_max(0, 6);  // evaluated values are clamped on reading
  p->get_value(100, &v);
  EXPECT_EQ(v, 6.0f);
  // The same time again changes the key there.
  const float two = 2.0f;
  p->set_value(100, &two);
  EXPECT_EQ(p->get_controller()->get_key_count(), 2);
  p->get_value(100, &v);
  EXPECT_EQ(v, 2.0f);

  Owned<IntParameterC> i(IntParameterC::create(nullptr, "i", 0, 1, 0, true, 0, 5, 1));
  i->add_flags(PARAM_ANIMATED);
  const int32_t seven = 7, one = 1;
  i->set_value(0, &one);
  i->set_value(10, &seven);
  // The key stores the int as a float, after clamping 7 to the maximum of 5.
  EXPECT_EQ(static_cast<TcbKeyC*>(i->get_controller()->get_key(1))->values()[0], 5.0f);
  int32_t n = 0;
  i->get_value(9, &n);
  EXPECT_EQ(n, 1);  // integer keys step

  Owned<ColorParameterC> c(ColorParameterC::create(nullptr, "c", {}, 1, 0, true));
  c->add_flags(PARAM_ANIMATED);
  // The blue of 3 is clamped to 1 in the key, so halfway it reads 0.5. Unclamped it would be 1.5.
  const RgbaC red(1, 0, 0, 1), blue(0, 0, 3, 0);
  c->set_value(0, &red);
  c->set_value(100, &blue);
  RgbaC got;
  c->get_value(50, &got);
  EXPECT_FLOAT_EQ(got.r, 0.5f);
  EXPECT_FLOAT_EQ(got.b, 0.5f);
  EXPECT_FLOAT_EQ(got.a, 0.5f);
}

TEST(Parameter, EveryChangeReachesTheEffectThroughTheGroup) {
  // The effect, the group and the file are declared before the parameters that point at them, so
  // they outlive them.
  FakeEffectC effect;
  FakeGroupC group(&effect, 12);
  FakeImportableC image(PNG_UID, CLASS_KIND_IMAGE);
  FileHandleC file;
  // The static value of a file parameter refuses a file without an importable, even with an empty
  // filter.
  file.set_importable(&image);
  std::vector<Owned<ParameterC>> params;
  params.emplace_back(IntParameterC::create(&group, "i", 0, 1, 0, true, 0, 0, 1));
  params.emplace_back(FloatParameterC::create(&group, "f", 0, 2, 0, true, 0, 0, 1));
  params.emplace_back(Vec2ParameterC::create(&group, "v2", {}, 3, 0, true, {}, {}, 1));
  params.emplace_back(Vec3ParameterC::create(&group, "v3", {}, 4, 0, true, {}, {}, 1));
  params.emplace_back(ColorParameterC::create(&group, "c", {}, 5, 0, true));
  params.emplace_back(TextParameterC::create(&group, "t", "", 6, 0));
  params.emplace_back(FileParameterC::create(&group, "file", CLASS_KIND_NULL, CLASS_UID_NULL, 7, 0, true));
  // The static pass has to come first, because the animated pass sets PARAM_ANIMATED and nothing
  // clears it again.
  for (bool animated : {false, true}) {
    for (auto& p : params) {
      SCOPED_TRACE(p->get_name());
      if (animated) p->add_flags(PARAM_ANIMATED);
      effect.calls.clear();
      // Different times for the two passes, so the reported time is seen to be the one passed in.
      // The key left at 40 is also what notify_file finds further down.
      const int32_t time = animated ? 40 : 30;
      int32_t answer = 0;
      // set_value takes a different type in each class, so the object is cast by its type before
      // the call.
      switch (p->get_type()) {
        case PARAM_INT: {
          const int32_t v = 1;
          answer = static_cast<IntParameterC*>(p.get())->set_value(time, &v);
          break;
        }
        case PARAM_FLOAT: {
          const float v = 1;
          answer = static_cast<FloatParameterC*>(p.get())->set_value(time, &v);
          break;
        }
        case PARAM_VEC2: {
          const Vec2C v(1, 1);
          answer = static_cast<Vec2ParameterC*>(p.get())->set_value(time, &v);
          break;
        }
        case PARAM_VEC3: {
          const Vec3C v(1, 1, 1);
          answer = static_cast<Vec3ParameterC*>(p.get())->set_value(time, &v);
          break;
        }
        case PARAM_COLOR: {
          const RgbaC v(1, 1, 1, 1);
          answer = static_cast<ColorParameterC*>(p.get())->set_value(time, &v);
          break;
        }
        case PARAM_TEXT:
          answer = static_cast<TextParameterC*>(p.get())->set_value(time, "hello");
          break;
        case PARAM_FILE:
          answer = static_cast<FileParameterC*>(p.get())->set_value(time, &file);
          break;
      }
      EXPECT_EQ(answer, 77);
      // Exactly one call is expected, carrying the group's user data 12, the parameter's id and
      // the time of the change.
      EXPECT_EQ(effect.calls, (std::vector<FakeEffectC::CallC>{{12, p->get_id(), time}}));
      // Text parameters have no controller. For the others a single key shows that the earlier
      // static pass added none.
      if (animated && p->get_controller()) {
        EXPECT_EQ(p->get_controller()->get_key_count(), 1);
      }
    }
  }
  // Relies on the file parameter having been added last.
  auto* file_param = static_cast<FileParameterC*>(params.back().get());
  effect.calls.clear();
  // Offset and scale changes report the time they were called with, 50 and 60, and not the time 40
  // of the key they act on. A null file gives 0 and adds no call, so three entries remain.
  EXPECT_EQ(file_param->set_time_offset(50, 3), 77);
  EXPECT_EQ(file_param->set_time_scale(60, 2.0f), 77);
  EXPECT_EQ(file_param->notify_file(&file), 77);  // the first key showing it, at 40
  EXPECT_EQ(file_param->notify_file(nullptr), 0);
  EXPECT_EQ(effect.calls, (std::vector<FakeEffectC::CallC>{{12, 7, 50}, {12, 7, 60}, {12, 7, 40}}));

  // No group: nothing to tell, 0.
  Owned<TextParameterC> alone(TextParameterC::create(nullptr, "t", "", 1, 0));
  EXPECT_EQ(alone->set_value(0, "x"), 0);
}

TEST(Parameter, AnimatedEditsAreBracketedWithTheUndoRecorder) {
  payload::RecordingUndoC undo, earlier;
  Owned<FloatParameterC> p(FloatParameterC::create(nullptr, "f", 0, 1, 0, true, 0, 0, 1));
  p->add_flags(PARAM_ANIMATED);
  // The controller already has a recorder of its own. The edit must borrow its place for the
  // parameter's recorder and put it back afterwards.
  p->get_controller()->set_undo(&earlier);
  p->set_undo(&undo);
  const float v = 3;
  p->set_value(10, &v);
  ASSERT_EQ(undo.changes.size(), 1u);
  // The addition is recorded with the key itself as its object, so undo can tell which key to take
  // out again.
  EXPECT_EQ(undo.changes[0].operation, UndoC::ADDED);
  AnimKeyC* key = p->get_controller()->get_key(0);
  EXPECT_EQ(undo.changes[0].object, key);
  // Snapshots of the controller, then of the new key.
  ASSERT_EQ(undo.snapshots.size(), 2u);
  EXPECT_EQ(undo.snapshots[0]->get_original(), p->get_controller());
  EXPECT_EQ(undo.snapshots[1]->get_original(), key);
  // The earlier recorder is back in the controller, the new key is left with none, and nothing of
  // this edit reached the earlier one.
  EXPECT_EQ(p->get_controller()->get_undo(), &earlier);
  EXPECT_EQ(key->get_undo(), nullptr);
  EXPECT_TRUE(earlier.snapshots.empty());
}

TEST(Parameter, CopiesKeepTheirOwnGroupAndControllerSnapshotsShare) {
  FakeEffectC effect;
  FakeGroupC source_group(&effect, 1), copy_group(&effect, 2);
  Owned<FloatParameterC> p(FloatParameterC::create(&source_group, "f", 1, 4, 0, true, 0, 9, 1));
  p->add_flags(PARAM_ANIMATED);
  const float v = 3;
  p->set_value(10, &v);

  // Created with another name, id, range and group, so what matches the source afterwards must
  // come from copy(), while the group must stay its own.
  Owned<FloatParameterC> copy(FloatParameterC::create(&copy_group, "other", 0, 0, 0, true, 0, 0, 1));
  copy->copy(p.get());
  EXPECT_EQ(copy->get_parent(), &copy_group);
  EXPECT_STREQ(copy->get_name(), "f");
  EXPECT_EQ(copy->get_id(), 4);
  EXPECT_NE(copy->get_controller(), p->get_controller());
  EXPECT_EQ(copy->get_controller()->get_key_count(), 1);
  // The keys are duplicated as well, so editing the copy's animation leaves the source's alone.
  EXPECT_NE(copy->get_controller()->get_key(0), p->get_controller()->get_key(0));

  auto* snapshot = static_cast<FloatParameterC*>(p->snapshot());
  // A snapshot shares the controller instead of duplicating it, and its release must therefore
  // leave the controller to the parameter.
  EXPECT_EQ(snapshot->get_controller(), p->get_controller());
  EXPECT_EQ(snapshot->get_parent(), &source_group);
  DataObjectC::release(snapshot);
  float got = 0;
  p->get_value(10, &got);  // the controller survives the snapshot
  EXPECT_EQ(got, 3.0f);
}

TEST(TextParameter, ValuesAreAlwaysTerminatedAndSavedCut) {
  const std::string long_text(2000, 'q');
  Owned<TextParameterC> p(TextParameterC::create(nullptr, "t", "abcdef", 1, 0));
  // Room for three characters and the terminator. The cut applies to the buffer only, as the
  // returned pointer still gives the full text.
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_STREQ(p->get_value(0, out, sizeof out), "abcdef");
  EXPECT_STREQ(out, "abc");
  char wide[8];
  std::memset(wide, 'x', sizeof wide);
  p->get_value(0, wide, sizeof wide);
  // All eight bytes are compared: after the six characters the rest of the buffer is zeroed, not
  // just the one byte of the terminator.
  EXPECT_EQ(std::string(wide, 8), std::string("abcdef\0\0", 8));
  EXPECT_STREQ(p->get_value(0, nullptr, 0), "abcdef");

  // Of the 2000 characters, 1024 come back after saving and loading.
  p->set_value(0, long_text.c_str());
  Owned<TextParameterC> loaded(TextParameterC::create(nullptr, "t", "", 1, 0));
  PayloadReaderC in(payload::saved(*p));
  ASSERT_EQ(in.load(*loaded), CHUNK_OK);
  EXPECT_EQ(std::string(loaded->get_value(0, nullptr, 0)), long_text.substr(0, 1024));
}

TEST(FileParameter, TheFilterDecidesTheStaticFileButNotTheKey) {
  // The second differs from the first only in class and the third only in kind, so each half of
  // the filter is tested alone.
  FakeImportableC png(PNG_UID, CLASS_KIND_IMAGE), jpeg(JPEG_UID, CLASS_KIND_IMAGE),
      scene_png(PNG_UID, CLASS_KIND_IMPORTABLE);
  FileHandleC png_file, jpeg_file, scene_file, folder;
  png_file.set_importable(&png);
  jpeg_file.set_importable(&jpeg);
  scene_file.set_importable(&scene_png);
  // A null kind or a null class in the filter matches anything, but a file without an importable
  // is still refused.
  struct {
    ClassKindC kind;
    ClassUidC uid;
    FileHandleC* given;
    bool accepted;
  } const cases[] = {
      {CLASS_KIND_IMAGE, PNG_UID, &png_file, true},
      {CLASS_KIND_IMAGE, PNG_UID, &jpeg_file, false},   // other class
      {CLASS_KIND_IMAGE, PNG_UID, &scene_file, false},  // right class, wrong kind
      {CLASS_KIND_IMAGE, CLASS_UID_NULL, &jpeg_file, true},
      {CLASS_KIND_NULL, PNG_UID, &scene_file, true},
      {CLASS_KIND_NULL, CLASS_UID_NULL, &folder, false},  // no importable
      {CLASS_KIND_NULL, CLASS_UID_NULL, nullptr, false},
  };
  for (const auto& c : cases) {
    Owned<FileParameterC> p(FileParameterC::create(nullptr, "f", c.kind, c.uid, 1, 0, true));
    EXPECT_TRUE(p->get_flags() & PARAM_FILE_FLAG);
    // This file passes every filter in the table. Reading null after a refused file therefore
    // shows that the refusal clears the old value instead of keeping it.
    p->set_value(0, &png_file);
    p->set_value(5, c.given);
    EXPECT_EQ(p->get_file(0), c.accepted ? c.given : nullptr);
    p->add_flags(PARAM_ANIMATED);
    p->set_value(5, c.given);
    // An animated parameter applies no filter on setting: the key also takes the files refused
    // above, null included.
    EXPECT_EQ(p->get_file(5), c.given);  // the key takes the file as given
  }
}

TEST(FileParameter, StaticFileTimeIsOffsetThenScaledTowardZero) {
  Owned<FileParameterC> p(FileParameterC::create(nullptr, "f", CLASS_KIND_NULL, CLASS_UID_NULL, 1, 0, true));
  // The first case works out as (100 - 20) * 0.5 = 40 and the third as (10 - 20) * 0.5 = -5, so a
  // time before the file's start stays negative.
  const struct {
    int32_t time, offset;
    float scale;
    int32_t expected;
  } cases[] = {{100, -20, 0.5f, 40}, {100, -20, 0.3f, 24}, {10, -20, 0.5f, -5}, {0, 0, 1, 0}};
  for (const auto& c : cases) {
    p->set_time_offset(0, c.offset);
    p->set_time_scale(0, c.scale);
    FileHandleC* file = nullptr;
    int32_t file_time = 0;
    p->get_value(c.time, &file, &file_time);
    EXPECT_EQ(file_time, c.expected) << c.time << " " << c.scale;
  }
}

TEST(FileParameter, FileKeysSwitchTheFileAtTheirTimes) {
  FakeImportableC clip_a(PNG_UID, CLASS_KIND_IMAGE, 1000), clip_b(PNG_UID, CLASS_KIND_IMAGE, 300);
  FileHandleC a, b;
  a.set_importable(&clip_a);
  b.set_importable(&clip_b);
  Owned<FileParameterC> p(FileParameterC::create(nullptr, "f", CLASS_KIND_NULL, CLASS_UID_NULL, 1, 0, true));
  EXPECT_EQ(p->get_duration(0, nullptr), -1);  // no file
  p->set_value(0, &a);
  EXPECT_EQ(p->get_duration(0, nullptr), 1000);
  p->set_time_scale(0, 0.0f);
  EXPECT_EQ(p->get_duration(0, nullptr), -1);  // no division by a scale of 0
  p->set_time_scale(0, 1.0f);

  p->add_flags(PARAM_ANIMATED);
  p->set_value(0, &a);
  p->set_value(100, &b);
  // There is a key at 100, so this offset and the scale below go into that key and leave the first
  // key's values alone.
  p->set_time_offset(100, 10);
  p->set_time_scale(100, 0.5f);
  FileHandleC* file = nullptr;
  int32_t file_time = 0;
  p->get_value(50, &file, &file_time);
  EXPECT_EQ(file, &a);
  EXPECT_EQ(file_time, 50);
  p->get_value(150, &file, &file_time);
  EXPECT_EQ(file, &b);
  // File time counts from the key that shows the file: (150 - 100 + 10) * 0.5 = 30.
  EXPECT_EQ(file_time, 30);
  EXPECT_EQ(p->get_time_offset(-5), 0);  // the first key's
  EXPECT_EQ(p->get_time_offset(500), 10);  // the last key's
  EXPECT_EQ(p->get_time_scale(120), 0.5f);
  // The duration of 300 is divided by the scale of 0.5, giving 600. The start and end frames are
  // passed on unscaled.
  EXPECT_EQ(p->get_duration(150, nullptr), 600);
  EXPECT_EQ(p->get_start_frame(150, nullptr), 2.0f);
  EXPECT_EQ(p->get_end_frame(150, nullptr), 9.0f);

  // One use for each key. The static value also still refers to the first file, but that file is
  // counted only once.
  EXPECT_EQ(p->add_file_uses(), 2);
  EXPECT_EQ(a.get_use_count(), 1);
  EXPECT_EQ(b.get_use_count(), 1);
}

// Save, load into a parameter as the effect created it, save again: the same bytes.
template <class P>
void expect_round_trip(P& original, P& fresh, FileHandleC* patch_to = nullptr) {
  const Bytes bytes = payload::saved(original);
  PayloadReaderC in(bytes);
  ASSERT_EQ(in.load(fresh), CHUNK_OK);
  // Loading leaves file pointers open as patch slots, which the caller fills in. They must be set
  // before the second save, or the file references in it would not match the first.
  for (uint32_t i = 0; i < in.reader.get_patch_count(); ++i) *in.reader.get_patch_slot(i) = patch_to;
  EXPECT_EQ(payload::saved(fresh), bytes);
}

TEST(Parameter, EveryTypeSavesWhatItLoads) {
  {
    Owned<IntParameterC> p(IntParameterC::create(nullptr, "i", 3, 1, 0, true, -5, 5, 2));
    p->add_label(1, "one");
    // The saved text is already cut, so loading it and saving again gives the same 255 characters
    // and the byte comparison holds.
    p->add_label(4, std::string(300, 'L').c_str());  // saved cut to 255
    p->add_flags(PARAM_ANIMATED);
    const int32_t v = 2;
    p->set_value(10, &v);
    p->set_rate(25);
    // The range, increment and value differ from the original's, so equal bytes cannot come from
    // the factory arguments.
    Owned<IntParameterC> fresh(IntParameterC::create(nullptr, "i", 0, 1, 0, true, 0, 0, 1));
    expect_round_trip(*p, *fresh);
    // Stored labels merge into the effect's: "two" stays, the stored text wins.
    Owned<IntParameterC> labelled(IntParameterC::create(nullptr, "i", 0, 1, 0, true, 0, 0, 1));
    labelled->add_label(1, "uno");
    labelled->add_label(2, "two");
    PayloadReaderC in(payload::saved(*p));
    ASSERT_EQ(in.load(*labelled), CHUNK_OK);
    // The values 1 and 4 are stored and 1 and 2 are present, which merges to 1, 2 and 4 in that
    // order.
    ASSERT_EQ(labelled->get_label_count(), 3);
    EXPECT_STREQ(labelled->get_label_text(0), "one");
    EXPECT_STREQ(labelled->get_label_text(1), "two");
    EXPECT_EQ(std::string(labelled->get_label_text(2)).size(), 255u);
  }
  {
    Owned<FloatParameterC> p(FloatParameterC::create(nullptr, "f", 0.5f, 1, 0, true, -1, 1, 0.125f));
    p->add_flags(PARAM_ANIMATED);
    const float a = 0.25f, b = -0.75f;
    p->set_value(0, &a);
    p->set_value(90, &b);
    Owned<FloatParameterC> fresh(FloatParameterC::create(nullptr, "f", 0, 1, 0, true, 0, 0, 1));
    expect_round_trip(*p, *fresh);
    float got = 0;
    fresh->get_value(45, &got);
    float want = 0;
    p->get_value(45, &want);
    // Compared exactly, at a time between the two keys, so the loaded keys must interpolate just
    // as the saved ones do.
    EXPECT_EQ(got, want);
  }
  {
    Owned<Vec2ParameterC> p(Vec2ParameterC::create(nullptr, "v", {1, 2}, 1, 0, true, {0, 0}, {5, 5}, 0.5f));
    Owned<Vec2ParameterC> fresh(Vec2ParameterC::create(nullptr, "v", {}, 1, 0, true, {}, {}, 1));
    expect_round_trip(*p, *fresh);
  }
  {
    Owned<Vec3ParameterC> p(Vec3ParameterC::create(nullptr, "v", {1, 2, 3}, 1, 0, true, {}, {}, 0.5f));
    p->add_flags(PARAM_ANIMATED);
    const Vec3C v(4, 5, 6);
    p->set_value(7, &v);
    Owned<Vec3ParameterC> fresh(Vec3ParameterC::create(nullptr, "v", {}, 1, 0, true, {}, {}, 1));
    expect_round_trip(*p, *fresh);
  }
  {
    Owned<ColorParameterC> p(ColorParameterC::create(nullptr, "c", {0.1f, 0.2f, 0.3f, 0.4f}, 1, 0, true));
    Owned<ColorParameterC> fresh(ColorParameterC::create(nullptr, "c", {}, 1, 0, true));
    expect_round_trip(*p, *fresh);
  }
  {
    Owned<TextParameterC> p(TextParameterC::create(nullptr, "t", "words", 1, 0));
    Owned<TextParameterC> fresh(TextParameterC::create(nullptr, "t", "", 1, 0));
    expect_round_trip(*p, *fresh);
  }
  {
    FakeImportableC image(PNG_UID, CLASS_KIND_IMAGE);
    FileHandleC file;
    file.set_importable(&image);
    file.set_tag(2);
    Owned<FileParameterC> p(FileParameterC::create(nullptr, "f", CLASS_KIND_IMAGE, PNG_UID, 1, 0, true));
    p->set_value(0, &file);
    // Set before PARAM_ANIMATED, so the offset and scale belong to the static value and not to the
    // key added at 20.
    p->set_time_offset(0, -8);
    p->set_time_scale(0, 1.5f);
    p->add_flags(PARAM_ANIMATED);
    p->set_value(20, &file);
    // Created without a filter, so the class checked below can only have come from the loaded
    // data.
    Owned<FileParameterC> fresh(FileParameterC::create(nullptr, "f", CLASS_KIND_NULL, CLASS_UID_NULL, 1, 0, true));
    expect_round_trip(*p, *fresh, &file);
    EXPECT_EQ(fresh->get_filter_uid(), PNG_UID);
    EXPECT_EQ(fresh->get_time_offset(0), 0);  // animated: the key's offset
    // Without the flag the static fields answer again, which shows that they are saved alongside
    // the keys.
    fresh->clear_flags(PARAM_ANIMATED);
    EXPECT_EQ(fresh->get_time_offset(0), -8);
    EXPECT_EQ(fresh->get_file(0), &file);
  }
}

TEST(Parameter, LoadingTakesTheStoredFieldsAsTheyAre) {
  // A stored value outside the range is not clamped, and a stored rate of 0 stays 0.
  Owned<IntParameterC> p(IntParameterC::create(nullptr, "i", 0, 1, 0, true, 0, 0, 1));
  p->set_min_max(0, 100);
  const int32_t v = 50;
  p->set_value(0, &v);
  Bytes bytes = payload::saved(*p);
  // flags at 12 + 12, rate at 12 + 16; the value chunk's value after the controller chunk.
  bytes[12 + 16] = 0;
  // Its own maximum of 10 is below the stored value. The 50 must come through unclamped, and the
  // stored maximum of 100 replaces the 10.
  Owned<IntParameterC> fresh(IntParameterC::create(nullptr, "i", 0, 1, 0, true, 0, 10, 1));
  PayloadReaderC in(bytes);
  ASSERT_EQ(in.load(*fresh), CHUNK_OK);
  EXPECT_EQ(fresh->get_rate(), 0);
  int32_t got = 0;
  fresh->get_value(0, &got);
  EXPECT_EQ(got, 50);
  EXPECT_EQ(fresh->get_max(), 100);
}

TEST(Parameter, ATruncatedParameterReportsTheReadersFailure) {
  Owned<Vec3ParameterC> p(Vec3ParameterC::create(nullptr, "v", {1, 2, 3}, 1, 0, true, {}, {}, 1));
  Bytes bytes = payload::saved(*p);
  // Drops the last four bytes, so a read inside the parameter runs out of data.
  bytes.resize(bytes.size() - 4);
  bytes[8] = uint8_t(bytes.size());  // the enclosing chunk's size follows the cut
  Owned<Vec3ParameterC> fresh(Vec3ParameterC::create(nullptr, "v", {}, 1, 0, true, {}, {}, 1));
  PayloadReaderC in(bytes);
  // The reader's error has to come back out of load() unchanged and not be taken for a chunk that
  // can be skipped.
  EXPECT_EQ(in.load(*fresh), CHUNK_IO_ERROR);
}

}  // namespace
