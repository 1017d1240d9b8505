#pragma once
// The base of everything that has a place in a scene: local and offset transforms, the
// world matrices computed from them and from the parent, world rotate/translate/scale kept
// in step with them, a bounding sphere, the visibility flags, the render states that apply
// to the object and everything below it, and the chain of effect states attached to it.
//
// Bounds are world-space: every node bound is a sphere in world coordinates. A node merges
// its children's bounds as they are; a leaf carries its model bound into world space with
// its world transform. Picking rays and culling planes are world-space too.
//
// One frame of a scene root R at time t: R.UpdateRenderStates(null),
// R.RunPreprocessControllers(t), R.ComputeWorldTransform(t) (a node computes each child's
// transform and then its bound), R.ComputeWorldBound(), the bounds of R's ancestors,
// R.RunPostprocessControllers(t), then the renderer's DrawScene(R).

#include <forward_list>
#include <vector>

#include "engine/core/Containment.hpp"
#include "engine/core/Matrix4.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/scene/EffectState.hpp"
#include "engine/scene/RenderState.hpp"

class Renderer;
class RayHit;

class Spatial : public Object {
  ENGINE_DECLARE_CLASS

 public:
  // Animatable fields.
  enum ParamId {
    PARAM_LOCAL_TRANSLATE = 1025,
    PARAM_LOCAL_ROTATE = 1026,
    PARAM_LOCAL_SCALE = 1027,
    PARAM_LOCAL_SCALE_ROTATION = 1028,
    PARAM_VISIBLE = 1029,
  };

  ~Spatial() override;

  // ---- the scene passes ----
  virtual void RunPreprocessControllers(float time);
  virtual void RunPostprocessControllers(float time);
  // Appends a record for each hit below this object; never clears or sorts the list. The
  // direction must be unit length.
  virtual void CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits);
  virtual void Draw(Renderer& renderer) = 0;
  // Draw of every effect state in chain order.
  virtual void ApplyEffects();
  virtual void ComputeWorldTransform(float time);
  virtual void ComputeWorldBound() = 0;
  virtual void ResolveRenderStates(RenderStateStack& stack) = 0;

  // The draw entry: nothing when force-culled or when the renderer has no camera; Draw
  // when visible, with the camera's plane state restored afterwards.
  void DrawIfVisible(Renderer& renderer);
  // Resolves the states in force below this object; null builds a fresh stack from the
  // root's states down to this object's.
  void UpdateRenderStates(RenderStateStack* stack);
  void PushStatesFromRoot(RenderStateStack& stack) const;
  void PopStatesToRoot(RenderStateStack& stack) const;
  void ComputeWorldFromRoot(float time);
  void PropagateBoundToRoot();
  void RefreshTransformAndBound(float time, bool propagate);

  // ---- render states ----
  // New references; null when none of that type is listed.
  SmartPointer<RenderState> FindRenderState(int type) const;
  // Replaces the listed state of the same type and returns it, or prepends the state and
  // returns null.
  SmartPointer<RenderState> PutRenderState(RenderState* state);
  SmartPointer<RenderState> TakeRenderStateOfType(int type);
  void ClearRenderStates();
  int GetRenderStateCount() const;
  // The listed states in list order (null entries included).
  const std::forward_list<SmartPointer<RenderState>>& GetRenderStates() const { return m_renderStates; }

  // ---- effect states ----
  // False when the effect is null or already has an owner.
  bool AppendEffectState(EffectState* effect);
  bool TakeEffectState(EffectState* effect);
  EffectState* GetFirstEffectState() const { return m_firstEffect; }
  bool HoldsEffectState(const EffectState* effect) const;

  // The polar decomposition of the world matrix, cached until the next transform update.
  void DecomposeWorldMatrix();
  bool IsDecompositionValid() const { return m_decompositionValid; }
  const Quaternion& GetDecomposedScaleRotation() const { return m_decomposedScaleRotation; }
  const Matrix3& GetDecomposedRotate() const { return m_decomposedRotate; }
  const Vector3& GetDecomposedTranslate() const { return m_decomposedTranslate; }
  const Vector3& GetDecomposedScale() const { return m_decomposedScale; }

  Spatial* GetParent() const { return m_parent; }
  // For Node only: the holder of this object, not counted.
  void SetParent(Spatial* parent) { m_parent = parent; }
  float GetLastUpdateTime() const { return m_lastUpdateTime; }
  // Takes over the world rotate, translate and scale, both world matrices and the update
  // time of `from`: for an object drawn in `from`'s place that has no place of its own in
  // the graph.
  void CopyWorldTransform(const Spatial& from);

  // ---- Object ----
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  int PublishParams(PlayerContext* context) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

  // Local transform: world = parent world * T(localTranslate) R(localRotate)
  //   * R(localScaleRotation)^-1 S(localScale) R(localScaleRotation).
  Quaternion localRotate;
  Vector3 localTranslate;
  Vector3 localScale{1.0f, 1.0f, 1.0f};
  Quaternion localScaleRotation;
  bool visible = true;
  // Offset transform: offset world = world * the same product of these.
  Quaternion offsetRotate;
  Vector3 offsetTranslate;
  Vector3 offsetScale{1.0f, 1.0f, 1.0f};
  Quaternion offsetScaleRotation;
  // World rotation, translation and uniform scale: R = P.R rot(localRotate),
  // T = P.T + P.s (P.R localTranslate), s = P.s max(localScale); equal to the world
  // matrix when the scales are uniform.
  Matrix3 worldRotate = Matrix3::Identity();
  Vector3 worldTranslate;
  float worldScale = 1.0f;
  Matrix4 worldMatrix = Matrix4::Identity();
  Matrix4 offsetWorldMatrix = Matrix4::Identity();
  Sphere nodeBound;  // world-space
  bool forceCull = false;
  bool verticesInWorld = false;

 protected:
  Spatial();
  // Steps of ComputeWorldTransform for derived classes: the time, the render-state
  // controllers, the effect updates and the transform controllers.
  void RunTransformControllers(float time);
  // The world rotate, translate and scale from the parent's and the local transform.
  void ComputeWorldFrame();
  // The world matrix and the offset world matrix from the local and offset transforms.
  void ComputeWorldMatrices();
  void RunControllersOfMode(int mode, float time);
  // The offset world matrix from the world matrix.
  void ComputeOffsetWorldMatrix();

 private:
  Spatial* m_parent = nullptr;
  std::forward_list<SmartPointer<RenderState>> m_renderStates;
  SmartPointer<EffectState> m_firstEffect;
  bool m_decompositionValid = false;
  Quaternion m_decomposedScaleRotation;
  Matrix3 m_decomposedRotate = Matrix3::Identity();
  Vector3 m_decomposedTranslate;
  Vector3 m_decomposedScale{1.0f, 1.0f, 1.0f};
  float m_lastUpdateTime = 3.4028235e38f;
};
