/*
 * Turns a list of triangles into a tree of splitting planes, cutting those that cross a plane.
 * Build takes the first triangle of a node's list as its plane, lets Sort place the others, makes
 * a mesh of the coplanar ones for slot 1 and queues the two sides as child nodes. Sort measures
 * the corners' distances and, for a crossing triangle, makes the pieces with Cut and Emit. Pieces
 * keep the winding and the attribute flags of their triangle, which CoplanarMesh later relies on.
 */
#include "engine/extras/BspTree.hpp"

#include <utility>

#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_CLASS(BspTree, BspNode)

namespace {

struct Corner {
  Vector3 position;
  Vector3 normal;
  ColorRGB color;
  Vector2f texcoord;
};

Corner CornerOf(const BspTriangle& t, int c) { return {t.position[c], t.normal[c], t.color[c], t.texcoord[c]}; }

// The point of edge a->b at t from a, every attribute interpolated alike; the normal
// scaled to unit length, or zero when it is too short.
Corner Cut(const Corner& a, const Corner& b, float t) {
  // The value t is a fraction of the way from a to b. Blending two unit normals shortens the
  // result, hence the rescaling; opposite normals can cancel out, and the length test avoids
  // dividing by almost nothing.
  Corner c;
  c.position = a.position + t * (b.position - a.position);
  c.normal = a.normal + t * (b.normal - a.normal);
  const float length = c.normal.Length();
  c.normal = length > BspTree::EPSILON ? c.normal / length : Vector3();
  c.color = ColorRGB(a.color.r + t * (b.color.r - a.color.r), a.color.g + t * (b.color.g - a.color.g),
                     a.color.b + t * (b.color.b - a.color.b));
  c.texcoord = {a.texcoord.x + t * (b.texcoord.x - a.texcoord.x), a.texcoord.y + t * (b.texcoord.y - a.texcoord.y)};
  return c;
}

void Emit(const BspTriangle& from, const Corner& a, const Corner& b, const Corner& c, std::vector<BspTriangle>& out) {
  BspTriangle t;
  // The flags come from the cut triangle, and attributes it lacks keep their default values in the
  // piece, whatever the corners hold.
  t.hasNormals = from.hasNormals;
  t.hasColors = from.hasColors;
  t.hasTexcoords = from.hasTexcoords;
  const Corner* corners[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    t.position[i] = corners[i]->position;
    if (t.hasNormals) t.normal[i] = corners[i]->normal;
    if (t.hasColors) t.color[i] = corners[i]->color;
    if (t.hasTexcoords) t.texcoord[i] = corners[i]->texcoord;
  }
  out.push_back(t);
}

// The mesh of a node's coplanar set: three vertices per triangle, with the attributes
// that every triangle of the set carries, drawn by a model effect.
SmartPointer<TriMesh> CoplanarMesh(const std::vector<BspTriangle>& set) {
  // One triangle without an attribute drops it for the whole mesh, since a vertex array must cover
  // all the vertices.
  bool normals = true, colors = true, texcoords = true;
  for (const BspTriangle& t : set) {
    normals = normals && t.hasNormals;
    colors = colors && t.hasColors;
    texcoords = texcoords && t.hasTexcoords;
  }
  const int count = static_cast<int>(set.size()) * 3;
  auto* vertices = new SmartVector3fDataContainer(count);
  SmartVector3fDataContainer* normalArray = normals ? new SmartVector3fDataContainer(count) : nullptr;
  SmartColorRGBDataContainer* colorArray = colors ? new SmartColorRGBDataContainer(count) : nullptr;
  SmartVector2fDataContainer* uvArray = texcoords ? new SmartVector2fDataContainer(count) : nullptr;
  auto* indices = new SmartIntDataContainer(count);
  for (size_t t = 0; t < set.size(); ++t) {
    for (int c = 0; c < 3; ++c) {
      // Vertices are not shared between triangles, so the index list simply counts up: corner 1 of
      // triangle 2 is vertex 7.
      const size_t v = 3 * t + static_cast<size_t>(c);
      vertices->GetElements()[v] = set[t].position[c];
      if (normalArray) normalArray->GetElements()[v] = set[t].normal[c];
      if (colorArray) colorArray->GetElements()[v] = set[t].color[c];
      if (uvArray) uvArray->GetElements()[v] = set[t].texcoord[c];
      indices->GetElements()[v] = static_cast<int32_t>(v);
    }
  }
  SmartPointer<TriMesh> mesh(new TriMesh(count, vertices, normalArray, colorArray, uvArray,
                                         static_cast<int>(set.size()), indices));
  mesh->AppendEffectState(new EffectModel);
  return mesh;
}

}  // namespace

BspTree::BspTree() = default;

BspTree::BspTree(std::vector<BspTriangle>& triangles) { Build(triangles); }

BspTree::~BspTree() = default;

void BspTree::Classify(const Plane& plane, const BspTriangle& triangle, std::vector<BspTriangle>& positive,
                       std::vector<BspTriangle>& negative, std::vector<BspTriangle>& coplanar) {
  // For a split triangle Sort has already appended the pieces to the two lists, so the default
  // case adds nothing.
  switch (Sort(plane, triangle, positive, negative)) {
    case WHOLE_POSITIVE:
      positive.push_back(triangle);
      break;
    case WHOLE_NEGATIVE:
      negative.push_back(triangle);
      break;
    case WHOLE_COPLANAR:
      coplanar.push_back(triangle);
      break;
    default:
      break;
  }
}

// Appends to the lists only when it returns SPLIT. For a whole triangle it just reports the side,
// which lets Build pass on an index instead of a copy.
int BspTree::Sort(const Plane& plane, const BspTriangle& triangle, std::vector<BspTriangle>& positive,
                  std::vector<BspTriangle>& negative) {
  float d[3];
  int positives = 0, negatives = 0;
  for (int c = 0; c < 3; ++c) {
    d[c] = plane.normal.Dot(triangle.position[c]) - plane.constant;
    if (d[c] > EPSILON) {
      ++positives;
    } else if (d[c] < -EPSILON) {
      ++negatives;
    } else {
      // Corners within EPSILON of the plane are set to exactly 0. They then count for neither
      // side, and the sign tests below treat them as lying on the plane instead of cutting tiny
      // slivers beside them.
      d[c] = 0.0f;
    }
  }
  // Corners on the plane do not cause a cut: distances (2, 0, 0) are wholly positive, and only
  // three zeros are coplanar.
  if (negatives == 0) return positives > 0 ? WHOLE_POSITIVE : WHOLE_COPLANAR;
  if (positives == 0) return WHOLE_NEGATIVE;

  // The straddling pair, looked for as (0,1), (0,2), (1,2); the cut edge j->k and the
  // third corner i keep the triangle's winding.
  int i, j, k;
  // At least one corner lies on each side by now, so when the first two pairs do not straddle, the
  // last one must. In all three choices j, k, i is a rotation of 0, 1, 2, which is what keeps the
  // winding.
  if (d[0] * d[1] < 0.0f) {
    j = 0, k = 1, i = 2;
  } else if (d[0] * d[2] < 0.0f) {
    j = 2, k = 0, i = 1;
  } else {
    j = 1, k = 2, i = 0;
  }
  const Corner ci = CornerOf(triangle, i), cj = CornerOf(triangle, j), ck = CornerOf(triangle, k);
  // The distances have opposite signs, so the divisor cannot be zero. Distances 3 at j and -1 at k
  // give 3 / 4, a cut three quarters of the way to k.
  const Corner p = Cut(cj, ck, d[j] / (d[j] - d[k]));
  // The third corner decides the pieces: on the plane, it gives one triangle per side; otherwise a
  // second cut q leaves one triangle on the side of the lone corner and a quad, emitted as two
  // triangles, on the other. Distances (1, -1, -1) give one positive and two negative pieces.
  if (d[j] > 0.0f) {
    if (d[i] < 0.0f) {
      const Corner q = Cut(ci, cj, d[i] / (d[i] - d[j]));
      Emit(triangle, p, q, cj, positive);
      Emit(triangle, p, ck, ci, negative);
      Emit(triangle, p, ci, q, negative);
    } else if (d[i] == 0.0f) {
      Emit(triangle, p, ci, cj, positive);
      Emit(triangle, p, ck, ci, negative);
    } else {
      const Corner q = Cut(ck, ci, d[k] / (d[k] - d[i]));
      Emit(triangle, p, q, cj, positive);
      Emit(triangle, q, ci, cj, positive);
      Emit(triangle, p, ck, q, negative);
    }
  } else {
    // The same three cases with the sides exchanged. Distances (2, 2, -2) choose j = 2, k = 0, i =
    // 1, which gives two positive pieces and one negative.
    if (d[i] > 0.0f) {
      const Corner q = Cut(cj, ci, d[j] / (d[j] - d[i]));
      Emit(triangle, p, ck, ci, positive);
      Emit(triangle, p, ci, q, positive);
      Emit(triangle, p, q, cj, negative);
    } else if (d[i] == 0.0f) {
      Emit(triangle, p, ck, ci, positive);
      Emit(triangle, p, ci, cj, negative);
    } else {
      const Corner q = Cut(ci, ck, d[i] / (d[i] - d[k]));
      Emit(triangle, p, ck, q, positive);
      Emit(triangle, cj, p, q, negative);
      Emit(triangle, cj, q, ci, negative);
    }
  }
  return SPLIT;
}

void BspTree::Build(std::vector<BspTriangle>& triangles) {
  // The triangles stay in one pool, pieces of cut ones appended; the lists of the work
  // items are indices into it, in list order.
  std::vector<BspTriangle> pool = std::move(triangles);
  // The caller's list is used up: clearing it after the move makes sure it ends empty.
  triangles.clear();
  struct Work {
    BspTree* node;
    std::vector<int32_t> list;
  };
  // An explicit stack replaces recursion, so a deep tree, such as one from many parallel
  // triangles, does not use up the call stack here.
  std::vector<Work> work(1);
  work[0].node = this;
  work[0].list.resize(pool.size());
  for (size_t i = 0; i < pool.size(); ++i) work[0].list[i] = static_cast<int32_t>(i);
  std::vector<BspTriangle> positivePieces, negativePieces;
  while (!work.empty()) {
    Work item = std::move(work.back());
    work.pop_back();
    // Reached for an empty input only, as child lists are queued only when filled. The root then
    // stays without children and with its plane untouched.
    if (item.list.empty()) continue;
    BspTree& node = *item.node;
    // A copy, because appending pieces to the pool below may move its elements.
    const BspTriangle first = pool[static_cast<size_t>(item.list.front())];
    node.modelPlane.normal = (first.position[1] - first.position[0]).UnitCross(first.position[2] - first.position[0]);
    node.modelPlane.constant = node.modelPlane.normal.Dot(first.position[0]);
    // Gives the node a usable world plane before the first transform update, matching a node that
    // is not moved, turned or scaled.
    node.worldPlane = node.modelPlane;

    std::vector<int32_t> positive, negative;
    // The first triangle goes in without being sorted. Each node thus uses up at least one
    // triangle of its list, whatever rounding does to its distances.
    std::vector<BspTriangle> coplanar = {first};
    for (size_t t = 1; t < item.list.size(); ++t) {
      const int32_t index = item.list[t];
      positivePieces.clear();
      negativePieces.clear();
      // The pieces go to separate lists, not straight into the pool, since the pool could move
      // while Sort still reads a triangle from it.
      switch (Sort(node.modelPlane, pool[static_cast<size_t>(index)], positivePieces, negativePieces)) {
        case WHOLE_POSITIVE:
          positive.push_back(index);
          break;
        case WHOLE_NEGATIVE:
          negative.push_back(index);
          break;
        case WHOLE_COPLANAR:
          coplanar.push_back(pool[static_cast<size_t>(index)]);
          break;
        default:
          for (const BspTriangle& piece : positivePieces) {
            // The index is taken before the append, so it is the piece's own place: in a pool of
            // 10 the first piece gets 10. Pieces take their triangle's place in the list order,
            // which decides the later planes.
            positive.push_back(static_cast<int32_t>(pool.size()));
            pool.push_back(piece);
          }
          for (const BspTriangle& piece : negativePieces) {
            negative.push_back(static_cast<int32_t>(pool.size()));
            pool.push_back(piece);
          }
          break;
      }
    }
    item.list = {};
    node.PutChildAt(1, CoplanarMesh(coplanar));
    if (!positive.empty()) {
      auto* child = new BspTree;
      // The child is attached before it is queued, so the bare pointer in the work item names a
      // node that already has its place in the tree.
      node.SetPositiveChild(child);
      work.push_back({child, std::move(positive)});
    }
    if (!negative.empty()) {
      auto* child = new BspTree;
      node.SetNegativeChild(child);
      work.push_back({child, std::move(negative)});
    }
  }
}

int BspTree::GetMemoryUsed() const {
  return BspNode::GetMemoryUsed() - static_cast<int>(sizeof(BspNode)) + static_cast<int>(sizeof(BspTree));
}

std::unique_ptr<StringTree> BspTree::GetStringTree(bool expand) const {
  // The builder captures nothing, so it can be handed over for the unexpanded form and called
  // directly for the expanded one.
  auto build = [](const Object& o) {
    const BspTree& self = static_cast<const BspTree&>(o);
    auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
    tree->SetString(0, StringTree::FormatTitle(BspTree::TYPE, self.GetName()));
    tree->SetChild(0, self.BspNode::GetStringTree(false));
    return tree;
  };
  if (!expand) return std::make_unique<StringTree>(*this, build, BspTree::TYPE);
  return build(*this);
}
