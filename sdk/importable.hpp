#pragma once
// The base of every imported file (images, 3D scenes): the object that holds the file's data,
// reports its class and tells how long its content lasts. File handles own importables; file
// parameters reach them through those handles.
//
// This holds the operations that file handles, the import list and file parameters call.
#include <cstdint>

#include "sdk/class_id.hpp"
#include "sdk/data_object.hpp"

class DeviceSetC;
class TimeBaseC;

class ImportableC : public EditObjectC {
 public:
  ImportableC() = default;
  explicit ImportableC(EditObjectC* original) : EditObjectC(original) {}

  // The imported file's name as stored.
  virtual const char* get_file_name() const = 0;
  // Reads the file at `path` into the importable; `argument` is passed through by the caller.
  // The base reads nothing and returns false.
  virtual bool import_file(const char* path, intptr_t argument);
  // The importable's own editing dialog; the base shows nothing and returns true.
  virtual bool show_properties(intptr_t a, intptr_t b, intptr_t c);
  // Prepares the importable for playback (textures and the like); the player calls it with
  // reason 1 before playing.
  virtual void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) = 0;
  virtual ClassKindC get_class_kind() const = 0;
  virtual ClassUidC get_class_uid() const = 0;
  // The length of the content in ticks; -1 for still images.
  virtual int32_t get_duration(TimeBaseC* time_base) = 0;
  // The first and last frame in the file's own units; 0 for still images.
  virtual float get_start_frame(TimeBaseC* time_base) = 0;
  virtual float get_end_frame(TimeBaseC* time_base) = 0;
  // Equal class identifiers and file names equal character for character.
  virtual bool equals(const ImportableC* other) const;
};
