#pragma once
// Importables: every file of the document's import list (images, scenes) is an object made by
// class identifier that holds the imported data and describes itself. `ImportableC` is the
// base of them all; `ImageImportableC` adds what an image offers to the effects that draw it.
#include <cstdint>

#include "sdk/class_id.hpp"
#include "sdk/data_object.hpp"

class DeviceSetC;
class GfxDeviceC;
class TimeBaseC;
class FileHandleC;

// The host an importable works in: it resolves the names of the document's files. Given to
// `ImportableC::import_file` and `show_properties`, and carried by engine code that binds
// scene objects to the document's files. An editing host implements it; the player never does.
class ImportInterfaceC {
 public:
  ImportInterfaceC() = default;
  ImportInterfaceC(const ImportInterfaceC&) = delete;
  ImportInterfaceC& operator=(const ImportInterfaceC&) = delete;
  virtual ~ImportInterfaceC();

  // The handle of the document's file called `name` whose importable is of `kind` and class
  // `uid` (importing the file if the host can), or null. CLASS_UID_NULL accepts every class.
  virtual FileHandleC* find_file(const char* name, const ClassKindC& kind,
                                 const ClassUidC& uid) = 0;
};

// Flags of `ImageImportableC::bind_texture`.
inline constexpr uint32_t BIND_TEXTURE_CLAMP = 0x10;
inline constexpr uint32_t BIND_TEXTURE_LINEAR = 0x20;
// Given by the image effect when it asks for nearest filtering. No importer reads it: without
// BIND_TEXTURE_LINEAR they filter nearest anyway.
inline constexpr uint32_t BIND_TEXTURE_NEAREST = 0x40;

class ImportableC : public EditObjectC {
 public:
  ImportableC() = default;
  explicit ImportableC(EditObjectC* original) : EditObjectC(original) {}
  ~ImportableC() override;

  // The imported file's name as stored.
  virtual const char* get_file_name() const = 0;
  // Reads the file at `path` into the importable. File importers need a file, so the base
  // refuses.
  virtual bool import_file(const char* path, ImportInterfaceC* host);
  // Makes the importable usable without a file; false in the base.
  virtual bool create_empty(ImportInterfaceC* host);
  // The importable's own dialog; the base has none and answers true.
  virtual bool show_properties(DeviceSetC* devices, TimeBaseC* time_base, ImportInterfaceC* host);
  // Whether the importable refers to other files of the import list.
  virtual bool has_file_refs() const;
  // Prepares the importable for playback (textures and the like); the player calls it with
  // reason 1 before playing.
  virtual void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) = 0;
  // Nothing in the base, and nothing overrides it.
  virtual void notify(uint32_t message, uintptr_t first, uintptr_t second, void* data);
  virtual int32_t get_file_ref_count() const;
  // Null in the base.
  virtual FileHandleC* get_file_ref(int32_t index) const;
  virtual ClassKindC get_class_kind() const = 0;
  virtual ClassUidC get_class_uid() const = 0;
  virtual const char* get_class_name() const = 0;
  // A one-line description of the loaded data, in a buffer of the importable's module that
  // the next call overwrites.
  virtual const char* get_info() = 0;
  // Brings time-dependent content to `time` (ticks of the file).
  virtual void eval(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) = 0;
  // The content's length in ticks; -1 for a still image.
  virtual int32_t get_duration(TimeBaseC* time_base) = 0;
  // The first and last frame in the file's own units; 0 for a still image.
  virtual float get_start_frame(TimeBaseC* time_base) = 0;
  virtual float get_end_frame(TimeBaseC* time_base) = 0;
  // The effect class that plays this file by default.
  virtual ClassUidC get_default_effect_uid() const = 0;
  // Same class identifier and the same file name, character for character.
  virtual bool equals(const ImportableC* other) const;
};

class ImageImportableC : public ImportableC {
 public:
  ImageImportableC() = default;
  explicit ImageImportableC(EditObjectC* original) : ImportableC(original) {}
  ~ImageImportableC() override;

  ClassKindC get_class_kind() const override;

  // The image's size in pixels.
  virtual float get_width() const = 0;
  virtual float get_height() const = 0;
  // The pixel data as uploaded: its size, pixels per row and bits per pixel.
  virtual int32_t get_data_width() const = 0;
  virtual int32_t get_data_height() const = 0;
  virtual int32_t get_data_pitch() const = 0;
  virtual int32_t get_data_bpp() const = 0;
  virtual const uint8_t* get_data() const = 0;
  // Binds the image as the current OpenGL texture; `flags` are BIND_TEXTURE_* bits.
  virtual void bind_texture(GfxDeviceC* device, uint32_t flags) = 0;
};
