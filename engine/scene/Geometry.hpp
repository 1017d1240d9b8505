#pragma once
// The drawable leaf of a scene: per-vertex data in shared containers (positions, normals,
// colours, four texture-coordinate sets and a fifth for bump mapping), a model-space
// bounding sphere, the fourteen states in force after the state pass, and optional vertex
// and pixel shaders with their constant tables. A container counts as empty when it is
// null or holds no elements; every operation treats the two alike.

#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/Spatial.hpp"

class Geometry : public Spatial {
  ENGINE_DECLARE_CLASS

 public:
  enum : int { TEXCOORD_SETS = 4, CONTAINER_COUNT = 8 };

  ~Geometry() override;

  // Model bound = the sphere fitted to the stored positions (at most vertex-quantity).
  virtual void ComputeModelBound();
  virtual void ComputeNormals() {}
  // Every non-empty container static; vertices and normals dynamic when a morph or skin
  // controller drives this geometry.
  void SetBufferUsage() override;

  // Replaces the eight containers by new ones of `quantity` elements (all null for <= 0).
  void Resize(int quantity);
  void SetArrays(int quantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                 SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* const texcoords[TEXCOORD_SETS],
                 SmartVector2fDataContainer* texcoordsB);

  int GetVertexQuantity() const { return m_vertexQuantity; }
  // The number of positions actually stored, at most the declared quantity and never < 0.
  int GetStoredVertexCount() const;
  SmartVector3fDataContainer* GetVertices() const { return m_vertices; }
  SmartVector3fDataContainer* GetNormals() const { return m_normals; }
  SmartColorRGBDataContainer* GetColors() const { return m_colors; }
  SmartVector2fDataContainer* GetTexcoords(int set) const {
    return set >= 0 && set < TEXCOORD_SETS ? m_texcoords[set].Get() : nullptr;
  }
  SmartVector2fDataContainer* GetTexcoordsB() const { return m_texcoordsB; }
  void SetNormals(SmartVector3fDataContainer* normals) { m_normals = normals; }
  const Sphere& GetModelBound() const { return m_modelBound; }

  VertexShader* GetVertexShader() const { return m_vertexShader; }
  PixelShader* GetPixelShader() const { return m_pixelShader; }
  ShaderConstants* GetVertexShaderConstants() const { return m_vertexConstants; }
  ShaderConstants* GetPixelShaderConstants() const { return m_pixelConstants; }
  void SetVertexShader(VertexShader* shader) { m_vertexShader = shader; }
  void SetPixelShader(PixelShader* shader) { m_pixelShader = shader; }
  void SetVertexShaderConstants(ShaderConstants* constants) { m_vertexConstants = constants; }
  void SetPixelShaderConstants(ShaderConstants* constants) { m_pixelConstants = constants; }

  // Filled by the state pass; entry 0 is null until the first one.
  SmartPointer<RenderState> effectiveStates[RenderState::TYPE_COUNT];

  // Shaders, then states, once the states are resolved; derived classes draw after this.
  void Draw(Renderer& renderer) override;
  void ComputeWorldTransform(float time) override;
  // The model bound through the world transform: centre through the world matrix, radius
  // times the world scale.
  void ComputeWorldBound() override;
  void ResolveRenderStates(RenderStateStack& stack) override;

  // Record after the Spatial part: vertex quantity, model bound (4 floats), the link ids of
  // the eight containers, then vertex shader, vertex constants, pixel shader, pixel
  // constants.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

 protected:
  Geometry();
  // A linked object, or null when it would hold this geometry in return.
  template <class T>
  T* Unlooped(T* linked) const {
    return linked && !Reaches(linked, this) ? linked : nullptr;
  }
  Geometry(int quantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
           SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* const texcoords[TEXCOORD_SETS],
           SmartVector2fDataContainer* texcoordsB, VertexShader* vertexShader, PixelShader* pixelShader,
           ShaderConstants* vertexConstants, ShaderConstants* pixelConstants);

  // The Geometry part of a string tree with `extraLines` free lines after its own three.
  std::unique_ptr<StringTree> BuildGeometryTree(int extraLines) const;
  // Register and save with the normals taken as `normals` (a mesh that rebuilds them
  // after loading passes null: they are neither registered nor linked).
  bool RegisterGeometry(Stream& stream, const Object* normals);
  void SaveGeometry(Stream& stream, const Object* normals) const;
  int MemoryOfFields() const;

  int32_t m_vertexQuantity = 0;
  SmartPointer<SmartVector3fDataContainer> m_vertices;
  SmartPointer<SmartVector3fDataContainer> m_normals;
  SmartPointer<SmartColorRGBDataContainer> m_colors;
  SmartPointer<SmartVector2fDataContainer> m_texcoords[TEXCOORD_SETS];
  SmartPointer<SmartVector2fDataContainer> m_texcoordsB;
  Sphere m_modelBound;
  SmartPointer<VertexShader> m_vertexShader;
  SmartPointer<PixelShader> m_pixelShader;
  SmartPointer<ShaderConstants> m_vertexConstants;
  SmartPointer<ShaderConstants> m_pixelConstants;

 private:
  template <class F>
  void ForEachContainer(F&& f) const;
};

// Whether a container holds at least one element.
template <class C>
inline bool HasElements(const C* container) {
  return container && container->GetCount() > 0;
}
