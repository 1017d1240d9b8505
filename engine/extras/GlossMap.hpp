#pragma once
// A subtree drawn with a gloss texture that masks its specular light: the renderer draws
// it once for the specular light only, then again with the gloss texture on a reserved
// unit, blended by the texture's alpha. A unit outside 0 to 3 leaves the texture state
// empty and the objects are drawn once, plainly. The objects are held by reference and
// kept force-culled.

#include "engine/extras/HiddenPart.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"

class GlossMap : public Node {
  ENGINE_DECLARE_CLASS

 public:
  GlossMap();
  GlossMap(Spatial* objects, Texture* glossTexture, int32_t textureUnit);
  ~GlossMap() override;

  Spatial* GetObjects() const { return m_objects.Get(); }
  TextureState* GetTextureState() const { return m_textureState; }
  BlendingState* GetBlendingState() const { return m_blending; }
  int32_t GetTextureUnit() const { return m_unit; }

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

 private:
  std::unique_ptr<StringTree> BuildTree() const;

  HiddenPart<Spatial> m_objects;
  SmartPointer<TextureState> m_textureState;
  SmartPointer<BlendingState> m_blending;
  int32_t m_unit = 0;
};
