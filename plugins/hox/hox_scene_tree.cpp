/*
 * Shows a scene as a text tree in a modal dialog, building deferred branches only when they are
 * opened. run() creates the fixed controls and hands proc() to the dialog; on InitDialog proc()
 * adds the tree control and calls fill(), after which insert_node() and insert_contents() call
 * each other down the StringTree. Items of deferred branches carry a pointer to their StringTree
 * node, and expand() trades that node for the built one. The text trees are owned by tree_ and
 * orphans_, so those have to last while the dialog can still open items.
 */
#include "plugins/hox/hox_scene_tree.hpp"

#include <cstring>

#include "engine/core/Object.hpp"
#include "engine/core/StringTree.hpp"
#include "platform/png.hpp"
#include "platform/resources.hpp"
#include "plugins/hox/hox_scene_import.hpp"

using plat::Dialog;

namespace {

constexpr int DIALOG_WIDTH = 360, DIALOG_HEIGHT = 420, COMBO_HEIGHT = 20;
// Labels of the engine's classes start with this prefix.
constexpr char CLASS_PREFIX[] = "Qel";
constexpr char OBJECT_CLASS[] = "QelObject";

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Gives an empty image when the resource is absent or does not decode; resetting the image
// discards anything a failed decode left in it.
plat::Image load_icon(int id) {
  plat::Image image;
  const std::string name = std::to_string(id);
  plat::Blob blob = plat::load_resource("BITMAP", name.c_str());
  if (blob.data && !plat::decode_png(blob.data, blob.size, image)) image = {};
  return image;
}

// The tree's place: below the combo box, the client area's width and height plus one.
void place_controls(Dialog& dlg, int width, int height) {
  dlg.move(IDC_SCENE_VIEW, 0, 0, width, COMBO_HEIGHT);
  dlg.move(IDC_SCENE_TREE, 0, COMBO_HEIGHT, width + 1, height + 1);
}

}  // namespace

// The root is kept as a plain pointer, so the caller must keep the scene alive while the dialog
// runs.
SceneTreeDialogC::SceneTreeDialogC(std::string file_name, const Object* root)
    : file_name_(std::move(file_name)), root_(root) {}

SceneTreeDialogC::~SceneTreeDialogC() = default;

void SceneTreeDialogC::build(Dialog& dlg) {
  dlg.set_resizable(true);
  dlg.add(IDC_SCENE_VIEW, Dialog::Kind::DropList, 0, 0, DIALOG_WIDTH, COMBO_HEIGHT);
  dlg.add(IDC_SCENE_OK, Dialog::Kind::Button, DIALOG_WIDTH - 170, DIALOG_HEIGHT - 30, 75, 24, "OK",
          true);
  dlg.add(IDC_SCENE_CANCEL, Dialog::Kind::Button, DIALOG_WIDTH - 85, DIALOG_HEIGHT - 30, 75, 24,
          "Cancel");
}

// `this` travels as the user pointer, from which the static proc() gets its object back.
int SceneTreeDialogC::run() {
  Dialog dlg(DIALOG_WIDTH, DIALOG_HEIGHT, file_name_);
  build(dlg);
  return dlg.run_modal(proc, this);
}

bool SceneTreeDialogC::proc(Dialog& dlg, uint32_t msg, uintptr_t wparam, intptr_t lparam, void* user) {
  auto& self = *static_cast<SceneTreeDialogC*>(user);
  switch (msg) {
    case Dialog::InitDialog: {
      dlg.list_insert(IDC_SCENE_VIEW, 0, "Scene Graph Tree");
      dlg.list_select(IDC_SCENE_VIEW, 0);
      dlg.add(IDC_SCENE_TREE, Dialog::Kind::Tree, 0, COMBO_HEIGHT, dlg.width() + 1, dlg.height() + 1);
      std::vector<plat::Image> icons;
      // An icon that fails to load is still pushed as an empty image, because items name icons by
      // position and a gap would shift those after it.
      for (int id : SCENE_TREE_BITMAPS) icons.push_back(load_icon(id));
      dlg.tree_set_icons(IDC_SCENE_TREE, std::move(icons));
      self.fill(dlg);
      dlg.set_background(0xFFFFFF);
      dlg.set_title(self.file_name_);
      return true;
    }
    case Dialog::Size:
      place_controls(dlg, static_cast<int>(wparam), static_cast<int>(lparam));
      return true;
    case Dialog::Command: {
      // The low 16 bits hold the control and the rest the notification: 0x000203E8 is control 1000
      // with code 2.
      const int id = static_cast<int>(wparam & 0xFFFF);
      const uint32_t code = static_cast<uint32_t>(wparam >> 16);
      if (id == IDC_SCENE_TREE && code == Dialog::ItemExpanding) {
        self.expand(dlg, lparam);
        return true;
      }
      if (code != Dialog::Clicked) return id == IDC_SCENE_VIEW;  // the one view is always shown
      if (id == IDC_SCENE_OK) dlg.end(IDC_SCENE_OK);
      else if (id == IDC_SCENE_CANCEL) dlg.end(0);
      else return false;
      return true;
    }
    default:
      return false;
  }
}

void SceneTreeDialogC::fill(Dialog& dlg) {
  TreeItem file = dlg.tree_insert(IDC_SCENE_TREE, Dialog::TREE_ROOT, file_name_, SCENE_ICON_FILE);
  // Stored in tree_ before any item is inserted, since deferred items will point into it. With no
  // root, insert_node() receives null and the file's item stands alone.
  tree_ = root_ ? root_->GetStringTree(false) : nullptr;
  insert_node(dlg, file, tree_.get(), false);
}

void SceneTreeDialogC::insert_node(Dialog& dlg, TreeItem parent, const StringTree* node, bool base_part) {
  if (!node || node->GetStringCount() == 0) return;
  // A deferred node's line 0 comes with its object's disk size.
  const char* title = node->GetString(0);
  if (!title) title = "";
  // A title "QelNode" becomes the label "Node" with an object icon, while other text is shown
  // whole with the text icon. base_part changes only the icon.
  const bool object = starts_with(title, CLASS_PREFIX);
  const char* label = object ? title + std::strlen(CLASS_PREFIX) : title;
  const int icon = object ? (base_part ? SCENE_ICON_BASE_PART : SCENE_ICON_OBJECT) : SCENE_ICON_TEXT;
  // The item's data is the node's address, so the node must stay alive until expand() replaces it.
  if (node->IsDeferred()) {
    // Built when it opens; the placeholder gives it an expand button.
    TreeItem item = dlg.tree_insert(IDC_SCENE_TREE, parent, label, icon,
                                    const_cast<StringTree*>(node));
    // expand() deletes this as the item's first child before adding the real contents.
    dlg.tree_insert(IDC_SCENE_TREE, item, "Dummy");
    return;
  }
  TreeItem item = dlg.tree_insert(IDC_SCENE_TREE, parent, label, icon);
  insert_contents(dlg, item, *node, object);
}

void SceneTreeDialogC::insert_contents(Dialog& dlg, TreeItem item, const StringTree& node, bool object) {
  int first_child = 0;
  const char* title = node.GetString(0);
  // An object's base-class part comes first, except under the root class itself.
  if (object && !(title && starts_with(title, OBJECT_CLASS))) {
    insert_node(dlg, item, node.GetChild(0), true);
    first_child = 1;
  }
  for (int i = 1; i < node.GetStringCount(); ++i)
    if (const char* line = node.GetString(i))
      dlg.tree_insert(IDC_SCENE_TREE, item, line, SCENE_ICON_LINE);
  for (int i = first_child; i < node.GetChildCount(); ++i)
    insert_node(dlg, item, node.GetChild(i), false);
}

void SceneTreeDialogC::expand(Dialog& dlg, TreeItem item) {
  auto* node = static_cast<StringTree*>(dlg.tree_data(IDC_SCENE_TREE, item));
  if (!node || !node->IsDeferred()) return;
  // The item stops pointing at the deferred node, which the built tree replaces below: a
  // second opening finds nothing to build.
  dlg.tree_set_data(IDC_SCENE_TREE, item, nullptr);
  std::vector<TreeItem> children = dlg.tree_children(IDC_SCENE_TREE, item);
  if (!children.empty()) dlg.tree_delete(IDC_SCENE_TREE, children.front());
  std::unique_ptr<StringTree> full = node->Expand();
  // If nothing could be built, the item stays empty and the deferred node remains where it was.
  if (!full) return;
  const char* title = full->GetString(0);
  // Only the contents are inserted, because the item with its title already exists. Pointers
  // stored for nested deferred nodes stay valid below, as moving `full` passes on ownership
  // without moving the tree itself.
  insert_contents(dlg, item, *full, title && starts_with(title, CLASS_PREFIX));

  // The built tree takes the deferred node's slot, in its parent or as tree_ itself. After that
  // `node` is freed, hence the immediate return.
  StringTree* parent = node->GetParent();
  if (parent) {
    for (int i = 0; i < parent->GetChildCount(); ++i)
      if (parent->GetChild(i) == node) {
        parent->SetChild(i, std::move(full));  // frees the deferred node
        return;
      }
  } else if (tree_.get() == node) {
    tree_ = std::move(full);
    return;
  }
  // No slot held the node, so the built tree is kept here; its deferred items still point into it.
  orphans_.push_back(std::move(full));
}

// The importer is local, and its scene lasts long enough because the dialog is modal. False means
// either that the import failed or that the dialog could not be shown.
bool hox_show_scene_file(const char* path, ImportInterfaceC* host, DeviceSetC* devices) {
  HoxSceneImportC importer;
  if (!importer.import_file(path, host)) return false;
  return importer.show_properties(devices, nullptr, host);
}
