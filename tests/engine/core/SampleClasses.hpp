#pragma once
// Small concrete engine classes for the tests and the stream fuzzer: a node that holds
// children and a value, a controller that chains through the stream, and a parameter
// controller. They follow the rules every engine class follows (base part first, Load and
// Link in the same order, GetDiskUsed equal to what Save writes).

#include <vector>

#include "engine/core/OstiController.hpp"
#include "engine/core/Stream.hpp"

// Number of sample objects alive, to see that loads release what they create.
extern int g_liveSamples;

class SampleNode : public Object {
  ENGINE_DECLARE_CLASS

 public:
  SampleNode();
  ~SampleNode() override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  int GetMemoryUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

  void AddChild(Object* child) { m_children.emplace_back(child); }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  Object* GetChild(int i) const { return m_children[i]; }

  float m_value = 0.0f;
  int m_versionSeenByLoad = 0;  // the stream version while this node was loading

 private:
  std::vector<SmartPointer<Object>> m_children;
};

class SampleController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  SampleController();
  ~SampleController() override;

  bool Update(float) override { return false; }
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
};

// A controller with the base record (32 bytes after the Object part); its update records
// the control time it maps to.
class SampleTimedController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  SampleTimedController();
  ~SampleTimedController() override;
  bool Update(float time) override;

  float m_lastControlTime = -1.0f;
  int m_updates = 0;
};

// A class with an empty creator, as the effect states have.
class SampleEffect : public Object {
  ENGINE_DECLARE_CLASS
};

class SampleOstiController : public OstiController {
  ENGINE_DECLARE_CLASS

 public:
  bool Update(float) override { return false; }
  void UpdateTimeRange() override {}
};
