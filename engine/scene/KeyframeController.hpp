#pragma once
// Animates a spatial's local translation, rotation and uniform scale from timed keys: three
// tracks with times of their own, or one set of times shared by all three.

#include <vector>

#include "engine/core/Controller.hpp"
#include "engine/core/Quaternion.hpp"

class KeyframeController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  KeyframeController();
  ~KeyframeController() override;

  // Shared form: every track gets n keys over the one array of times (resized to n).
  void SetSharedQuantity(int n);
  // Copies the shared quantity's times; the three tracks read this one array.
  void SetSharedTimes(const float* times);
  // Separate form (clears the shared times): a track of n keys with its own times.
  void SetTranslateTrack(int n, const float* times, const Vector3* keys);
  void SetRotateTrack(int n, const float* times, const Quaternion* keys);
  void SetScaleTrack(int n, const float* times, const float* keys);
  // Keys of the shared form, as many as the shared quantity.
  void SetTranslateKeys(const Vector3* keys);
  void SetRotateKeys(const Quaternion* keys);
  void SetScaleKeys(const float* keys);

  int GetSharedQuantity() const { return m_sharedQuantity; }
  int GetTranslateQuantity() const { return m_translate.quantity; }
  int GetRotateQuantity() const { return m_rotate.quantity; }
  int GetScaleQuantity() const { return m_scale.quantity; }

  // Writes the target's local translate, rotate and scale at the control time of `time`;
  // a target that is no Spatial is left alone. False.
  bool Update(float time) override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  // The interval of `t` among n ascending times, searched from `last` (kept in 0..n-1):
  // keys i0 and i1 and the fraction between them. Among equal times a forward search ends
  // on the last with fraction 0, a backward one on the first with fraction 1; a time that
  // is not a number gives i0 = i1 = last and fraction 0.
  static void FindInterval(const float* times, int n, int& last, float t, int& i0, int& i1, float& fraction);

 private:
  struct Track {
    int32_t quantity = 0;
    std::vector<float> ownTimes;
    int32_t last = 0;
  };
  void ClearShared();

  Track m_translate, m_rotate, m_scale;
  std::vector<Vector3> m_translateKeys;
  std::vector<Quaternion> m_rotateKeys;
  std::vector<float> m_scaleKeys;
  int32_t m_sharedQuantity = 0;
  std::vector<float> m_sharedTimes;
  int32_t m_sharedLast = 0;
};
