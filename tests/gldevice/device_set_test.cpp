/*
 * Checks how a device set finds devices by kind or class id, removes them, and releases what it
 * still holds when it ends. The fakes append their tag to a string on destruction, so its text
 * gives both the order and the number of releases; a subclass of the real device counts its
 * deletions instead. The string or counter is declared before the set, because the destructors
 * write to it while the set is going away.
 */
#include <gtest/gtest.h>

#include <string>

#include "gldevice/opengl_device.hpp"
#include "sdk/device_set.hpp"

namespace {

// Records each release, so a test sees which devices went and how often.
class FakeDeviceC : public DeviceC {
 public:
  FakeDeviceC(ClassKindC kind, ClassUidC uid, std::string* log, char tag)
      : kind_(kind), uid_(uid), log_(log), tag_(tag) {}
  ~FakeDeviceC() override { *log_ += tag_; }
  DataObjectC* create() const override { return nullptr; }
  ClassKindC get_class_kind() const override { return kind_; }
  ClassUidC get_class_uid() const override { return uid_; }
  const char* get_name() const override { return "fake"; }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }

 private:
  ClassKindC kind_;
  ClassUidC uid_;
  std::string* log_;
  char tag_;
};

const ClassUidC kUidA(7, 1);
const ClassUidC kUidB(7, 2);

TEST(DeviceSet, LookupsTakeTheFirstMatchInIndexOrder) {
  std::string released;
  DeviceSetC set;
  EXPECT_EQ(set.find_by_super_class(CLASS_KIND_GFX_DEVICE), nullptr);
  // Here b and c share a kind while a and c share a class id, so each lookup has two candidates
  // and only index order decides.
  auto* a = new FakeDeviceC(CLASS_KIND_GFX_VIEWPORT, kUidA, &released, 'a');
  auto* b = new FakeDeviceC(CLASS_KIND_GFX_DEVICE, kUidB, &released, 'b');
  auto* c = new FakeDeviceC(CLASS_KIND_GFX_DEVICE, kUidA, &released, 'c');
  set.add(a);
  set.add(b);
  set.add(c);

  EXPECT_EQ(set.find_by_super_class(CLASS_KIND_GFX_DEVICE), b);
  EXPECT_EQ(set.find_by_class(kUidA), a);
  EXPECT_EQ(set.find_by_super_class(CLASS_KIND_GFX_BUFFER), nullptr);
  EXPECT_EQ(set.find_by_class(ClassUidC(7, 3)), nullptr);
  EXPECT_EQ(set.get_count(), 3u);
  EXPECT_EQ(set.get(2), c);
  EXPECT_EQ(set.get(3), nullptr);
  // The largest index would wrap to 0 in a bounds check that first added one.
  EXPECT_EQ(set.get(UINT32_MAX), nullptr);
}

TEST(DeviceSet, RemoveReleasesTheFirstMatchAndTheSetReleasesTheRestOnce) {
  std::string released;
  {
    // The inner block ends the set's life while the log can still be read.
    DeviceSetC set;
    set.add(new FakeDeviceC(CLASS_KIND_GFX_DEVICE, kUidA, &released, 'a'));
    set.add(new FakeDeviceC(CLASS_KIND_GFX_DEVICE, kUidB, &released, 'b'));
    set.add(new FakeDeviceC(CLASS_KIND_GFX_DEVICE, kUidA, &released, 'c'));

    // An id that no device has leaves the set as it was.
    set.remove(ClassUidC(7, 9));
    EXPECT_EQ(set.get_count(), 3u);
    EXPECT_EQ(released, "");

    // Both a and c match, but only a goes; c moves from index 2 to index 1.
    set.remove(kUidA);
    EXPECT_EQ(released, "a");
    ASSERT_EQ(set.get_count(), 2u);
    EXPECT_EQ(set.get(0)->get_class_uid(), kUidB) << "later devices move down one place";
    EXPECT_EQ(set.find_by_class(kUidA), set.get(1));
  }
  EXPECT_EQ(released, "abc") << "the set releases each remaining device once, in index order";
}

// The graphics device has an operation of its own named `destroy` (it ends the window); the
// set's release must still delete it.
class CountedOpenGLDeviceC : public OpenGLDeviceC {
 public:
  explicit CountedOpenGLDeviceC(int* deleted) : deleted_(deleted) {}
  ~CountedOpenGLDeviceC() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(DeviceSet, ReleasingTheGraphicsDeviceDeletesIt) {
  int deleted = 0;
  {
    DeviceSetC set;
    // Neither device here was given a window, so release must also work on one that was never
    // initialised.
    set.add(new CountedOpenGLDeviceC(&deleted));
    // And one made by the descriptor (the sanitizer build's leak check sees it go).
    set.add(static_cast<DeviceC*>(get_opengl_device_desc()->create()));
  }
  EXPECT_EQ(deleted, 1);
}

}  // namespace
