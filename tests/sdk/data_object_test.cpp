/*
 * Exercises the ownership rules of editable objects with two small classes, one holding a plain
 * value and one owning a sub-object. A clone gets a sub-object of its own, while a linked snapshot
 * borrows the original's and must leave it alone when released. The global part counter makes both
 * outcomes visible, and a recorder that keeps the snapshots it is handed shows when starting an
 * undo step takes one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sdk/data_object.hpp"

namespace {

// Both constructors raise this and the destructor lowers it. The tests expect absolute counts, so
// a part leaked by one test would also upset the later ones.
int live_parts = 0;

// A leaf object with one value.
class PartC : public EditObjectC {
 public:
  PartC() { ++live_parts; }
  explicit PartC(EditObjectC* original) : EditObjectC(original) { ++live_parts; }
  ~PartC() override { --live_parts; }
  DataObjectC* create() const override { return new PartC; }
  EditObjectC* create_linked(EditObjectC* original) const override { return new PartC(original); }
  void copy(const EditObjectC* source) override {
    value = static_cast<const PartC*>(source)->value;
  }
  void restore(const EditObjectC* source) override { copy(source); }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }

  int value = 0;
};

// An object that owns a sub-object, as an effect owns its timeline: a linked copy borrows it.
class HolderC : public EditObjectC {
 public:
  HolderC() : part(new PartC) {}
  // Leaves part null instead of allocating one, because a linked copy gets the original's pointer
  // in restore().
  explicit HolderC(EditObjectC* original) : EditObjectC(original) {}
  ~HolderC() override {
    // Having an original marks a linked copy, whose part is borrowed. Releasing it here would
    // leave the original with a dangling pointer.
    if (!get_original()) DataObjectC::release(part);
  }
  DataObjectC* create() const override { return new HolderC; }
  EditObjectC* create_linked(EditObjectC* original) const override {
    return new HolderC(original);
  }
  void copy(const EditObjectC* source) override {
    const auto* s = static_cast<const HolderC*>(source);
    value = s->value;
    // Copies into the part this object already has, so the pointers stay distinct. It needs a
    // non-null part on both sides, which the default constructor provides.
    part->copy(s->part);
  }
  void restore(const EditObjectC* source) override {
    const auto* s = static_cast<const HolderC*>(source);
    value = s->value;
    // Takes over the pointer itself, which is why the destructor has to tell owners from
    // borrowers.
    part = s->part;
  }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }

  int value = 0;
  PartC* part = nullptr;
};

// Owns the snapshots it receives and releases them when it is destroyed.
class RecorderC : public UndoC {
 public:
  ~RecorderC() override {
    for (EditObjectC* s : snapshots) DataObjectC::release(s);
  }
  void add_snapshot(EditObjectC* snapshot) override { snapshots.push_back(snapshot); }
  void add_key_change(EditObjectC*, int32_t) override { ++key_changes; }

  std::vector<EditObjectC*> snapshots;
  int key_changes = 0;
};

TEST(DataObject, ReleaseDestroysThroughTheObjectAndIgnoresNull) {
  DataObjectC::release(nullptr);
  DataObjectC* part = new PartC;
  EXPECT_TRUE(part->is_alive());
  part->set_alive(false);
  EXPECT_FALSE(part->is_alive());
  EXPECT_EQ(live_parts, 1);
  DataObjectC::release(part);
  EXPECT_EQ(live_parts, 0);
}

TEST(EditObject, CloneIsAnIndependentDeepCopy) {
  HolderC holder;
  holder.value = 5;
  holder.part->value = 7;
  auto* clone = static_cast<HolderC*>(holder.clone());
  EXPECT_EQ(clone->get_original(), nullptr);
  EXPECT_EQ(clone->value, 5);
  ASSERT_NE(clone->part, holder.part);
  EXPECT_EQ(clone->part->value, 7);
  clone->part->value = 8;
  EXPECT_EQ(holder.part->value, 7);
  DataObjectC::release(clone);
  EXPECT_EQ(live_parts, 1);  // the clone freed its own part only
  EXPECT_EQ(holder.part->value, 7);
}

TEST(EditObject, SnapshotSharesSubObjectsAndNeverFreesThem) {
  HolderC holder;
  holder.value = 3;
  auto* snap = static_cast<HolderC*>(holder.snapshot());
  EXPECT_EQ(snap->get_original(), &holder);
  EXPECT_EQ(snap->value, 3);
  EXPECT_EQ(snap->part, holder.part);
  DataObjectC::release(snap);
  EXPECT_EQ(live_parts, 1);
  holder.part->value = 4;  // still alive (a sanitized build would catch a free)
}

TEST(EditObject, BeginUndoHandsTheRecorderASnapshotAndReturnsThePrevious) {
  HolderC holder;
  // Declared after the holder and so destroyed before it: the snapshots go while the object they
  // link to still exists.
  RecorderC first, second;
  EXPECT_EQ(holder.begin_undo(nullptr), nullptr);
  EXPECT_EQ(holder.get_undo(), nullptr);

  EXPECT_EQ(holder.begin_undo(&first), nullptr);
  ASSERT_EQ(first.snapshots.size(), 1u);
  EXPECT_EQ(first.snapshots[0]->get_original(), &holder);
  EXPECT_EQ(holder.get_undo(), &first);

  EXPECT_EQ(holder.begin_undo(&second), &first);
  EXPECT_EQ(second.snapshots.size(), 1u);
  // Null stores null and hands nothing to anyone.
  EXPECT_EQ(holder.begin_undo(nullptr), &second);
  EXPECT_EQ(first.snapshots.size(), 1u);
  EXPECT_EQ(second.snapshots.size(), 1u);

  holder.set_undo(&first);
  EXPECT_EQ(holder.get_undo(), &first);
  EXPECT_EQ(first.snapshots.size(), 1u);  // set_undo only stores
}

}  // namespace
