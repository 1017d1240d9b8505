#pragma once
// The base of the procedural effects that hang on a spatial in a chain of their own: the
// spatial holds the first, each effect the next, and each names its owner with a plain
// pointer. The spatial updates them with the scene time and lets them draw when it is
// drawn as a mesh; the base draws nothing.

#include "engine/core/Object.hpp"

class Spatial;

class EffectState : public Object {
  ENGINE_DECLARE_CLASS

 public:
  ~EffectState() override;

  virtual void SetOwner(Spatial* owner);
  virtual int GetEffectType() const = 0;
  // Runs every attached controller, whatever its mode; true.
  virtual bool Update(float time);
  virtual bool Initialize();
  virtual bool Draw();

  Spatial* GetOwner() const { return m_owner; }
  EffectState* GetNext() const { return m_next; }
  void SetNext(EffectState* next) { m_next = next; }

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
  // An owner whose chain does not hold this effect is cleared.
  void CheckBackPointers() override;

 protected:
  EffectState();

 private:
  Spatial* m_owner = nullptr;
  SmartPointer<EffectState> m_next;
};
