#include <gtest/gtest.h>

#include "engine/core/VETMesh.hpp"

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

  SmallSet<Triangle> triangles;
  EXPECT_TRUE(triangles.InsertTriangle(Triangle(2, 5, 9)));
  EXPECT_FALSE(triangles.InsertTriangle(Triangle(2, 9, 5)));  // other winding: the same here
  EXPECT_FALSE(triangles.InsertTriangle(Triangle(9, 2, 5)));
  EXPECT_EQ(triangles.GetQuantity(), 1);
  EXPECT_TRUE(triangles.InsertTriangle(Triangle(2, 5, 8)));
  EXPECT_FALSE(triangles.RemoveTriangle(Triangle(1, 5, 9)));
  EXPECT_TRUE(triangles.RemoveTriangle(Triangle(5, 2, 9)));
  ASSERT_EQ(triangles.GetQuantity(), 1);
  EXPECT_EQ(triangles[0].third, 8);
}

TEST(VETMesh, AttributesCopyTheirSetsAndData) {
  int user = 0;
  VETMesh::VertexAttribute vertex;
  EXPECT_EQ(vertex.data, nullptr);
  for (int i = 0; i < 10; ++i) vertex.edges.InsertEdge(Edge(0, i + 1));
  vertex.triangles.InsertTriangle(Triangle(0, 1, 2));
  vertex.data = &user;
  VETMesh::VertexPair pair(4, vertex);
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
  VETMesh& mesh = counting;
  void* data = nullptr;
  mesh.OnEdgeInsert(Edge(1, 2), true, data);
  mesh.OnVertexInsert(1, true, data);  // the base does nothing
  EXPECT_EQ(counting.calls, 1);
  EXPECT_EQ(data, &counting);
}

}  // namespace
