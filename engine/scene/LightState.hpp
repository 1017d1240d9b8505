#pragma once
// Up to eight lights, filled from the front. The light state in force below a spatial is
// not the nearest one but the union of every light state on the path from the root.

#include <cstdint>

#include "engine/scene/Light.hpp"
#include "engine/scene/RenderState.hpp"

class LightState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  static constexpr int MAX_LIGHTS = 8;

  LightState();
  ~LightState() override;

  int GetStateType() const override { return LIGHT; }
  // A new state holding the lights of the row's light states from entry 0 to `depth`,
  // outermost first, each ID once, at most eight, packed from slot 0. Entries of the row
  // that are no light states add nothing. The caller takes the only reference.
  RenderState* SelectFromStack(int depth, RenderState* const* row) const override;
  // The state's own controllers, then each light's, in slot order.
  void UpdateControllers(float time) override;

  // The slot the light went into; MAX_LIGHTS for null, for a light whose ID is already in
  // the state (two loaded lights that share an ID count as one), and when every slot is
  // full.
  int AttachLight(Light* light);
  // The first slot holding a light of the light's ID, emptied; MAX_LIGHTS when none does.
  int DetachLight(Light* light);
  Light* GetLight(int index) const;
  int GetLightCount() const;
  SmartPointer<Light> RemoveLight(int index);
  void RemoveAllLights();

  // Stream part after the Object part (32 bytes): one link id per slot, 0 when empty.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  // The lights are entered only when the state itself was entered anew.
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

 private:
  SmartPointer<Light> m_lights[MAX_LIGHTS];
};
