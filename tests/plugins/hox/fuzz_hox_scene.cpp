// The HOX scene importer's chunks come from documents, and the stream image inside them too:
// any bytes must load without reading outside the block, leave a scene or none, and the
// importer must then list its cameras, describe itself, show its objects' tree (every item
// opened, up to a bound) and save again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "engine/core/PlayerContext.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/hox/hox_scene_tree.hpp"

namespace {

// Opens the scene's tree without a window and expands items in breadth-first order.
void open_scene_tree(const HoxSceneImportC& importer) {
  SceneTreeDialogC state("fuzz.hox", importer.get_scene_root());
  plat::Dialog dlg(300, 300);
  SceneTreeDialogC::build(dlg);
  dlg.attach(SceneTreeDialogC::proc, &state);
  std::vector<plat::Dialog::TreeItem> queue = dlg.tree_children(IDC_SCENE_TREE, plat::Dialog::TREE_ROOT);
  for (size_t i = 0; i < queue.size() && i < 500; ++i) {
    dlg.tree_toggle(IDC_SCENE_TREE, queue[i]);
    for (plat::Dialog::TreeItem child : dlg.tree_children(IDC_SCENE_TREE, queue[i])) queue.push_back(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(data, uint32_t(size), nullptr, 0) != CHUNK_OK) return 0;
  HoxSceneImportC importer;
  importer.load(&reader);
  importer.collect_cameras();
  for (int32_t i = 0; i <= importer.get_camera_count(); ++i) importer.get_camera(i);
  importer.get_info();
  importer.get_file_ref_count();
  importer.get_duration(nullptr);
  open_scene_tree(importer);
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  importer.save(&writer);
  if (PlayerContext::Depth() != 0) std::abort();
  return 0;
}
