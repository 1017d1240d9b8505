#pragma once
// The scene-graph tree dialog (dialog 113): the objects of a HOX scene as an expandable tree,
// built from the engine's string trees, with each object's class, disk size, fields and
// children. Objects whose string trees are deferred are built when their item first opens.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.hpp"

class DeviceSetC;
class ImportInterfaceC;
class Object;
class StringTree;

// The dialog's controls: the view's combo box (at the top), the tree below it, OK, Cancel.
enum : int {
  IDD_SCENE_TREE = 113,
  IDC_SCENE_VIEW = 1004,
  IDC_SCENE_TREE = 1005,
  IDC_SCENE_OK = 1,
  IDC_SCENE_CANCEL = plat::Dialog::CANCEL_ID,
};

// The tree's icons: their bitmap resources ("BITMAP", named by number) in icon-list order,
// and the indices the items use. The program that opens the dialog carries the bitmaps; a
// missing one draws no icon.
inline constexpr int SCENE_TREE_BITMAPS[] = {102, 106, 105, 109, 108, 104, 103, 111, 110, 112};
enum : int { SCENE_ICON_FILE = 0, SCENE_ICON_OBJECT = 1, SCENE_ICON_BASE_PART = 5,
             SCENE_ICON_TEXT = 7, SCENE_ICON_LINE = 9 };

class SceneTreeDialogC {
 public:
  using TreeItem = plat::Dialog::TreeItem;

  // `root` must outlive the dialog.
  SceneTreeDialogC(std::string file_name, const Object* root);
  ~SceneTreeDialogC();
  SceneTreeDialogC(const SceneTreeDialogC&) = delete;
  SceneTreeDialogC& operator=(const SceneTreeDialogC&) = delete;

  // Dialog 113's template: the resizable window with the combo box, OK and Cancel. The
  // procedure adds the tree when the dialog starts.
  static void build(plat::Dialog& dlg);
  // The dialog procedure; `self` is the SceneTreeDialogC.
  static bool proc(plat::Dialog& dlg, uint32_t msg, uintptr_t wparam, intptr_t lparam, void* self);
  // Runs the dialog modally: 1 after OK, 0 after Cancel or a close, -1 when it could not be
  // shown (no display).
  int run();

  // The scene's string tree as the dialog holds it (deferred nodes replaced once built).
  const StringTree* get_string_tree() const { return tree_.get(); }

 private:
  void fill(plat::Dialog& dlg);
  void insert_node(plat::Dialog& dlg, TreeItem parent, const StringTree* node, bool base_part);
  void insert_contents(plat::Dialog& dlg, TreeItem item, const StringTree& node, bool object);
  void expand(plat::Dialog& dlg, TreeItem item);

  std::string file_name_;
  const Object* root_;
  std::unique_ptr<StringTree> tree_;
  // Built trees that had no place in a parent's list (kept while items point into them).
  std::vector<std::unique_ptr<StringTree>> orphans_;
};

// What an editing host calls to show a scene file: imports `path` with the host's import
// interface and shows its tree (HoxSceneImportC::show_properties), which needs the OpenGL
// device in `devices` (not initialised). False when the file does not import, without the
// device, or when the dialog cannot be shown.
bool hox_show_scene_file(const char* path, ImportInterfaceC* host, DeviceSetC* devices);
