#pragma once
// The textures of the four texture units, one per slot. The innermost texture state on the
// path decides as a whole: units it leaves empty stay empty below it.

#include <cstdint>

#include "engine/scene/RenderState.hpp"
#include "engine/scene/Texture.hpp"

class TextureState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  static constexpr int MAX_TEXTURES = 4;

  TextureState();
  ~TextureState() override;

  int GetStateType() const override { return TEXTURE; }
  // The state's own controllers, then each texture's, in slot order.
  void UpdateControllers(float time) override;

  // Puts the texture (or null) into the slot; nothing for an index outside 0..3.
  void SetTexture(int index, Texture* texture);
  // Null for an index outside 0..3.
  Texture* GetTexture(int index) const;
  int GetTextureCount() const;
  SmartPointer<Texture> RemoveTexture(int index);
  void RemoveAllTextures();

  // Stream part after the Object part (16 bytes): one link id per slot, 0 when empty.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  // The textures are entered only when the state itself was entered anew.
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

 private:
  SmartPointer<Texture> m_textures[MAX_TEXTURES];
};
