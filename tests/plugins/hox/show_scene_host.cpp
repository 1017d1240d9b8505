// A small editing host for the tree dialog's window test: `show_scene_host <file.hox>`
// imports the scene and shows its tree, as the authoring tool's --show does. Exit 0 once
// the dialog was shown and closed, 1 when it could not be.
#include "gldevice/opengl_device.hpp"
#include "plugins/hox/hox_scene_tree.hpp"
#include "sdk/device_set.hpp"
#include "sdk/importable.hpp"

namespace {

// The scene's files are not looked for.
class NoFilesC : public ImportInterfaceC {
 public:
  FileHandleC* find_file(const char*, const ClassKindC&, const ClassUidC&) override { return nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  NoFilesC host;
  DeviceSetC devices;
  devices.add(new OpenGLDeviceC);
  return hox_show_scene_file(argv[1], &host, &devices) ? 0 : 1;
}
