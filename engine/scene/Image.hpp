#pragma once
// An image of the document, by name: it holds no pixels. Bound to the player it finds the
// file of its name, publishes an animatable "Image" file parameter (through the texture that
// shows it) and binds, at draw time, the texture of whichever file that parameter holds at
// the image's time.
//
// The Object flag byte is "enabled" (every constructor and the stream factory set 1; a
// loaded 0 stays 0); the Object ID is the owner key of the published parameter. Images
// constructed with a name, or renamed with SetName, are entered in a process-wide map by
// name (plain pointers, the first of a name keeps the entry).

#include <cstdint>

#include "engine/core/Object.hpp"

class FileHandleC;
class ImageImportableC;

class Image : public Object {
  ENGINE_DECLARE_CLASS

 public:
  // What BindFromPlayer answers.
  enum BindResult : int32_t { BOUND = 0, NOT_ENABLED = 1, NOTHING_TO_BIND = 2 };
  // Types as the string tree names them; an image is always RGB888 when enabled.
  enum Type : int32_t { TYPE_NONE = 0, TYPE_RGBA4444 = 1, TYPE_RGB888 = 2, TYPE_RGBA5551 = 3, TYPE_RGBA8888 = 4 };
  // Owner-relative id of the published file parameter.
  static constexpr int32_t FILE_PARAM_ID = 0;

  Image();
  explicit Image(const char* name);
  ~Image() override;

  // Renames the image and enters it under the new name; the old name's entry goes only when
  // it is this image's.
  void SetName(const char* name);
  // The image entered under `name`, or null.
  static Image* Find(const char* name);

  bool IsEnabled() const { return m_flag != 0; }
  int32_t GetImageType() const { return IsEnabled() ? TYPE_RGB888 : TYPE_NONE; }
  // The data size of the image file the published parameter holds at the image's time:
  // 0 when not enabled, 1 without a current player context, parameter, file or image
  // importable.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // The pixels of that file as its importable keeps them (bottom row first, rows of
  // GetWidth pixels): bytes per pixel, 0 when not enabled, without a current player context,
  // parameter, file, importable or pixel data, or when its rows are not GetWidth pixels
  // apart; and the bytes, null in the same cases.
  int32_t GetBytesPerPixel() const;
  const uint8_t* GetPixels() const;
  int32_t GetTime() const { return m_time; }
  FileHandleC* GetFileHandle() const { return m_fileHandle; }

  // Binds the texture of the current file to the active texture unit (through the current
  // player context): BOUND, NOT_ENABLED, or NOTHING_TO_BIND when there is no context,
  // parameter, file or image importable. `mipmapped` tells the renderer which minifying
  // filter fits.
  virtual int32_t BindFromPlayer(bool* uploaded, bool* mipmapped);
  // Creates the "Image" file parameter (its value at time 0 the image's file, when found)
  // and publishes it under (ID, FILE_PARAM_ID) into the group `groupId` of the context's
  // scene parameters. False without scene parameters, when not enabled, or when the
  // parameter cannot be made.
  virtual bool PublishFileParam(PlayerContext* context, int32_t groupId);
  // Runs the controllers; then, with a current player context, the time becomes the
  // context's ticks for `seconds` (0 without a time base). Without a context it stays.
  virtual void UpdateTime(float seconds);

  // Finds the file of the image's name among the context's image files.
  int BindFileHandles(PlayerContext* context) override;
  int GetMemoryUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 private:
  // The image importable of the file the current context's published parameter holds at the
  // image's time, with that file and its own time; null when any link of the chain is
  // missing or the file's importable is of another kind.
  ImageImportableC* FindCurrentImportable(FileHandleC** file, int32_t* fileTime) const;

  int32_t m_time = 0;
  // Points into the player's import list; read only to publish the parameter.
  FileHandleC* m_fileHandle = nullptr;
};
