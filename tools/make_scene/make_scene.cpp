// Writes the default composition's 3D scene as an engine stream file (see default_scene.hpp).
//   make_scene <out.hox>
#include <cstdio>

#include "tools/make_scene/default_scene.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scene <out.hox>\n");
    return 2;
  }
  SmartPointer<Node> scene = default_scene::build();
  if (!default_scene::save(scene, argv[1])) {
    std::fprintf(stderr, "make_scene: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
