/*
 * Checks how a class descriptor answers questions about a plugin class and makes objects of it. A
 * sample importer descriptor is filled in through designated initialisers, and a bare one gives
 * only its type, so the tests can compare supplied answers with left-out ones. Indexed queries are
 * tried on both sides of their range, and a live-object counter shows that what a descriptor
 * creates is destroyed on release.
 */
#include <gtest/gtest.h>

#include "sdk/class_desc.hpp"
#include "sdk/data_object.hpp"

namespace {

// Raised by the constructor and lowered by the destructor, so it must be back at 0 after each test
// that creates an object.
int live_objects = 0;

class SampleObjectC : public DataObjectC {
 public:
  SampleObjectC() { ++live_objects; }
  ~SampleObjectC() override { --live_objects; }
  DataObjectC* create() const override { return new SampleObjectC; }
};

// A descriptor as an image importer writes one: two extensions and, when it draws, the
// OpenGL device.
const char* const EXTENSIONS[] = {"png", "jpg"};

class SampleImporterDescC : public PluginClass::ClassDescT<SampleObjectC> {
 public:
  // Passing 0 gives a descriptor that needs no device, so even index 0 then answers the null
  // identifier.
  explicit SampleImporterDescC(int32_t device_count = 1)
      : ClassDescT({.type = CLASS_TYPE_IMPORTER,
                    .uid = ClassUidC(0x12345678, 0x9abcdef0),
                    .kind = CLASS_KIND_IMAGE,
                    .name = "Sample",
                    .description = "Sample importer",
                    .help_path = "res://help.html",
                    .extensions = EXTENSIONS,
                    .required_device_count = device_count}) {}
};

TEST(ClassDesc, IndexedAnswersStayInRange) {
  SampleImporterDescC desc;
  EXPECT_STREQ(desc.get_extension(0), "png");
  EXPECT_STREQ(desc.get_extension(1), "jpg");
  // EXTENSIONS has no null terminator, so the end must come from its length.
  EXPECT_EQ(desc.get_extension(2), nullptr);  // the count, not the last extension
  EXPECT_EQ(desc.get_extension(-1), nullptr);
  EXPECT_EQ(desc.get_required_device(0), CLASS_UID_OPENGL_DEVICE);
  EXPECT_EQ(desc.get_required_device(5), CLASS_UID_NULL);
  EXPECT_EQ(desc.get_required_device(-1), CLASS_UID_NULL);
  SampleImporterDescC needs_none(0);
  EXPECT_EQ(needs_none.get_required_device(0), CLASS_UID_NULL);
}

TEST(ClassDesc, LeftOutAnswersAreEmptyAndTheMakersTextsShared) {
  SampleImporterDescC desc;
  EXPECT_STREQ(desc.get_author(), "The Ostinaro team");
  EXPECT_STREQ(desc.get_copyright(), "Copyright (c) The Ostinaro team");
  EXPECT_STREQ(desc.get_home_url(), "http://www.ostinaro.org");

  // Left out, a text answers empty, and there are no extensions and no required device.
  PluginClass::ClassDescT<SampleObjectC> bare({.type = CLASS_TYPE_EFFECT});
  // Missing texts are empty strings, while a missing extension is a null pointer.
  EXPECT_STREQ(bare.get_name(), "");
  EXPECT_STREQ(bare.get_help_path(), "");
  EXPECT_EQ(bare.get_extension_count(), 0);
  EXPECT_EQ(bare.get_extension(0), nullptr);
  EXPECT_EQ(bare.get_required_device_count(), 0);
  EXPECT_EQ(bare.get_required_device(0), CLASS_UID_NULL);
}

TEST(ClassDesc, IdentifierIsACopyAndCreatedObjectsAreReleased) {
  SampleImporterDescC desc;
  const ClassUidC first = desc.get_class_uid();
  EXPECT_EQ(first, desc.get_class_uid());
  EXPECT_EQ(first, ClassUidC(0x12345678, 0x9abcdef0));

  DataObjectC* object = desc.create();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(live_objects, 1);
  // The caller owns what create returns and has to release it.
  DataObjectC::release(object);
  EXPECT_EQ(live_objects, 0);
}

}  // namespace
