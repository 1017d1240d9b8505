#include <gtest/gtest.h>

#include "sdk/class_desc.hpp"
#include "sdk/data_object.hpp"

namespace {

int live_objects = 0;

class SampleObjectC : public DataObjectC {
 public:
  SampleObjectC() { ++live_objects; }
  ~SampleObjectC() override { --live_objects; }
  DataObjectC* create() const override { return new SampleObjectC; }
};

// A descriptor as an image importer writes one: two extensions and, when it draws, the
// OpenGL device.
class SampleImporterDescC : public PluginClass::ClassDescC {
 public:
  explicit SampleImporterDescC(int32_t device_count = 1) : device_count_(device_count) {}
  DataObjectC* create() override { return new SampleObjectC; }
  int32_t get_class_type() override { return CLASS_TYPE_IMPORTER; }
  ClassUidC get_class_uid() override { return ClassUidC(0x12345678, 0x9abcdef0); }
  ClassKindC get_class_kind() override { return CLASS_KIND_IMAGE; }
  const char* get_name() override { return "Sample"; }
  const char* get_description() override { return "Sample importer"; }
  const char* get_author() override { return "author"; }
  const char* get_copyright() override { return "copyright"; }
  const char* get_home_url() override { return "http://example.org"; }
  const char* get_help_path() override { return "res://help.html"; }
  int32_t get_extension_count() override { return 2; }
  const char* get_extension(int32_t i) override { return extension_at(EXTENSIONS, 2, i); }
  int32_t get_required_device_count() override { return device_count_; }
  const ClassUidC& get_required_device(int32_t i) override {
    return opengl_device_at(device_count_, i);
  }

 private:
  int32_t device_count_;
  static constexpr const char* EXTENSIONS[2] = {"png", "jpg"};
};

TEST(ClassDesc, IndexedAnswersStayInRange) {
  SampleImporterDescC desc;
  EXPECT_STREQ(desc.get_extension(0), "png");
  EXPECT_STREQ(desc.get_extension(1), "jpg");
  EXPECT_EQ(desc.get_extension(2), nullptr);  // the count, not the last extension
  EXPECT_EQ(desc.get_extension(-1), nullptr);
  EXPECT_EQ(desc.get_required_device(0), CLASS_UID_OPENGL_DEVICE);
  EXPECT_EQ(desc.get_required_device(5), CLASS_UID_NULL);
  EXPECT_EQ(desc.get_required_device(-1), CLASS_UID_NULL);
  SampleImporterDescC needs_none(0);
  EXPECT_EQ(needs_none.get_required_device(0), CLASS_UID_NULL);
}

TEST(ClassDesc, IdentifierIsACopyAndCreatedObjectsAreReleased) {
  SampleImporterDescC desc;
  const ClassUidC first = desc.get_class_uid();
  EXPECT_EQ(first, desc.get_class_uid());
  EXPECT_EQ(first, ClassUidC(0x12345678, 0x9abcdef0));

  DataObjectC* object = desc.create();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(live_objects, 1);
  DataObjectC::release(object);
  EXPECT_EQ(live_objects, 0);
}

}  // namespace
