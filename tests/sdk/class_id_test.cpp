/*
 * Pins the numeric values of the class identifiers and kinds and checks how the two types compare.
 * A table test reads each constant back through its getters, and two further tests cover default
 * construction, assignment and equality. Identifiers are pairs of 32-bit words and kinds are
 * single words, so a changed constant or a comparison that drops part of a value fails here.
 */
#include <gtest/gtest.h>

#include "sdk/class_id.hpp"

namespace {

TEST(ClassId, ConstantsHaveTheirFixedValues) {
  struct UidCase {
    // Held by reference, so the table reads the constants themselves and not copies of them.
    const ClassUidC& uid;
    uint32_t first, second;
  };
  const UidCase uids[] = {
      {CLASS_UID_NULL, 0, 0},
      {CLASS_UID_RESERVED, 0, 1000},
      {CLASS_UID_OPENGL_DEVICE, 0, 10000},
      {CLASS_UID_OPENGL_VIEWPORT, 0, 10001},
      {CLASS_UID_OPENGL_GUIDI, 0, 10002},
      {CLASS_UID_OPENGL_BUFFER, 0, 10003},
      {CLASS_UID_SCENE_EFFECT, 0, 10},
      {CLASS_UID_SCENE_IMPORT, 0, 11},
      {CLASS_UID_SCENE_TO_IMAGE, 0, 12},
  };
  for (const UidCase& c : uids) {
    EXPECT_EQ(c.uid.get_first(), c.first);
    EXPECT_EQ(c.uid.get_second(), c.second);
  }
  struct KindCase {
    const ClassKindC& kind;
    uint32_t value;
  };
  const KindCase kinds[] = {
      {CLASS_KIND_NULL, 0},
      {CLASS_KIND_RESERVED, 1},
      {CLASS_KIND_EFFECT, 0x1000000},
      {CLASS_KIND_IMPORTABLE, 0x2000000},
      {CLASS_KIND_IMAGE, 0x2000001},
      {CLASS_KIND_IMAGE_MAP, 0x2020305},
      {CLASS_KIND_GFX_DEVICE, 0x3000001},
      {CLASS_KIND_GFX_VIEWPORT, 0x3000002},
      {CLASS_KIND_GFX_GUIDI, 0x3000003},
      {CLASS_KIND_GFX_BUFFER, 0x3000004},
  };
  for (const KindCase& c : kinds) EXPECT_EQ(c.kind.get_value(), c.value);
}

TEST(ClassId, IdentifiersCompareBothWords) {
  EXPECT_EQ(ClassUidC(), CLASS_UID_NULL);
  EXPECT_EQ(ClassUidC(0, 10000), CLASS_UID_OPENGL_DEVICE);
  // This pair differs from the device only in the first word and the next only in the second, so a
  // comparison that ignored either word would fail.
  EXPECT_NE(ClassUidC(1, 10000), CLASS_UID_OPENGL_DEVICE);
  EXPECT_NE(ClassUidC(0, 10001), CLASS_UID_OPENGL_DEVICE);
  ClassUidC copy = CLASS_UID_SCENE_EFFECT;
  copy = CLASS_UID_SCENE_IMPORT;
  EXPECT_EQ(copy, CLASS_UID_SCENE_IMPORT);
}

TEST(ClassId, KindsCompareWhole) {
  EXPECT_EQ(ClassKindC(), CLASS_KIND_NULL);
  // Same high byte, different kinds: a filter on importables does not take images.
  EXPECT_NE(CLASS_KIND_IMAGE, CLASS_KIND_IMPORTABLE);
  EXPECT_EQ(ClassKindC(0x2000001), CLASS_KIND_IMAGE);
}

}  // namespace
