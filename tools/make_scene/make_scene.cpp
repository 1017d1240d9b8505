// Writes the default composition's 3D scene as an engine stream file (see default_scene.hpp),
// or, as an editing host, shows a scene file's object graph in the scene-graph tree dialog.
//   make_scene <out.hox>
//   make_scene --show <file.hox>
#include <cstdio>
#include <cstring>

#include "gldevice/opengl_device.hpp"
#include "plugins/hox/hox_scene_tree.hpp"
#include "sdk/device_set.hpp"
#include "sdk/importable.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace {

// The scene's files are not looked for: the dialog shows the graph, not the pictures.
class NoFilesC : public ImportInterfaceC {
 public:
  FileHandleC* find_file(const char*, const ClassKindC&, const ClassUidC&) override { return nullptr; }
};

// Exit 0 once the dialog was shown and closed, 1 when it could not be.
int show(const char* path) {
  NoFilesC host;
  DeviceSetC devices;
  // The dialog asks for the OpenGL device; it is not initialised.
  devices.add(new OpenGLDeviceC);
  return hox_show_scene_file(path, &host, &devices) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return show(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scene <out.hox>\n       make_scene --show <file.hox>\n");
    return 2;
  }
  SmartPointer<Node> scene = default_scene::build();
  if (!default_scene::save(scene, argv[1])) {
    std::fprintf(stderr, "make_scene: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
