#pragma once
// A subtree lit per pixel through a normal map: the renderer draws it once unlit with the
// dot3 texture state, each mesh sending the direction towards the light in its tangent
// frame as its colours, and once more as usual, multiplied into the first pass. The light
// vectors go into a colour array of this node's own per mesh; the meshes' colours stay as
// they are. A bump-mapped mesh carries normals, texture coordinates set 0 (the tangent
// frames) and set B (the normal map's coordinates). The objects are held by reference and
// kept force-culled.

#include <unordered_map>
#include <vector>

#include "engine/extras/HiddenPart.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Light.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"

class Geometry;
class TriMesh;
struct BumpMapDraw;

class BumpMap : public Node {
  ENGINE_DECLARE_CLASS

 public:
  BumpMap();
  // Sets the bump texture's combiner to the dot product with the vertex colours and makes
  // the plain and lit texture states and the blending state of the second pass.
  BumpMap(Spatial* objects, Texture* bumpTexture, Light* light, bool modulated);
  ~BumpMap() override;

  Spatial* GetObjects() const { return m_objects.Get(); }
  Texture* GetBumpTexture() const { return m_bumpTexture; }
  TextureState* GetPlainTextureState() const { return m_plainState; }
  TextureState* GetLitTextureState() const { return m_litState; }
  Light* GetLight() const { return m_light; }
  BlendingState* GetBlendingState() const { return m_blending; }
  // The state of the first pass: the lit one when modulated, else the plain one.
  TextureState* GetTextureState() const { return modulated ? m_litState.Get() : m_plainState.Get(); }

  // The lit state's unit-1 colour: the light's diffuse colour times `color`, plus the
  // unit-2 colour when the renderer has at most two units.
  void SetDiffuseTerm(int textureUnitCount, const ColorRGB& color);
  // The lit state's unit-2 colour: the light's ambient colour times `color`.
  void SetAmbientTerm(const ColorRGB& color);

  // The direction towards the light at every vertex of the mesh, in the vertex's tangent
  // frame, encoded as a colour ((x + 1) / 2 ...); one entry per vertex, (0, 0, 0) for
  // vertices no triangle uses and (0, 0, 1) for degenerate corners. False, `colors` left
  // alone, for a mesh without normals or texture coordinates set 0 and for an ambient
  // light or none.
  bool ComputeLightVectors(const TriMesh& mesh, std::vector<ColorRGB>& colors) const;

  void Draw(Renderer& renderer) override;
  void ComputeWorldBound() override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

  bool modulated = false;

 private:
  static const ColorRGB* LightVectorsOf(const BumpMapDraw& draw, Geometry& mesh);
  std::unique_ptr<StringTree> BuildTree() const;
  // The references after the objects, in record order.
  Object* const* References(Object* out[5]) const;

  HiddenPart<Spatial> m_objects;
  SmartPointer<Texture> m_bumpTexture;
  SmartPointer<TextureState> m_plainState;
  SmartPointer<TextureState> m_litState;
  SmartPointer<Light> m_light;
  SmartPointer<BlendingState> m_blending;
  // The light vectors of each mesh the last draws met, rebuilt at every draw.
  std::unordered_map<const Geometry*, std::vector<ColorRGB>> m_scratch;
};
