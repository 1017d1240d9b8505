/*
 * Supplies the shared lifetime, duplication and undo steps of editable objects. Both kinds of
 * duplicate are built in two stages: a virtual factory makes an empty object of the concrete
 * class, then a virtual copy fills it.
 */
#include "sdk/data_object.hpp"

void DataObjectC::release() { delete this; }

void DataObjectC::set_alive(bool alive) { alive_ = alive; }

bool DataObjectC::is_alive() const { return alive_; }

DataObjectC::~DataObjectC() = default;

UndoC::~UndoC() = default;

EditObjectC::~EditObjectC() = default;

EditObjectC* EditObjectC::clone() const {
  // The cast is unchecked, so `create` must return an object derived from EditObjectC.
  auto* duplicate = static_cast<EditObjectC*>(create());
  if (duplicate) duplicate->copy(this);
  return duplicate;
}

EditObjectC* EditObjectC::snapshot() {
  EditObjectC* linked = create_linked(this);
  if (linked) linked->restore(this);
  return linked;
}

EditObjectC* EditObjectC::get_original() const { return original_; }

UndoC* EditObjectC::begin_undo(UndoC* recorder) {
  UndoC* previous = undo_;
  undo_ = recorder;
  // A null recorder ends recording, so no snapshot is made for it.
  if (recorder) recorder->add_snapshot(snapshot());
  return previous;
}

void EditObjectC::set_undo(UndoC* recorder) { undo_ = recorder; }

UndoC* EditObjectC::get_undo() const { return undo_; }
