#pragma once
// Shared, reference-counted arrays of per-vertex and per-index data. A container owns one
// growable array of fixed-size elements and can mirror it into a vertex-buffer object
// (through VertexBufferApi), so that the renderer draws from the buffer or, without one,
// from client memory. Containers are stream objects of their own: several meshes may
// share one.
//
// A buffer object is made only when the container has a usage (set by its owner after
// loading), buffers are available and the array holds at least MIN_BUFFER_BYTES bytes.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/SmartPointer.hpp"
#include "engine/core/Vector3.hpp"
#include "engine/scene/VertexBufferApi.hpp"

// A texture coordinate.
struct Vector2f {
  float x = 0.0f;
  float y = 0.0f;
};

class SmartDataContainer : public Object {
  ENGINE_DECLARE_CLASS

 public:
  enum Usage : int32_t { USAGE_NONE = 0, USAGE_STATIC = 1, USAGE_DYNAMIC = 2 };
  static constexpr int MIN_BUFFER_BYTES = 4096;

  ~SmartDataContainer() override;

  // The first element; null when the array is empty.
  virtual const void* GetData() const = 0;
  virtual int GetByteSize() const = 0;
  virtual int GetElementSize() const = 0;
  // Copies GetByteSize bytes to `destination` and returns that count.
  virtual int CopyDataTo(void* destination) const;
  // Copies element `index` to `out`; an index outside the array copies nothing.
  virtual void GetElement(int index, void* out) const = 0;

  // Makes the buffer object when the conditions above hold; false (and no buffer) when the
  // upload raised an error. Errors left pending by earlier calls do not count.
  virtual bool CreateBuffer();
  virtual void DeleteBuffer();
  // Binds the buffer (buffer 0 for a container with a usage but no buffer); a dynamic
  // container with a buffer uploads its array again. Always true.
  virtual bool BindBuffer();
  virtual bool UnbindBuffer();
  uint32_t GetBufferHandle() const { return m_buffer; }
  // What the renderer hands to the array-pointer calls: 0 (an offset into the bound
  // buffer) when there is a buffer, else the data.
  const void* GetDrawPointer() const { return m_buffer != 0 ? nullptr : GetData(); }

  int32_t GetUsage() const { return m_usage; }
  void SetUsage(int32_t usage) { m_usage = usage; }

  // The container part: the title, "VBO type =" and "VBO handle =", the Object part.
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 protected:
  SmartDataContainer();
  virtual VertexBufferApi::Target GetTarget() const { return VertexBufferApi::TARGET_ARRAY; }

 private:
  bool HasActiveUsage() const;
  void ReleaseBuffer();

  int32_t m_usage = USAGE_NONE;
  uint32_t m_buffer = 0;
};

// The element-typed part of the four concrete containers. Stream record after the Object
// part: u32 element count, then the elements.
template <class T>
class DataContainerOf : public SmartDataContainer {
 public:
  using Element = T;

  int GetCount() const { return static_cast<int>(m_elements.size()); }
  // The array; null when empty.
  T* GetArray() { return m_elements.empty() ? nullptr : m_elements.data(); }
  const T* GetArray() const { return m_elements.empty() ? nullptr : m_elements.data(); }
  std::vector<T>& GetElements() { return m_elements; }
  const std::vector<T>& GetElements() const { return m_elements; }

  const void* GetData() const override { return GetArray(); }
  int GetByteSize() const override { return static_cast<int>(m_elements.size() * sizeof(T)); }
  int GetElementSize() const override { return static_cast<int>(sizeof(T)); }
  void GetElement(int index, void* out) const override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 protected:
  DataContainerOf() = default;
  // `count` zero elements (none for a negative count).
  explicit DataContainerOf(int count) : m_elements(count > 0 ? static_cast<size_t>(count) : 0) {}
  // Title from `type`, one line per element, the container part as child.
  std::unique_ptr<StringTree> BuildElementTree(const TypeRecord& type) const;

  std::vector<T> m_elements;
};

class SmartIntDataContainer : public DataContainerOf<int32_t> {
  ENGINE_DECLARE_CLASS

 public:
  SmartIntDataContainer() = default;
  explicit SmartIntDataContainer(int count) : DataContainerOf(count) {}
  // A new reference to `container`, or to a new empty one when it is null.
  static SmartPointer<SmartIntDataContainer> GetOrCreate(SmartIntDataContainer* container);
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 protected:
  VertexBufferApi::Target GetTarget() const override { return VertexBufferApi::TARGET_ELEMENT_ARRAY; }
};

class SmartVector3fDataContainer : public DataContainerOf<Vector3> {
  ENGINE_DECLARE_CLASS

 public:
  SmartVector3fDataContainer() = default;
  explicit SmartVector3fDataContainer(int count) : DataContainerOf(count) {}
  static SmartPointer<SmartVector3fDataContainer> GetOrCreate(SmartVector3fDataContainer* container);
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};

class SmartVector2fDataContainer : public DataContainerOf<Vector2f> {
  ENGINE_DECLARE_CLASS

 public:
  SmartVector2fDataContainer() = default;
  explicit SmartVector2fDataContainer(int count) : DataContainerOf(count) {}
  static SmartPointer<SmartVector2fDataContainer> GetOrCreate(SmartVector2fDataContainer* container);
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};

class SmartColorRGBDataContainer : public DataContainerOf<ColorRGB> {
  ENGINE_DECLARE_CLASS

 public:
  SmartColorRGBDataContainer() = default;
  explicit SmartColorRGBDataContainer(int count) : DataContainerOf(count) {}
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};

extern template class DataContainerOf<int32_t>;
extern template class DataContainerOf<Vector3>;
extern template class DataContainerOf<Vector2f>;
extern template class DataContainerOf<ColorRGB>;
