/*
 * Checks how text trees are filled, grown, expanded and printed, from hand-made ones up to trees
 * produced by engine objects and streams. Most results are compared as printed text, which
 * PrintToString captures in memory. Strings and children pass into a tree by ownership. An object
 * asked for a tree with false returns a deferred one, holding just a title until Expand builds its
 * lines.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleClasses.hpp"
#include "engine/core/StringTree.hpp"
#include "platform/fs.hpp"

namespace {

using Text = StringTree::Text;

Text Dup(const char* s) { return StringTree::FormatText(s); }

std::string PrintToString(const StringTree& tree, int depth, int indent) {
  // A stream in memory: tests of this file run side by side in separate processes.
  char* text = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&text, &size);
  tree.Print(f, depth, indent);
  // Closing the stream brings text and size up to date, so both are read only afterwards. The
  // buffer belongs to the caller, hence the copy and the free.
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

std::string Pointer(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

TEST(StringTree, PrintIndentsByDepthAndSkipsEmptySlots) {
  StringTree root(3, 0, 3, 0);
  root.SetString(0, Dup("title"));
  root.SetString(2, Dup("second line"));  // line 1 never set
  auto child = std::make_unique<StringTree>(0, 0, 0, 0);
  StringTree* raw = child.get();
  root.SetChild(2, std::move(child));  // children 0 and 1 never set
  EXPECT_EQ(raw->GetParent(), &root);
  // Depth 3 times indent 2 puts 6 spaces before the title. Further strings sit 4 columns deeper,
  // at 10, and the child prints at depth 4 with 8. Unset slots give no line, but a child without
  // strings still gets a header.
  EXPECT_EQ(PrintToString(root, 3, 2),
            "      3:  title\n"
            "          second line\n"
            "        4:  <no header>\n");
  // A two-digit depth is followed by one space instead of two, so the title still starts 4 columns
  // after the indentation.
  EXPECT_EQ(PrintToString(root, 12, 2),
            std::string(24, ' ') + "12: title\n" + std::string(28, ' ') + "second line\n" + std::string(26, ' ') +
                "13: <no header>\n");
}

TEST(StringTree, SetStringGrowsAndReturnsThePrevious) {
  StringTree t(1, 0, 0, 0);
  EXPECT_EQ(t.SetString(4, Dup("far")), nullptr);  // growth 0 still stores
  EXPECT_STREQ(t.GetString(4), "far");
  EXPECT_EQ(t.GetString(5), nullptr);
  Text old = t.SetString(4, Dup("new"));
  EXPECT_STREQ(old.get(), "far");
  EXPECT_EQ(t.GetString(-1), nullptr);

  // The arguments are string count, string growth, child count and child growth. Storing past the
  // end makes the list index plus growth long, so child 1 with growth 5 gives the 6 slots counted
  // below.
  StringTree g(2, 3, 0, 5);
  g.SetString(5, Dup("x"));
  g.SetString(7, Dup("y"));  // inside the grown list: 5 + 3 = 8 entries
  g.SetString(8, Dup("z"));
  EXPECT_STREQ(g.GetString(7), "y");
  g.SetChild(1, std::make_unique<StringTree>(0, 0, 0, 0));
  EXPECT_EQ(g.GetChildCount(), 6);
  EXPECT_EQ(g.GetChild(6), nullptr);
  EXPECT_EQ(StringTree(0, 0, 0, 0).GetString(0), nullptr);
}

TEST(StringTree, ObjectTreeGolden) {
  SmartPointer<Object> o(new Object);
  EXPECT_STREQ(StringTree::FormatTitle(Object::TYPE, nullptr).get(), "QelObject");
  auto deferred = o->GetStringTree(false);
  ASSERT_TRUE(deferred->IsDeferred());
  EXPECT_STREQ(deferred->GetString(0), "QelObject [0.03kb]");  // 30 bytes on disk

  o->SetName("box");
  auto tree = deferred->Expand();
  // Going through uint32_t before widening keeps an ID with its top bit set from being
  // sign-extended into a 64-bit pointer.
  const void* id = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(o->GetID())));
  // The name was set after the deferred tree was made, yet it shows here: Expand reads the
  // object's present state. The count of 1 is o alone, so the deferred tree holds no reference and
  // the object must outlive it.
  EXPECT_EQ(PrintToString(*tree, 0, 2), "0:  QelObject <box>\n"
                                        "    this = " + Pointer(o.Get()) + "\n"
                                        "    ID   = " + Pointer(id) + "\n"
                                        "    refs = 1\n");
  EXPECT_EQ(tree->GetChildCount(), 0);
  EXPECT_EQ(StringTree(1, 0, 0, 0).Expand(), nullptr);
}

TEST(StringTree, ControllersChildListsTheChainInOrder) {
  SampleNode node;
  auto* first = new SampleController;
  auto* second = new SampleController;
  first->SetName("first");
  second->SetName("second");
  node.AttachController(first);
  node.AttachController(second);
  // The qualified call runs Object's own version even where a derived class overrides it. Although
  // a full tree is asked for, the controllers in it come back deferred.
  auto tree = node.Object::GetStringTree(true);
  ASSERT_EQ(tree->GetChildCount(), 1);
  StringTree* controllers = tree->GetChild(0);
  EXPECT_STREQ(controllers->GetString(0), "Controllers");
  ASSERT_EQ(controllers->GetChildCount(), 2);
  EXPECT_TRUE(controllers->GetChild(0)->IsDeferred());
  EXPECT_EQ(std::string(controllers->GetChild(0)->GetString(0)).rfind("QelController <first> [", 0), 0u);
  EXPECT_EQ(std::string(controllers->GetChild(1)->GetString(0)).rfind("QelController <second> [", 0), 0u);
}

TEST(StringTree, DeferredTitleOfAHugeNameIsCut) {
  Object o;
  std::string name(5000, 'n');
  o.SetName(name.c_str());
  auto t = o.GetStringTree(false);
  EXPECT_EQ(std::strlen(t->GetString(0)), 1023u);
  EXPECT_EQ(PrintToString(*t, 0, 0), "0:  QelObject <" + name + ">\n");  // Print shows the stored title
}

TEST(StringTree, FormatsGolden) {
  const char* modes[] = {"CLAMP", "WRAP", "CYCLE"};
  float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Enum values outside the three names, here 7 and -1, print as plain numbers. The largest finite
  // float and double count as infinity. The matrix array lists rows but is printed by columns, so
  // c0 takes 1, 4, 7.
  const std::pair<Text, const char*> cases[] = {
      {StringTree::FormatBool(true, "on ="), "on = true"},
      {StringTree::FormatBool(false, "on ="), "on = false"},
      {StringTree::FormatChar('c', "c ="), "c = c"},
      {StringTree::FormatEnum(1, modes, 3, "repeat ="), "repeat = WRAP"},
      {StringTree::FormatEnum(7, modes, 3, "repeat ="), "repeat = 7"},
      {StringTree::FormatEnum(-1, modes, 3, "repeat ="), "repeat = -1"},
      {StringTree::FormatString("text", "s ="), "s = text"},
      {StringTree::FormatULong(4000000000u, "u ="), "u = 4000000000"},
      {StringTree::FormatLong(-5, "l ="), "l = -5"},
      {StringTree::FormatUShort(65535, "h ="), "h = 65535"},
      {StringTree::FormatShort(-2, "h ="), "h = -2"},
      {StringTree::FormatUChar(200, "b ="), "b = 200"},
      {StringTree::FormatFloat(1.5f, "f ="), "f = 1.500000"},
      {StringTree::FormatFloat(FLT_MAX, "f ="), "f = INFINITY"},
      {StringTree::FormatFloat(-FLT_MAX, "f ="), "f = -INFINITY"},
      {StringTree::FormatFloat(NAN, "f ="), "f = NAN"},
      {StringTree::FormatDouble(DBL_MAX, "d ="), "d = INFINITY"},
      {StringTree::FormatDouble(0.25, "d ="), "d = 0.250000"},
      {StringTree::FormatVector2(1, -1, "v ="), "v = (x: 1.000000, y: -1.000000)"},
      {StringTree::FormatVector3(1, 2, 3, "v ="), "v = (x: 1.000000, y: 2.000000, z: 3.000000)"},
      {StringTree::FormatSphere(0, 0, 0, 2, "s ="), "s = (x: 0.000000, y: 0.000000, z: 0.000000, r: 2.000000)"},
      {StringTree::FormatColorRGB(1, 0.5f, 0, "c ="), "c = (r: 1.000000, g: 0.500000, b: 0.000000)"},
      {StringTree::FormatQuaternion(1, 0, 0.5f, 0, "q ="), "q = (w: 1.000, x: 0.000, y: 0.500, z: 0.000)"},
      {StringTree::FormatMatrix3(m, "m ="),
       "m = [c0:(1.000,4.000,7.000),c1:(2.000,5.000,8.000),c2:(3.000,6.000,9.000)]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_STREQ(text.get(), expected);
  char big[8];
  // The full text would be 123456.000000, but 8 bytes hold 7 characters and the terminator.
  StringTree::FloatToText(123456.0f, big, sizeof big);  // cut to the buffer
  EXPECT_STREQ(big, "123456.");
}

TEST(StringTree, FilesOfTrees) {
  StringTree t(1, 0, 0, 0);
  t.SetString(0, Dup("only"));
  EXPECT_FALSE(t.SaveFile(plat::join_path(testing::TempDir(), "no/such/dir/t.txt").c_str(), 2));
  std::string path = plat::join_path(testing::TempDir(), "tree.txt");
  ASSERT_TRUE(t.SaveFile(path.c_str(), 2));

  Stream s;
  auto* n = new SampleNode;
  n->SetName("scene");
  s.Insert(n);
  ASSERT_TRUE(s.SaveStringTrees(path.c_str(), 2));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::read_whole_file(path, bytes));
  // The second save replaced the first tree's text. The path titles the root, and the node follows
  // one level down.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0:  " + path + "\n  1:  QelSampleNode <scene>\n");
}

}  // namespace
