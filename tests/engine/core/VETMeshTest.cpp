/*
 * Checks a triangle mesh that keeps vertex, edge and triangle tables in step as triangles come and
 * go. The first tests cover the building blocks: keys that bring equal edges and equally wound
 * triangles to one form, and small growing sets that compare by those keys. LoggingMesh then
 * records the hooks, and ExpectMatchesModel derives the expected tables from a plain set of
 * triangles after random changes. Small hand-made meshes, loaded through Fill, serve the queries,
 * component splits, orientation and text dump.
 */
#include <gtest/gtest.h>

#include "engine/core/VETMesh.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Edge = VETMesh::Edge;
using Triangle = VETMesh::Triangle;

TEST(VETMesh, EdgeKeysPutTheSmallerIndexFirst) {
  Edge e(7, 3);
  EXPECT_EQ(e.first, 3);
  EXPECT_EQ(e.second, 7);
  EXPECT_EQ(Edge(3, 7), e);
  EXPECT_EQ(Edge(4, 4).first, 4);
}

TEST(VETMesh, TriangleKeysRotateTheSmallestIndexFirstKeepingTheWinding) {
  struct Case {
    int a, b, c;
    int first, second, third;
  };
  // The key is a rotation, so the winding survives: (2, 3, 1) starts at its last entry and gives
  // (1, 2, 3), while (1, 3, 2) stays as it is. With a repeat, (5, 5, 9) cannot start at a, since 5
  // < 5 is false, and starts at b, giving (5, 9, 5).
  const Case cases[] = {
      {1, 2, 3, 1, 2, 3}, {2, 3, 1, 1, 2, 3}, {3, 1, 2, 1, 2, 3},  // one winding
      {1, 3, 2, 1, 3, 2}, {3, 2, 1, 1, 3, 2}, {2, 1, 3, 1, 3, 2},  // the other
      // Repeated indices: a when a < b and a < c, b when b <= a and b < c, else c.
      {5, 5, 9, 5, 9, 5}, {5, 9, 5, 5, 5, 9}, {9, 5, 5, 5, 9, 5}, {4, 4, 4, 4, 4, 4},
  };
  for (const Case& c : cases) {
    Triangle t(c.a, c.b, c.c);
    EXPECT_EQ(t.first, c.first) << c.a << c.b << c.c;
    EXPECT_EQ(t.second, c.second) << c.a << c.b << c.c;
    EXPECT_EQ(t.third, c.third) << c.a << c.b << c.c;
  }
}

TEST(SmallSet, GrowsByItsStepAndKeepsOrder) {
  SmallSet<Edge> set;
  EXPECT_EQ(set.GetCapacity(), 8);
  EXPECT_EQ(set.GetGrowth(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(set.InsertEdge(Edge(i, i + 1)));
  EXPECT_EQ(set.GetCapacity(), 8);
  // The ninth item finds 8 places taken, so capacity rises by the growth step to 16 and the
  // earlier items keep their positions.
  EXPECT_TRUE(set.InsertEdge(Edge(20, 10)));
  EXPECT_EQ(set.GetCapacity(), 16);
  EXPECT_EQ(set.GetQuantity(), 9);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(set[i], Edge(i, i + 1));
  EXPECT_EQ(set[8], Edge(10, 20));

  SmallSet<Triangle> small(2, 2);
  for (int i = 0; i < 5; ++i) small.InsertTriangle(Triangle(i, i + 1, i + 2));
  EXPECT_EQ(small.GetCapacity(), 6);
  EXPECT_EQ(small.GetQuantity(), 5);
}

TEST(SmallSet, InsertAndRemoveUseTheSetEquality) {
  SmallSet<Edge> edges;
  EXPECT_TRUE(edges.InsertEdge(Edge(1, 2)));
  EXPECT_FALSE(edges.InsertEdge(Edge(2, 1)));
  EXPECT_TRUE(edges.InsertEdge(Edge(1, 3)));
  EXPECT_TRUE(edges.InsertEdge(Edge(2, 3)));
  EXPECT_FALSE(edges.RemoveEdge(Edge(5, 6)));
  EXPECT_EQ(edges.GetQuantity(), 3);
  EXPECT_TRUE(edges.RemoveEdge(Edge(3, 1)));  // closes the gap in order
  ASSERT_EQ(edges.GetQuantity(), 2);
  EXPECT_EQ(edges[0], Edge(1, 2));
  EXPECT_EQ(edges[1], Edge(2, 3));

  // Triangles are equal only in the same winding: a triangle and its reverse are two items,
  // and removing one leaves the other.
  SmallSet<Triangle> triangles;
  EXPECT_TRUE(triangles.InsertTriangle(Triangle(2, 5, 9)));
  EXPECT_TRUE(triangles.InsertTriangle(Triangle(2, 9, 5)));
  EXPECT_FALSE(triangles.InsertTriangle(Triangle(9, 2, 5)));  // a rotation of (2, 5, 9)
  EXPECT_EQ(triangles.GetQuantity(), 2);
  EXPECT_TRUE(triangles.InsertTriangle(Triangle(2, 5, 8)));
  EXPECT_FALSE(triangles.RemoveTriangle(Triangle(1, 5, 9)));
  // (5, 9, 2) rotates to (2, 5, 9), the first item. The two left close up in order, so its reverse
  // moves to the front.
  EXPECT_TRUE(triangles.RemoveTriangle(Triangle(5, 9, 2)));
  ASSERT_EQ(triangles.GetQuantity(), 2);
  EXPECT_EQ(triangles[0], Triangle(2, 9, 5));
  EXPECT_EQ(triangles[1].third, 8);
}

TEST(VETMesh, AttributesCopyTheirSetsAndData) {
  int user = 0;
  VETMesh::VertexAttribute vertex;
  EXPECT_EQ(vertex.data, nullptr);
  for (int i = 0; i < 10; ++i) vertex.edges.InsertEdge(Edge(0, i + 1));
  vertex.triangles.InsertTriangle(Triangle(0, 1, 2));
  vertex.data = &user;
  VETMesh::VertexPair pair(4, vertex);
  // The originals change after the pair was made. The pair must keep its 10 edges and capacity 16,
  // so the sets are copied in depth, while data is a plain pointer and both copies share its
  // target.
  vertex.edges.RemoveEdge(Edge(0, 1));
  vertex.triangles.RemoveTriangle(Triangle(0, 1, 2));
  EXPECT_EQ(pair.first, 4);
  EXPECT_EQ(pair.second.data, &user);
  EXPECT_EQ(pair.second.edges.GetQuantity(), 10);
  EXPECT_EQ(pair.second.edges.GetCapacity(), 16);
  EXPECT_EQ(pair.second.edges[0], Edge(0, 1));
  EXPECT_EQ(pair.second.triangles.GetQuantity(), 1);

  VETMesh::EdgeAttribute edge(2, 2);
  edge.triangles.InsertTriangle(Triangle(0, 1, 2));
  VETMesh::EdgePair edgePair(Edge(1, 0), edge);
  edge.triangles.RemoveTriangle(Triangle(0, 1, 2));
  EXPECT_EQ(edgePair.second.triangles.GetQuantity(), 1);
  EXPECT_EQ(edgePair.second.triangles.GetCapacity(), 2);
  edgePair.second = edge;
  EXPECT_EQ(edgePair.second.triangles.GetQuantity(), 0);
}

TEST(VETMesh, HooksAreOverridable) {
  struct Counting : VETMesh {
    int calls = 0;
    void OnEdgeInsert(const Edge&, bool created, void*& data) override {
      ++calls;
      if (created) data = this;
    }
  };
  Counting counting;
  // Calls go through a base reference so that virtual dispatch is what reaches Counting. The hook
  // gets data by reference and may store into it; the base OnVertexInsert leaves the stored value
  // alone.
  VETMesh& mesh = counting;
  void* data = nullptr;
  mesh.OnEdgeInsert(Edge(1, 2), true, data);
  mesh.OnVertexInsert(1, true, data);  // the base does nothing
  EXPECT_EQ(counting.calls, 1);
  EXPECT_EQ(data, &counting);
}


// ---- the tables ----

using Tri = std::tuple<int, int, int>;

// Takes a Triangle rather than raw indices because its constructor does the rotation that makes
// equal triangles give equal tuples, which a std::set can then compare.
Tri Stored(const Triangle& t) { return {t.first, t.second, t.third}; }

// A mesh that logs its notifications.
struct LoggingMesh : VETMesh {
  // Entries read as kind, sign, indices, and a star when the table entry was created or destroyed:
  // e+02* is a new edge 0-2. Indices are joined without a separator, so only single digits read
  // clearly: triangles (1, 2, 13) and (1, 21, 3) would both give t+1213.
  std::vector<std::string> log;
  void OnVertexInsert(int v, bool created, void*&) override { log.push_back("v+" + std::to_string(v) + (created ? "*" : "")); }
  void OnVertexRemove(int v, bool destroyed, void*) override { log.push_back("v-" + std::to_string(v) + (destroyed ? "*" : "")); }
  void OnEdgeInsert(const Edge& e, bool created, void*&) override {
    log.push_back("e+" + std::to_string(e.first) + std::to_string(e.second) + (created ? "*" : ""));
  }
  void OnEdgeRemove(const Edge& e, bool destroyed, void*) override {
    log.push_back("e-" + std::to_string(e.first) + std::to_string(e.second) + (destroyed ? "*" : ""));
  }
  void OnTriangleInsert(const Triangle& t, bool created, void*&) override {
    log.push_back("t+" + std::to_string(t.first) + std::to_string(t.second) + std::to_string(t.third) + (created ? "*" : ""));
  }
  void OnTriangleRemove(const Triangle& t, bool destroyed, void*) override {
    log.push_back("t-" + std::to_string(t.first) + std::to_string(t.second) + std::to_string(t.third) + (destroyed ? "*" : ""));
  }
};

// Compares every table and set with what the list of triangles present implies.
void ExpectMatchesModel(const VETMesh& mesh, const std::set<Tri>& present) {
  std::map<int, std::set<Tri>> vertexTriangles;
  std::map<int, std::set<std::pair<int, int>>> vertexEdges;
  std::map<std::pair<int, int>, std::set<Tri>> edgeTriangles;
  for (const Tri& t : present) {
    int c[3] = {std::get<0>(t), std::get<1>(t), std::get<2>(t)};
    for (int k = 0; k < 3; ++k) {
      vertexTriangles[c[k]].insert(t);
      // Side k runs from corner k to the next, with 2 wrapping to 0. Ordering the ends matches the
      // Edge key, so triangles (0, 1, 2) and (1, 3, 2) both file their common side under {1, 2}.
      std::pair<int, int> e(std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3]));
      edgeTriangles[e].insert(t);
      vertexEdges[c[k]].insert(e);
      vertexEdges[c[(k + 1) % 3]].insert(e);
    }
  }
  // With distinct keys, equal sizes plus membership of each stored triangle mean that both sets
  // are the same. A failed ASSERT leaves only this helper, which is why the random test asks
  // HasFailure afterwards.
  ASSERT_EQ(mesh.GetTriangleQuantity(), static_cast<int>(present.size()));
  for (const auto& [t, data] : mesh.GetTriangles()) EXPECT_TRUE(present.count(Stored(t)));
  ASSERT_EQ(mesh.GetVertexQuantity(), static_cast<int>(vertexTriangles.size()));
  for (const auto& [v, attr] : mesh.GetVertices()) {
    std::set<Tri> triangles;
    for (int i = 0; i < attr.triangles.GetQuantity(); ++i) triangles.insert(Stored(attr.triangles[i]));
    EXPECT_EQ(triangles.size(), static_cast<size_t>(attr.triangles.GetQuantity())) << "duplicate at " << v;
    EXPECT_EQ(triangles, vertexTriangles[v]) << "vertex " << v;
    std::set<std::pair<int, int>> edges;
    for (int i = 0; i < attr.edges.GetQuantity(); ++i) edges.insert({attr.edges[i].first, attr.edges[i].second});
    EXPECT_EQ(edges.size(), static_cast<size_t>(attr.edges.GetQuantity()));
    EXPECT_EQ(edges, vertexEdges[v]) << "vertex " << v;
  }
  ASSERT_EQ(mesh.GetEdgeQuantity(), static_cast<int>(edgeTriangles.size()));
  for (const auto& [e, attr] : mesh.GetEdges()) {
    std::set<Tri> triangles;
    for (int i = 0; i < attr.triangles.GetQuantity(); ++i) triangles.insert(Stored(attr.triangles[i]));
    EXPECT_EQ(triangles.size(), static_cast<size_t>(attr.triangles.GetQuantity()));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(triangles, (edgeTriangles[{e.first, e.second}])) << "edge " << e.first << "," << e.second;
  }
}

TEST(VETMesh, RandomAddsAndDeletesKeepEveryTableInStepWithTheTriangles) {
  // The fixed seed repeats the same run under one standard library. Twelve vertices allow 220
  // corner triples in two windings, few enough for shared edges to be common within 600 steps.
  std::mt19937 random(31);
  LoggingMesh mesh;
  std::set<Tri> present;
  std::vector<Tri> added;
  for (int step = 0; step < 600; ++step) {
    std::uniform_int_distribution<int> vertex(0, 11);
    int a = vertex(random), b = vertex(random), c = vertex(random);
    if (a == b || b == c || a == c) continue;
    // Roughly one step in three deletes. The added list is not pruned, so the pick may be a
    // triangle already gone, which exercises deleting absent ones too.
    const bool remove = !added.empty() && random() % 3 == 0;
    if (remove) {
      Tri t = added[random() % added.size()];
      a = std::get<0>(t), b = std::get<1>(t), c = std::get<2>(t);
      // Sometimes the reverse, which may or may not be present.
      if (random() % 4 == 0) std::swap(b, c);
      // The rotated order (b, c, a) names the same triangle, so deletion has to normalise its
      // arguments just as insertion does.
      mesh.DeleteTriangle(b, c, a);
      present.erase(Stored(Triangle(a, b, c)));
    } else {
      if (!added.empty() && random() % 4 == 0) {
        Tri t = added[random() % added.size()];  // the reverse of an earlier one
        a = std::get<0>(t), b = std::get<2>(t), c = std::get<1>(t);
      }
      mesh.AddTriangle(a, b, c);
      present.insert(Stored(Triangle(a, b, c)));
      added.push_back(Stored(Triangle(a, b, c)));
    }
    ExpectMatchesModel(mesh, present);
    if (HasFailure()) {
      ADD_FAILURE() << "at step " << step;
      return;
    }
  }
  mesh.DeleteAllTriangles();
  ExpectMatchesModel(mesh, {});
}

TEST(VETMesh, NotificationsComeInOrderWithTheirFlags) {
  LoggingMesh mesh;
  mesh.AddTriangle(2, 0, 1);
  // Hooks follow the argument order: vertices 2, 0, 1, then the sides 2-0, 0-1, 1-2 with the
  // smaller index written first, then the triangle under its rotated key.
  EXPECT_EQ(mesh.log, (std::vector<std::string>{"v+2*", "v+0*", "v+1*", "e+02*", "e+01*", "e+12*", "t+012*"}));
  mesh.log.clear();
  mesh.AddTriangle(0, 1, 2);  // the same triangle: notified again, nothing created
  EXPECT_EQ(mesh.log, (std::vector<std::string>{"v+0", "v+1", "v+2", "e+01", "e+12", "e+02", "t+012"}));
  EXPECT_EQ(mesh.GetTriangleQuantity(), 1);
  mesh.AddTriangle(1, 3, 2);
  mesh.log.clear();
  mesh.DeleteTriangle(5, 6, 7);  // absent
  EXPECT_TRUE(mesh.log.empty());
  mesh.DeleteTriangle(1, 2, 0);
  // Triangle (1, 3, 2) still uses vertices 1 and 2 and edge 1-2, so these are notified without a
  // star. Vertex 0 and its two edges lose their last triangle and are destroyed.
  EXPECT_EQ(mesh.log, (std::vector<std::string>{"v-1", "v-2", "v-0*", "e-12", "e-02*", "e-01*", "t-012*"}));
  mesh.log.clear();
  mesh.DeleteTriangle(3, 2, 1);
  EXPECT_EQ(mesh.log, (std::vector<std::string>{"v-3*", "v-2*", "v-1*", "e-23*", "e-12*", "e-13*", "t-132*"}));
  EXPECT_EQ(mesh.GetVertexQuantity() + mesh.GetEdgeQuantity() + mesh.GetTriangleQuantity(), 0);
}

TEST(VETMesh, TablesAreOrderedByTheLastIndexFirst) {
  VETMesh mesh;
  const int triangles[][3] = {{0, 3, 1}, {1, 2, 0}, {0, 1, 4}, {2, 4, 1}, {0, 2, 3}};
  for (const auto& t : triangles) mesh.AddTriangle(t[0], t[1], t[2]);
  std::vector<std::pair<int, int>> edges;
  for (const auto& [e, attr] : mesh.GetEdges()) edges.push_back({e.first, e.second});
  // The larger index decides first, so (1, 2) comes before (0, 3); among equal ones the smaller
  // index decides. The order of adding does not show.
  EXPECT_EQ(edges, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}, {2, 4}}));
  std::vector<Tri> order;
  for (const auto& [t, data] : mesh.GetTriangles()) order.push_back(Stored(t));
  EXPECT_EQ(order, (std::vector<Tri>{{0, 3, 1}, {0, 1, 2}, {0, 2, 3}, {0, 1, 4}, {1, 2, 4}}));
  std::vector<int> vertices;
  for (const auto& [v, attr] : mesh.GetVertices()) vertices.push_back(v);
  EXPECT_EQ(vertices, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(VETMesh, ReversedTwinsAreTwoTrianglesAndDeletingOneLeavesTheOther) {
  VETMesh mesh;
  mesh.AddTriangle(0, 1, 2);
  mesh.AddTriangle(0, 2, 1);
  EXPECT_EQ(mesh.GetTriangleQuantity(), 2);
  EXPECT_EQ(mesh.FindEdgeTriangles(1, 2)->GetQuantity(), 2);
  EXPECT_EQ(mesh.FindVertexTriangles(0)->GetQuantity(), 2);
  EXPECT_TRUE(mesh.IsClosedMesh());
  // (1, 0, 2) rotates to (0, 2, 1), the second twin. The three edges stay because the first twin
  // still uses them.
  mesh.DeleteTriangle(1, 0, 2);
  ASSERT_EQ(mesh.GetTriangleQuantity(), 1);
  EXPECT_EQ(mesh.GetEdgeQuantity(), 3);
  for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {2, 0}}) {
    const auto* set = mesh.FindEdgeTriangles(a, b);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetQuantity(), 1);
    EXPECT_EQ((*set)[0], Triangle(0, 1, 2));
  }
  EXPECT_EQ(mesh.FindVertexTriangles(2)->GetQuantity(), 1);
}

// A tetrahedron wound outwards, an open strip of three triangles, two disjoint triangles.
const std::vector<Tri> kTetrahedron = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
const std::vector<Tri> kStrip = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}};
const std::vector<Tri> kTwoPieces = {{0, 1, 2}, {3, 4, 5}};

void Fill(VETMesh& mesh, const std::vector<Tri>& triangles) {
  for (const Tri& t : triangles) mesh.AddTriangle(std::get<0>(t), std::get<1>(t), std::get<2>(t));
}

TEST(VETMesh, ClosednessManifoldAndComponentQueries) {
  struct Case {
    const char* name;
    const std::vector<Tri>* triangles;
    bool closed, manifold, single;
  };
  const std::vector<Tri> none, fan3 = {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}};
  // An empty mesh passes the three queries, having no edge or second piece to break them. The
  // strip has border edges with a single triangle, so it is open but manifold. In the last case
  // edge 0-1 carries three triangles, which breaks manifoldness.
  const Case cases[] = {
      {"empty", &none, true, true, true},           {"tetrahedron", &kTetrahedron, true, true, true},
      {"strip", &kStrip, false, true, true},        {"two pieces", &kTwoPieces, false, true, false},
      {"three at an edge", &fan3, false, false, true},
  };
  for (const Case& c : cases) {
    VETMesh mesh;
    Fill(mesh, *c.triangles);
    EXPECT_EQ(mesh.IsClosedMesh(), c.closed) << c.name;
    EXPECT_EQ(mesh.IsEdgeManifold(), c.manifold) << c.name;
    EXPECT_EQ(mesh.IsSingleComponent(), c.single) << c.name;
  }
}

TEST(VETMesh, StatisticsAsATable) {
  struct Case {
    const char* name;
    std::vector<Tri> triangles;
    VETMesh::Statistics s;
  };
  // The means count incidences. In the strip, 7 edges with 2 ends give 14 over 5 vertices, and 3
  // triangles with 3 corners or sides give 9 over 5 vertices and 9 over 7 edges. Vertex 2 has the
  // most, 4 edges and 3 triangles. An empty mesh reports zero means.
  const Case cases[] = {
      {"empty", {}, {0, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0}},
      {"tetrahedron", kTetrahedron, {4, 6, 4, 3.0f, 3.0f, 2.0f, 3, 3, 2}},
      {"strip", kStrip, {5, 7, 3, 14.0f / 5, 9.0f / 5, 9.0f / 7, 4, 3, 2}},
  };
  for (const Case& c : cases) {
    VETMesh mesh;
    Fill(mesh, c.triangles);
    const VETMesh::Statistics s = mesh.ComputeStatistics();
    EXPECT_EQ(std::tie(s.vertices, s.edges, s.triangles), std::tie(c.s.vertices, c.s.edges, c.s.triangles)) << c.name;
    EXPECT_FLOAT_EQ(s.edgesPerVertex, c.s.edgesPerVertex) << c.name;
    EXPECT_FLOAT_EQ(s.trianglesPerVertex, c.s.trianglesPerVertex) << c.name;
    EXPECT_FLOAT_EQ(s.trianglesPerEdge, c.s.trianglesPerEdge) << c.name;
    EXPECT_EQ(std::tie(s.mostEdgesAtVertex, s.mostTrianglesAtVertex, s.mostTrianglesAtEdge),
              std::tie(c.s.mostEdgesAtVertex, c.s.mostTrianglesAtVertex, c.s.mostTrianglesAtEdge))
        << c.name;
  }
}

TEST(VETMesh, ComponentsSplitInTheOrderOfTheirFirstTriangles) {
  VETMesh mesh;
  // Components follow the triangle table, not the order of adding: (0, 1, 2) ends in 2 and sorts
  // ahead of (3, 4, 5). The other two triangles share edge 4-5 and form one component.
  Fill(mesh, {{3, 4, 5}, {0, 1, 2}, {4, 6, 5}});
  std::vector<std::unique_ptr<VETMesh>> parts;
  mesh.SplitComponents(parts);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->GetTriangleQuantity(), 1);
  EXPECT_TRUE(parts[0]->HasTriangle(0, 1, 2));
  EXPECT_EQ(parts[1]->GetTriangleQuantity(), 2);
  std::vector<int> starts, indices;
  mesh.SplitComponentIndices(starts, indices);
  // Starts are offsets into indices, with the total as a final entry: component 1 takes entries 3
  // up to 9, two triangles.
  EXPECT_EQ(starts, (std::vector<int>{0, 3, 9}));
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 4, 6, 5}));
  VETMesh empty;
  empty.SplitComponentIndices(starts, indices);
  EXPECT_TRUE(starts.empty() && indices.empty());

  auto flipped = mesh.FlippedCopy();
  EXPECT_EQ(flipped->GetTriangleQuantity(), 3);
  EXPECT_TRUE(flipped->HasTriangle(0, 2, 1) && flipped->HasTriangle(4, 5, 6) && !flipped->HasTriangle(0, 1, 2));
}

TEST(VETMesh, OrientedSplitRewindsAStripAndRefusesAThreeTriangleEdge) {
  VETMesh mesh;
  // The middle triangle runs 1 -> 2 like the first one: wound against it.
  Fill(mesh, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}});
  std::vector<std::unique_ptr<VETMesh>> parts;
  ASSERT_TRUE(mesh.SplitOrientedComponents(parts));
  ASSERT_EQ(parts.size(), 1u);
  // Every inner edge is now crossed in opposite directions by its two triangles.
  for (const VETMesh* m : {static_cast<const VETMesh*>(parts[0].get()), static_cast<const VETMesh*>(&mesh)}) {
    EXPECT_EQ(m->GetTriangleQuantity(), 3);
    std::map<std::pair<int, int>, int> directed;
    for (const auto& [t, data] : m->GetTriangles()) {
      ++directed[{t.first, t.second}];
      ++directed[{t.second, t.third}];
      ++directed[{t.third, t.first}];
    }
    // Two neighbours wound alike would count the same directed side twice. Flipping the middle
    // triangle to (1, 3, 2) is enough, as it then runs 2 to 1 and 3 to 2. The loop covers mesh as
    // well, because the split rewinds it too.
    for (const auto& [e, n] : directed) EXPECT_EQ(n, 1) << e.first << "->" << e.second;
  }
  EXPECT_TRUE(mesh.HasTriangle(0, 1, 2));

  VETMesh fan;
  Fill(fan, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
  parts.clear();
  // Edge 0-1 has three triangles but only two directions, so two of them must run the same way
  // whatever is rewound. The call fails, yields no parts and keeps the windings of fan.
  EXPECT_FALSE(fan.SplitOrientedComponents(parts));
  EXPECT_TRUE(parts.empty());
  EXPECT_TRUE(fan.HasTriangle(0, 1, 2) && fan.HasTriangle(1, 0, 3) && fan.HasTriangle(0, 1, 4));
}

TEST(VETMesh, ExtractComponentTakesTheFirstComponentOut) {
  VETMesh mesh;
  Fill(mesh, {{0, 1, 2}, {0, 3, 4}});  // sharing vertex 0 only
  std::vector<int> indices;
  // A shared corner does not join components; a shared edge does. The return value counts indices,
  // 3 per triangle, and the extracted triangles leave the mesh.
  EXPECT_EQ(mesh.ExtractComponent(indices), 3);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(mesh.GetTriangleQuantity(), 1);
  EXPECT_TRUE(mesh.HasTriangle(0, 3, 4));

  VETMesh strip;
  Fill(strip, kStrip);
  indices.clear();
  EXPECT_EQ(strip.ExtractComponent(indices), 9);
  EXPECT_EQ(strip.GetTriangleQuantity(), 0);
  EXPECT_EQ(strip.GetVertexQuantity(), 0);
}

TEST(VETMesh, WriteTextDumpsTheTables) {
  VETMesh mesh;
  Fill(mesh, {{0, 1, 2}, {2, 1, 3}});
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  mesh.WriteText(file);
  std::rewind(file);
  std::string text;
  for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
  std::fclose(file);
  // Tables print in sorted order, but the sets inside an entry keep the order of insertion: vertex
  // 2 lists <1,2> before <0,2> because side 1-2 is added before 2-0. The second triangle (2, 1, 3)
  // appears under its key (1, 3, 2).
  EXPECT_EQ(text,
            "vertex quantity = 4\n"
            "v<0> : e <0,1> <0,2> : t <0,1,2> \n"
            "v<1> : e <0,1> <1,2> <1,3> : t <0,1,2> <1,3,2> \n"
            "v<2> : e <1,2> <0,2> <2,3> : t <0,1,2> <1,3,2> \n"
            "v<3> : e <1,3> <2,3> : t <1,3,2> \n"
            "\n"
            "edge quantity = 5\n"
            "e<0,1> : t <0,1,2> \n"
            "e<0,2> : t <0,1,2> \n"
            "e<1,2> : t <0,1,2> <1,3,2> \n"
            "e<1,3> : t <1,3,2> \n"
            "e<2,3> : t <1,3,2> \n"
            "\n"
            "triangle quantity = 2\n"
            "t<0,1,2>\n"
            "t<1,3,2>\n"
            "\n");
  EXPECT_FALSE(mesh.WriteText("/nonexistent-dir/mesh.txt"));
}

}  // namespace

