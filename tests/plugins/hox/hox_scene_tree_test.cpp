/*
 * Exercises the scene tree dialog without a window, by calling the dialog object directly and
 * reading back its items, icons, selection and end code. Most tests build a small scene, open a
 * dialog on it and compare the tree items with the string trees that the scene objects produce
 * themselves. Object nodes start out deferred, with one placeholder child, and get their real
 * children when first expanded, so a test has to toggle an item before it looks beneath it. The
 * last test goes through the importer and uses environment variables to choose how the dialog is
 * answered.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/StringTree.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/Node.hpp"
#include "gldevice/opengl_device.hpp"
#include "platform/png.hpp"
#include "platform/resources.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/hox/hox_scene_tree.hpp"
#include "sdk/device_set.hpp"

namespace {

using plat::Dialog;
using Item = Dialog::TreeItem;
constexpr int kTree = IDC_SCENE_TREE;

// What a user sees of one tree item. Comparing whole vectors of these checks text, icon, order and
// count in one assertion.
struct Shown {
  std::string text;
  int icon;
  bool operator==(const Shown&) const = default;
};

// Lets gtest print readable text and icon numbers when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << "{" << s.text << ", " << s.icon << "}"; }

std::vector<Shown> shown_under(const Dialog& d, Item parent) {
  std::vector<Shown> out;
  for (Item item : d.tree_children(kTree, parent)) out.push_back({d.tree_text(kTree, item), d.tree_icon(kTree, item)});
  return out;
}

// The first child of `parent` whose text starts with `prefix`; 0 when none does.
Item child_starting(const Dialog& d, Item parent, const std::string& prefix) {
  for (Item item : d.tree_children(kTree, parent))
    if (d.tree_text(kTree, item).rfind(prefix, 0) == 0) return item;
  return 0;
}

// Builds the label expected on a deferred item: the title, then the object's disk use divided by
// 1024 with two decimals. For 1536 bytes and the title "Node <root>" that gives "Node <root>
// [1.50kb]".
std::string deferred_label(const char* shown_title, const Object& object) {
  char text[256];
  std::snprintf(text, sizeof text, "%s [%0.2fkb]", shown_title, object.GetDiskUsed() / 1024.0f);
  return text;
}

// Lines 1 .. of the object's full string tree, as leaves.
std::vector<Shown> lines_of(const StringTree& tree) {
  std::vector<Shown> out;
  // Null strings are skipped, so the result can be shorter than the string count less one.
  for (int i = 1; i < tree.GetStringCount(); ++i)
    if (tree.GetString(i)) out.push_back({tree.GetString(i), SCENE_ICON_LINE});
  return out;
}

// A dialog opened on a scene. The dialog is given the address of `state`, so an Opened must stay
// where it was built. Members are destroyed in reverse order, so `dlg` goes before the state it
// points to.
struct Opened {
  SceneTreeDialogC state;
  Dialog dlg{360, 420};
  Opened(const char* file, const Object* root) : state(file, root) {
    SceneTreeDialogC::build(dlg);
    dlg.attach(SceneTreeDialogC::proc, &state);
  }
  // at(0) throws when the item is missing, which fails the test instead of reading past the end.
  Item file_item() const { return dlg.tree_children(kTree, Dialog::TREE_ROOT).at(0); }
  Item root_item() const { return dlg.tree_children(kTree, file_item()).at(0); }
};

TEST(SceneTreeDialog, ARootWithoutChildrenShowsTheFileItemTheRootObjectAndItsLines) {
  SmartPointer<Node> root(new Node);
  root->SetName("root");
  Opened o("scenes/one.hox", root);
  Dialog& d = o.dlg;
  EXPECT_EQ(d.title(), "scenes/one.hox");
  EXPECT_EQ(d.list_count(IDC_SCENE_VIEW), 1);
  EXPECT_EQ(d.list_text(IDC_SCENE_VIEW, 0), "Scene Graph Tree");
  EXPECT_EQ(d.list_selection(IDC_SCENE_VIEW), 0);
  EXPECT_EQ(d.background(), 0xFFFFFFu);
  EXPECT_TRUE(d.resizable());
  int x, y, w, h;
  ASSERT_TRUE(d.control_rect(kTree, x, y, w, h));
  // The tree starts below the 20 pixel combo box and is one larger than the 360 by 420 dialog each
  // way.
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 20, 361, 421}));
  EXPECT_EQ(d.tree_icon_count(kTree), 10);

  EXPECT_EQ(shown_under(d, Dialog::TREE_ROOT), (std::vector<Shown>{{"scenes/one.hox", SCENE_ICON_FILE}}));
  // The root is deferred: its label carries its disk size and its one child is the placeholder.
  const Item object = o.root_item();
  EXPECT_EQ(shown_under(d, o.file_item()),
            (std::vector<Shown>{{deferred_label("Node <root>", *root), SCENE_ICON_OBJECT}}));
  EXPECT_EQ(shown_under(d, object), (std::vector<Shown>{{"Dummy", -1}}));
  EXPECT_NE(d.tree_data(kTree, object), nullptr);

  d.tree_toggle(kTree, object);
  EXPECT_TRUE(d.tree_expanded(kTree, object));
  // The base part describes the same object seen as its base class, so its label carries the same
  // disk size as the node's own.
  std::vector<Shown> want{{deferred_label("Spatial <root>", *root), SCENE_ICON_BASE_PART}};
  std::unique_ptr<StringTree> full = root->GetStringTree(true);
  for (const Shown& line : lines_of(*full)) want.push_back(line);
  EXPECT_EQ(shown_under(d, object), want);
  EXPECT_GT(want.size(), 1u);
}

TEST(SceneTreeDialog, TheProgramCarriesTheTenIconsAt16By15) {
  for (int id : SCENE_TREE_BITMAPS) {
    plat::Blob blob = plat::load_resource("BITMAP", std::to_string(id).c_str());
    ASSERT_NE(blob.data, nullptr) << id;
    plat::Image icon;
    ASSERT_TRUE(plat::decode_png(blob.data, blob.size, icon)) << id;
    EXPECT_EQ(icon.w, Dialog::TREE_ICON_WIDTH) << id;
    EXPECT_EQ(icon.h, Dialog::TREE_ICON_HEIGHT) << id;
  }
  // An id outside the set yields null data, which shows that the checks above can tell a missing
  // bitmap from a present one.
  EXPECT_EQ(plat::load_resource("BITMAP", "107").data, nullptr);
}

TEST(SceneTreeDialog, ObjectsBasePartsTextSectionsAndLinesGetTheirIcons) {
  SmartPointer<Node> root(new Node);
  root->SetName("root");
  root->PutRenderState(new AlphaState);
  SmartPointer<Node> child(new Node);
  child->SetName("child");
  root->AddChild(child);
  Opened o("two.hox", root);
  Dialog& d = o.dlg;
  const Item object = o.root_item();
  d.tree_toggle(kTree, object);
  // Under the node: its base part, its lines, then its child, labelled with the bare class.
  std::vector<Shown> under = shown_under(d, object);
  ASSERT_GE(under.size(), 3u);
  EXPECT_EQ(under.front(), (Shown{deferred_label("Spatial <root>", *root), SCENE_ICON_BASE_PART}));
  EXPECT_EQ(under.back(), (Shown{deferred_label("Node <child>", *child), SCENE_ICON_OBJECT}));
  // Skips the first and last items, the base part and the child, which were checked above.
  // Everything between them must be a plain line.
  for (size_t i = 1; i + 1 < under.size(); ++i) EXPECT_EQ(under[i].icon, SCENE_ICON_LINE) << under[i].text;

  const Item spatial = d.tree_children(kTree, object).front();
  d.tree_toggle(kTree, spatial);
  const Item base = child_starting(d, spatial, "Object <root>");
  ASSERT_NE(base, 0);
  EXPECT_EQ(d.tree_icon(kTree, base), SCENE_ICON_BASE_PART);
  const Item states = child_starting(d, spatial, "Render States");
  ASSERT_NE(states, 0);
  EXPECT_EQ(d.tree_icon(kTree, states), SCENE_ICON_TEXT);
  std::vector<Shown> listed = shown_under(d, states);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].text.rfind("AlphaState", 0), 0u) << listed[0].text;
  EXPECT_EQ(listed[0].icon, SCENE_ICON_OBJECT);

  // The root class has no base part: its lines only.
  d.tree_toggle(kTree, base);
  // The qualified call bypasses virtual dispatch, so the string tree holds the Object level alone
  // and not what Node or Spatial add.
  std::unique_ptr<StringTree> object_tree = root->Object::GetStringTree(true);
  EXPECT_EQ(shown_under(d, base), lines_of(*object_tree));
}

TEST(SceneTreeDialog, ExpandingADeferredItemTwiceBuildsItOnce) {
  SmartPointer<Node> root(new Node);
  root->SetName("root");
  SmartPointer<Node> child(new Node);
  child->SetName("child");
  root->AddChild(child);
  Opened o("three.hox", root);
  Dialog& d = o.dlg;
  const Item object = o.root_item();
  ASSERT_TRUE(o.state.get_string_tree()->IsDeferred());

  // Through the keyboard: down to the root object, Right opens it.
  d.tree_key(kTree, Dialog::TreeKey::Down);
  d.tree_key(kTree, Dialog::TreeKey::Right);
  ASSERT_TRUE(d.tree_expanded(kTree, o.file_item()));
  d.tree_key(kTree, Dialog::TreeKey::Down);
  EXPECT_EQ(d.tree_selection(kTree), object);
  d.tree_key(kTree, Dialog::TreeKey::Right);
  ASSERT_TRUE(d.tree_expanded(kTree, object));
  // The item handles are kept so that the list after collapsing and reopening can be compared by
  // identity. A rebuild that made new items would show up even if their texts were equal.
  const std::vector<Item> first = d.tree_children(kTree, object);
  // The built tree took the deferred node's place; the item no longer points at it.
  EXPECT_FALSE(o.state.get_string_tree()->IsDeferred());
  EXPECT_EQ(d.tree_data(kTree, object), nullptr);

  d.tree_key(kTree, Dialog::TreeKey::Left);
  EXPECT_FALSE(d.tree_expanded(kTree, object));
  d.tree_toggle(kTree, object);
  EXPECT_TRUE(d.tree_expanded(kTree, object));
  EXPECT_EQ(d.tree_children(kTree, object), first);
  EXPECT_EQ(child_starting(d, object, "Dummy"), 0);

  // The child's own deferred node sits in the built tree: it opens too.
  const Item inner = child_starting(d, object, "Node <child>");
  ASSERT_NE(inner, 0);
  d.tree_toggle(kTree, inner);
  EXPECT_EQ(child_starting(d, inner, "Dummy"), 0);
  EXPECT_NE(child_starting(d, inner, "Spatial <child>"), 0);
  const StringTree* built = o.state.get_string_tree();
  ASSERT_GE(built->GetChildCount(), 2);
  // Index 0 is the base part, which stays unopened here; index 1 is the child that was just
  // expanded.
  EXPECT_FALSE(built->GetChild(1)->IsDeferred());
}

TEST(SceneTreeDialog, OkCancelAndResizing) {
  SmartPointer<Node> root(new Node);
  // The lambdas capture nothing, so they convert to plain function pointers and the cases can sit
  // in an array.
  struct Case {
    void (*input)(Dialog&);
    int code;
  } cases[] = {
      {[](Dialog& d) { d.key_enter(); }, IDC_SCENE_OK},
      {[](Dialog& d) { d.click(IDC_SCENE_OK); }, IDC_SCENE_OK},
      {[](Dialog& d) { d.key_escape(); }, 0},
      {[](Dialog& d) { d.close_requested(); }, 0},
  };
  for (const Case& c : cases) {
    // Each input ends its dialog, so every case needs a fresh one.
    Opened o("four.hox", root);
    c.input(o.dlg);
    EXPECT_TRUE(o.dlg.ended());
    EXPECT_EQ(o.dlg.end_code(), c.code);
  }
  Opened o("four.hox", root);
  o.dlg.resize(500, 300);
  int x, y, w, h;
  ASSERT_TRUE(o.dlg.control_rect(IDC_SCENE_VIEW, x, y, w, h));
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 500, 20}));
  ASSERT_TRUE(o.dlg.control_rect(kTree, x, y, w, h));
  // The same rule as at the opening size: 500 by 300 gives a tree of 501 by 301, while the combo
  // box takes the exact width.
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 20, 501, 301}));
  EXPECT_FALSE(o.dlg.ended());
}

TEST(SceneTreeDialog, ShowPropertiesNeedsASceneAndTheOpenGLDeviceAndReportsWhetherItRan) {
  HoxSceneImportC empty;
  DeviceSetC devices;
  devices.add(new OpenGLDeviceC);
  DeviceSetC no_device;
  // With this variable set the dialog is answered without a user: "run" stands for OK and "exit"
  // for Cancel. Both return true below, because the result tells whether the dialog ran and not
  // which button closed it.
  ASSERT_EQ(setenv("DEMO_SETUP", "run", 1), 0);
  EXPECT_FALSE(empty.show_properties(&devices, nullptr, nullptr)) << "no scene";

  HoxSceneImportC importer;
  importer.set_scene_root(new Node);
  EXPECT_FALSE(importer.show_properties(nullptr, nullptr, nullptr)) << "no device set";
  EXPECT_FALSE(importer.show_properties(&no_device, nullptr, nullptr)) << "no OpenGL device";
  EXPECT_TRUE(importer.show_properties(&devices, nullptr, nullptr)) << "answered OK";
  ASSERT_EQ(setenv("DEMO_SETUP", "exit", 1), 0);
  EXPECT_TRUE(importer.show_properties(&devices, nullptr, nullptr)) << "answered Cancel";
  unsetenv("DEMO_SETUP");

  // Without a display the dialog cannot run: a failure, not a success.
  const char* display = getenv("DISPLAY");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  std::string saved = display ? display : "";
  ASSERT_EQ(setenv("DISPLAY", ":9999", 1), 0);
  // Starts as true so that only a false returned by the call can satisfy the check below.
  bool shown = true;
  testing::internal::CaptureStderr();
  // The join makes `shown` readable here and keeps the changed DISPLAY in place until the call has
  // finished.
  std::thread([&] { shown = importer.show_properties(&devices, nullptr, nullptr); }).join();
  testing::internal::GetCapturedStderr();
  if (display) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_FALSE(shown);

  // A file that cannot be loaded is reported as false too.
  EXPECT_FALSE(hox_show_scene_file("/nonexistent/scene.hox", nullptr, &devices));
}

}  // namespace
