#pragma once
// The base of the render states, the table of default states (one per state type) and the
// per-type stacks through which a scene walk resolves the states in force below a spatial.
//
// Default-table entries are filled by the concrete states' own source files; an entry whose
// state does not exist yet is null, and the stack operations accept that.

#include "engine/core/Object.hpp"

class RenderState : public Object {
  ENGINE_DECLARE_CLASS

 public:
  // State type numbers: the index of a state in every per-type array of the engine.
  enum StateType {
    ALPHA = 0,
    BLENDING,
    DITHER,
    CULL,
    FOG,
    LIGHT,
    MATERIAL,
    POLYGON_OFFSET,
    SHADE,
    TEXTURE,
    VERTEX_COLOR,
    WIREFRAME,
    ZBUFFER,
    CGFX,
    TYPE_COUNT
  };

  ~RenderState() override;

  virtual int GetStateType() const = 0;
  // The effective state of a row of the stack whose top entry is at `depth`: the innermost
  // pushed state. Kinds that combine the whole row override it.
  virtual RenderState* SelectFromStack(int depth, RenderState* const* row) const;
  // Runs every attached controller at `time`, in chain order.
  virtual void UpdateControllers(float time);

  int GetMemoryUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  // The default state of a type; null for a type outside 0..13 or one not installed.
  static RenderState* GetDefaultState(int type);
  // For the concrete states' static initialisers: the holder keeps the state alive for the
  // run, the table entry of its type points to it. False for a type outside 0..13.
  static bool InstallDefaultState(SmartPointer<RenderState>& holder, RenderState* state);

 protected:
  RenderState();
};

struct RenderStateStack {
  static constexpr int ROW_SIZE = 128;
  // Entry 0 of a row is the type's default; entries 1..depth the pushed states, outermost
  // first.
  RenderState* rows[RenderState::TYPE_COUNT][ROW_SIZE];
  int depths[RenderState::TYPE_COUNT];
};

// Entry 0 of each row = the type's default state, every depth 0.
void InitStateStack(RenderStateStack& stack);
// Stores the state one above its row's top; true when stored, false when the row is full
// (depth stays at 127) or the state is null or of no known type.
bool PushState(RenderStateStack& stack, const RenderState* state);
// Clears the top entry of the state's row and lowers the depth; at depth 0 nothing changes.
void PopState(RenderStateStack& stack, const RenderState* state);
// For each type, the state in force: the default at depth 0, else what the row's
// SelectFromStack gives (through the default, or the innermost state while no default
// exists). Assigning the state an entry already holds changes nothing.
void CopyEffectiveStates(const RenderStateStack& stack, SmartPointer<RenderState> (&states)[RenderState::TYPE_COUNT]);
