/*
 * Holds the table of default states and resolves, per state type, which state is in force during a
 * scene walk. InstallDefaultState fills the table and InitStateStack copies it into entry 0 of the
 * rows, so a default installed later does not reach a stack already initialised. Pushes and pops
 * must then pair up per type before CopyEffectiveStates reads the result.
 */
#include "engine/scene/RenderState.hpp"

#include <cstring>

#include "engine/core/Controller.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(RenderState, Object)

namespace {
// Plain pointers, zero before any initialiser runs; the holders live in the concrete
// states' files.
constinit RenderState* s_defaultStates[RenderState::TYPE_COUNT] = {};

// Guards the array indexing below, since GetStateType is virtual and may return a number outside
// the table.
bool ValidType(int type) { return type >= 0 && type < RenderState::TYPE_COUNT; }
}  // namespace

RenderState::RenderState() = default;
RenderState::~RenderState() = default;

RenderState* RenderState::SelectFromStack(int depth, RenderState* const* row) const {
  return depth >= 0 && depth < RenderStateStack::ROW_SIZE ? row[depth] : nullptr;
}

void RenderState::UpdateControllers(float time) {
  // GetNext is read after Update returns, so a controller must still exist and be linked when its
  // update ends.
  for (Controller* c = GetFirstController(); c; c = c->GetNext()) c->Update(time);
}

int RenderState::GetMemoryUsed() const {
  // Swaps the base part for the whole class size, so the Object bytes are not counted twice.
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(RenderState));
}

std::unique_ptr<StringTree> RenderState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const RenderState&>(o).RenderState::GetStringTree(true); },
        RenderState::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(RenderState::TYPE, GetName()));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}

RenderState* RenderState::GetDefaultState(int type) { return ValidType(type) ? s_defaultStates[type] : nullptr; }

bool RenderState::InstallDefaultState(SmartPointer<RenderState>& holder, RenderState* state) {
  if (state == nullptr || !ValidType(state->GetStateType())) return false;
  // The holder takes its reference before the table stores the plain pointer, which owns nothing.
  holder = state;
  s_defaultStates[state->GetStateType()] = state;
  return true;
}

// ---- stacks ----

void InitStateStack(RenderStateStack& stack) {
  std::memset(stack.rows, 0, sizeof stack.rows);
  for (int type = 0; type < RenderState::TYPE_COUNT; ++type) {
    stack.rows[type][0] = s_defaultStates[type];
    stack.depths[type] = 0;
  }
}

bool PushState(RenderStateStack& stack, const RenderState* state) {
  if (state == nullptr) return false;
  int type = state->GetStateType();
  // The last usable index is 127: at depth 126 a push still fits, at 127 it is refused.
  if (!ValidType(type) || stack.depths[type] + 1 >= RenderStateStack::ROW_SIZE) return false;
  int depth = ++stack.depths[type];
  // The row stores a plain pointer and takes no reference, so the state must outlive its time on
  // the stack.
  stack.rows[type][depth] = const_cast<RenderState*>(state);
  return true;
}

// Only the type of the argument is used: whichever state is on top of that row goes, so pops must
// mirror the pushes.
void PopState(RenderStateStack& stack, const RenderState* state) {
  if (state == nullptr) return;
  int type = state->GetStateType();
  if (!ValidType(type)) return;
  if (stack.depths[type] > 0) {
    stack.rows[type][stack.depths[type]] = nullptr;
    --stack.depths[type];
  } else {
    stack.depths[type] = 0;
  }
}

void CopyEffectiveStates(const RenderStateStack& stack, SmartPointer<RenderState> (&states)[RenderState::TYPE_COUNT]) {
  for (int type = 0; type < RenderState::TYPE_COUNT; ++type) {
    int depth = stack.depths[type];
    RenderState* const* row = stack.rows[type];
    RenderState* effective = row[0];
    if (depth > 0) {
      // One class per type number, so the innermost state selects for its row as the
      // default would.
      const RenderState* selector = row[0] ? row[0] : row[depth];
      // With depth 2 and the base SelectFromStack this gives row[2]; an override may combine
      // row[0] to row[2] instead.
      effective = selector ? selector->SelectFromStack(depth, row) : nullptr;
    }
    states[type] = effective;
  }
}
