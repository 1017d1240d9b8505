#pragma once
// The player context: engine objects are loaded, bound, updated and drawn deep inside engine
// calls that carry no player arguments. Whoever hands control to the engine pushes a
// `PlayerContext` record onto one process-wide stack first (through `PlayerContextScope`, so
// that it is popped on every path), and engine code reads the top record to reach the
// player's time, time base, devices, file list, the scene-parameter list it publishes into
// and the matrices of the current draw.
//
// Main thread only: the stack and the timing-warning flag are plain globals without locks.

#include <cstddef>
#include <cstdint>

class ClassKindC;
class ClassUidC;
class DeviceSetC;
class FileHandleC;
class GfxDeviceC;
class ImportInterfaceC;
class ParameterC;
class TimeBaseC;

// What the engine asks of the scene-parameter list of the effect it works for: engine objects
// publish animatable parameters into named groups, keyed by (owner ID, parameter ID), where
// the owner ID is the Object ID of the publishing engine object, and find them again at draw
// time.
class SceneParamPublisher {
 public:
  virtual ~SceneParamPublisher();

  // The id of the named group called exactly `name` (case-sensitive); a new, empty group of
  // that name when there is none.
  virtual int32_t find_or_add_named_group(const char* name) = 0;
  // Enters `param` at the end of the group `groupId` (which then owns it; hidden unless
  // `visible`) and records it under (ownerId, paramId); a key already recorded keeps its old
  // entry. The parameter's index in its group, or -1 (nothing added) when the group does not
  // exist.
  virtual int32_t publish(int32_t ownerId, int32_t paramId, int32_t groupId, ParameterC* param,
                          bool visible) = 0;
  // The parameter recorded under (ownerId, paramId), or null.
  virtual ParameterC* find_published(int32_t ownerId, int32_t paramId) = 0;
};

// One record of the stack: a plain structure whose fields keep this order.
class PlayerContext {
 public:
  // Why a record was pushed. Nothing branches on it.
  enum Kind : int32_t { Initialise = 0, Publish = 1, Load = 2, Draw = 3, Save = 4 };

  // Kinds and forms of the matrix block: entry 5 × form + kind. The plain form holds the
  // matrix in row-major element order, the transposed form in the column-major order that
  // OpenGL reads and returns. Producers fill World, View and Projection only; readers form
  // the WorldView and WorldViewProjection products themselves.
  enum MatrixKind { World = 0, View = 1, Projection = 2, WorldView = 3, WorldViewProjection = 4 };
  enum MatrixForm { Plain = 0, Transposed = 1, Inverse = 2, InverseTransposed = 3 };
  static constexpr int MATRIX_COUNT = 20;
  static constexpr int MatrixIndex(MatrixForm form, MatrixKind kind) { return 5 * form + kind; }

  // All references null, the time 0, the matrices and the eye position zero; resets the
  // timing-warning flag.
  explicit PlayerContext(int32_t kind);

  int32_t kind;
  // The time in seconds; 0 unless set by SetTime.
  float seconds;
  // The time in player ticks.
  int32_t ticks;
  // Resolves the document's file names; null except while a scene file is imported.
  ImportInterfaceC* fileList;
  // The OpenGL device; null when not drawing.
  GfxDeviceC* device;
  // Null during load, save and initialisation.
  TimeBaseC* timeBase;
  // The document's devices; null when not drawing.
  DeviceSetC* deviceSet;
  // The scene-parameter list of the effect the engine works for; null when there is none.
  SceneParamPublisher* sceneParams;
  // 4×4 float matrices of the current draw, indexed by MatrixIndex.
  float matrices[MATRIX_COUNT][16];
  // The drawing camera's world location x, y, z and 1.
  float eyePosition[4];

  // Set once a key-timing warning has been shown, so that at most one is shown per record.
  static inline bool timingWarningShown = false;

  // The stack. Records are the pusher's automatic variables; the stack never owns one.
  static void Push(PlayerContext* context);
  // Removes the top record; nothing on an empty stack.
  static void Pop();
  // The top record, or null on an empty stack.
  static PlayerContext* Current();
  static size_t Depth();

  // Stores `ticks`, and with a time base the time in seconds as well.
  void SetTime(int32_t newTicks);
  // Seconds as ticks of the time base, truncated toward zero; 0 without a time base. A time
  // that is not a number gives 0, one beyond the int32 range its nearest end.
  int32_t SecondsToTicks(float time) const;

  // The handle of the document's file `name` through the record's file list, or null (also
  // for a null record or no file list). The name is cut at its second dot ("wall.png.png" is
  // looked up as "wall.png"); a miss is reported on the debugger output. A found file whose
  // importable refers to other files is shown the record's device set, time base and file
  // list.
  static FileHandleC* FindFileHandle(PlayerContext* context, const char* name,
                                     const ClassKindC& kind, const ClassUidC& uid);
  // The parameter published under (ownerId, paramId) in the current record's scene-parameter
  // list; null without a record or a list.
  static ParameterC* FindPublishedParam(int32_t ownerId, int32_t paramId);
};

// Pushes a record for as long as it lives. Leaving the scope pops the record and anything
// still pushed above it, so a pusher that returns early, or an inner one that forgot its pop,
// leaves no record of a finished scope on the stack.
class PlayerContextScope {
 public:
  explicit PlayerContextScope(PlayerContext& context);
  ~PlayerContextScope();
  PlayerContextScope(const PlayerContextScope&) = delete;
  PlayerContextScope& operator=(const PlayerContextScope&) = delete;

 private:
  size_t m_depth;
};
