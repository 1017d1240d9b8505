/*
 * Holds typed arrays of vertex and index data, streams them, and mirrors them into vertex-buffer
 * objects on request. The base class reads the array only through the virtual GetData and
 * GetByteSize, so its buffer code needs no element type. The template part owns the array and
 * moves it to and from the stream element by element through the ReadElement and WriteElement
 * overloads. The buffer handle and the usage are not in the stream record, so a loaded container
 * needs SetUsage and then CreateBuffer before it can draw from a buffer.
 */
#include "engine/scene/SmartDataContainer.hpp"

#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(SmartDataContainer, Object)
ENGINE_IMPLEMENT_CLASS(SmartIntDataContainer, SmartDataContainer)
ENGINE_IMPLEMENT_CLASS(SmartVector3fDataContainer, SmartDataContainer)
ENGINE_IMPLEMENT_CLASS(SmartVector2fDataContainer, SmartDataContainer)
ENGINE_IMPLEMENT_CLASS(SmartColorRGBDataContainer, SmartDataContainer)

static_assert(sizeof(Vector3) == 12 && sizeof(Vector2f) == 8 && sizeof(ColorRGB) == 12);

namespace {

// The element as the stream stores it.
void ReadElement(Stream& s, int32_t& v) { s.Read(v); }
// Load picks the overload by element type. The components go one by one in the order that the
// matching WriteElement uses, so the two must change together.
void ReadElement(Stream& s, Vector3& v) {
  s.Read(v.x);
  s.Read(v.y);
  s.Read(v.z);
}
void ReadElement(Stream& s, Vector2f& v) {
  s.Read(v.x);
  s.Read(v.y);
}
void ReadElement(Stream& s, ColorRGB& v) {
  s.Read(v.r);
  s.Read(v.g);
  s.Read(v.b);
}

void WriteElement(Stream& s, int32_t v) { s.Write(v); }
void WriteElement(Stream& s, const Vector3& v) {
  s.Write(v.x);
  s.Write(v.y);
  s.Write(v.z);
}
void WriteElement(Stream& s, const Vector2f& v) {
  s.Write(v.x);
  s.Write(v.y);
}
void WriteElement(Stream& s, const ColorRGB& v) {
  s.Write(v.r);
  s.Write(v.g);
  s.Write(v.b);
}

StringTree::Text ElementLine(int32_t v, const char* label) { return StringTree::FormatInt(v, label); }
StringTree::Text ElementLine(const Vector3& v, const char* label) {
  return StringTree::FormatVector3(v.x, v.y, v.z, label);
}
StringTree::Text ElementLine(const Vector2f& v, const char* label) {
  return StringTree::FormatVector2(v.x, v.y, label);
}
StringTree::Text ElementLine(const ColorRGB& v, const char* label) {
  return StringTree::FormatColorRGB(v.r, v.g, v.b, label);
}

// The raw pointer is wrapped at once, so a newly made container has an owner before anyone else
// sees it. C must be default constructible.
template <class C>
SmartPointer<C> ExistingOrNew(C* container) {
  return SmartPointer<C>(container ? container : new C);
}

}  // namespace

// ---- the buffer part ----

SmartDataContainer::SmartDataContainer() = default;

// By now the derived class and its array are destroyed, so this path may use only the handle and
// must not call GetData or GetByteSize.
SmartDataContainer::~SmartDataContainer() { ReleaseBuffer(); }

// The destination must have room for GetByteSize bytes. An empty array skips the copy because its
// GetData is null, which memcpy does not accept even for zero bytes.
int SmartDataContainer::CopyDataTo(void* destination) const {
  int size = GetByteSize();
  if (size > 0) std::memcpy(destination, GetData(), static_cast<size_t>(size));
  return size;
}

bool SmartDataContainer::HasActiveUsage() const {
  return m_usage != USAGE_NONE && VertexBufferApi::Get().HasExtension();
}

bool SmartDataContainer::CreateBuffer() {
  // Having no buffer counts as success here, as GetDrawPointer then gives the client array. For
  // example, 341 Vector3 elements take 4092 bytes and stay in client memory, while 342 take 4104
  // and get a buffer.
  if (!HasActiveUsage() || GetByteSize() < MIN_BUFFER_BYTES) return true;
  if (m_buffer != 0) return true;  // made already; a second one would leak the first
  VertexBufferApi& api = VertexBufferApi::Get();
  // Errors left by unrelated earlier calls would otherwise be taken for this upload's.
  api.DrainErrors();
  m_buffer = api.CreateBuffer();
  const VertexBufferApi::Target target = GetTarget();
  api.BindBuffer(target, m_buffer);
  if (m_usage == USAGE_STATIC)
    api.UploadData(target, GetByteSize(), GetData(), VertexBufferApi::USAGE_STATIC_DRAW);
  else if (m_usage == USAGE_DYNAMIC)
    api.UploadData(target, GetByteSize(), GetData(), VertexBufferApi::USAGE_STREAM_DRAW);
  // Deleting the buffer sets the handle back to 0, so after a failed upload GetDrawPointer returns
  // the client array again.
  if (api.DrainErrors()) {
    DeleteBuffer();
    return false;
  }
  // A buffer left bound would make later array-pointer calls treat client addresses as offsets
  // into it.
  api.UnbindBuffer(target);
  return true;
}

void SmartDataContainer::ReleaseBuffer() {
  // A handle exists only when a usage made it, so it is freed even when the usage was
  // reset since: it would leak otherwise.
  if (m_buffer == 0 || !VertexBufferApi::Get().HasExtension()) return;
  VertexBufferApi::Get().DeleteBuffer(m_buffer);
  // With the handle at 0 a second release does nothing, and CreateBuffer may make a new buffer.
  m_buffer = 0;
}

void SmartDataContainer::DeleteBuffer() { ReleaseBuffer(); }

bool SmartDataContainer::BindBuffer() {
  if (!HasActiveUsage()) return true;
  VertexBufferApi& api = VertexBufferApi::Get();
  const VertexBufferApi::Target target = GetTarget();
  // Binding handle 0 matters too: it replaces a buffer that an earlier draw left bound, so that
  // the client pointer from GetDrawPointer is read as an address.
  api.BindBuffer(target, m_buffer);
  // The upload on each bind carries edits made to the array since the last one. A static container
  // gets no such refresh: after an edit it needs DeleteBuffer and then CreateBuffer, which returns
  // early while a handle exists.
  if (m_usage == USAGE_DYNAMIC && m_buffer != 0)
    api.UploadData(target, GetByteSize(), GetData(), VertexBufferApi::USAGE_STREAM_DRAW);
  return true;
}

bool SmartDataContainer::UnbindBuffer() {
  if (HasActiveUsage()) VertexBufferApi::Get().UnbindBuffer(GetTarget());
  return true;
}

std::unique_ptr<StringTree> SmartDataContainer::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) {
          // The qualified call bypasses virtual dispatch. A virtual one would build the concrete
          // class's tree, which has this node as its child.
          return static_cast<const SmartDataContainer&>(o).SmartDataContainer::GetStringTree(true);
        },
        SmartDataContainer::TYPE);
  static const char* const USAGES[] = {"NONE", "STATIC", "DYNAMIC"};
  auto tree = std::make_unique<StringTree>(3, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(SmartDataContainer::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatEnum(m_usage, USAGES, 3, "VBO type ="));
  tree->SetString(2, StringTree::FormatUInt(m_buffer, "VBO handle ="));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}

// ---- the element part ----

template <class T>
void DataContainerOf<T>::GetElement(int index, void* out) const {
  if (index >= 0 && index < GetCount()) std::memcpy(out, &m_elements[static_cast<size_t>(index)], sizeof(T));
}

// Clears the old elements first, so a rejected count leaves the container empty. The byte check
// comes before the resize, so a corrupt count cannot cause a huge allocation: a count of 3 for
// Vector3 needs 36 remaining bytes.
template <class T>
void DataContainerOf<T>::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  m_elements.clear();
  uint32_t count = 0;
  if (!stream.Read(count)) return;
  // The count comes from outside: it must be a valid size and backed by bytes.
  if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    stream.Fail();
    return;
  }
  if (!stream.CanRead(count, static_cast<int64_t>(sizeof(T)))) return;
  m_elements.resize(count);
  for (T& element : m_elements) ReadElement(stream, element);
}

template <class T>
void DataContainerOf<T>::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(static_cast<uint32_t>(m_elements.size()));
  for (const T& element : m_elements) WriteElement(stream, element);
}

// The full size already includes the Object part, so sizeof(Object) is taken off to avoid counting
// it twice. Spare vector capacity is not counted.
template <class T>
int DataContainerOf<T>::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(*this)) +
         GetByteSize();
}

// The 4 bytes are the element count. Memory size can stand for stream size because the assertion
// at the top rules out padding: ten Vector2f give 4 + 80 = 84 bytes after the Object part.
template <class T>
int DataContainerOf<T>::GetDiskUsed() const {
  return Object::GetDiskUsed() + 4 + GetByteSize();
}

template <class T>
std::unique_ptr<StringTree> DataContainerOf<T>::BuildElementTree(const TypeRecord& type) const {
  const int count = GetCount();
  auto tree = std::make_unique<StringTree>(1 + count, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(type, GetName()));
  // Room enough for the largest index, 2147483647, with its ten digits and the terminator.
  char label[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(label, sizeof label, "%d", i);
    tree->SetString(1 + i, ElementLine(m_elements[static_cast<size_t>(i)], label));
  }
  tree->SetChild(0, SmartDataContainer::GetStringTree(false));
  return tree;
}

// The template bodies are visible only here, so a new element type needs an instantiation here,
// its extern declaration in the header, and its own ReadElement, WriteElement and ElementLine
// overloads.
template class DataContainerOf<int32_t>;
template class DataContainerOf<Vector3>;
template class DataContainerOf<Vector2f>;
template class DataContainerOf<ColorRGB>;

// ---- the concrete classes ----

#define DEMO_CONTAINER_TREE(Class)                                                                              \
  std::unique_ptr<StringTree> Class::GetStringTree(bool expand) const {                                       \
    if (!expand)                                                                                              \
      return std::make_unique<StringTree>(                                                                    \
          *this, [](const Object& o) { return static_cast<const Class&>(o).Class::GetStringTree(true); }, TYPE); \
    return BuildElementTree(TYPE);                                                                            \
  }

// Each class gets its own override because the title and the deferred call must name that class's
// TYPE and function.
DEMO_CONTAINER_TREE(SmartIntDataContainer)
DEMO_CONTAINER_TREE(SmartVector3fDataContainer)
DEMO_CONTAINER_TREE(SmartVector2fDataContainer)
DEMO_CONTAINER_TREE(SmartColorRGBDataContainer)
#undef DEMO_CONTAINER_TREE

SmartPointer<SmartIntDataContainer> SmartIntDataContainer::GetOrCreate(SmartIntDataContainer* container) {
  return ExistingOrNew(container);
}

SmartPointer<SmartVector3fDataContainer> SmartVector3fDataContainer::GetOrCreate(
    SmartVector3fDataContainer* container) {
  return ExistingOrNew(container);
}

SmartPointer<SmartVector2fDataContainer> SmartVector2fDataContainer::GetOrCreate(
    SmartVector2fDataContainer* container) {
  return ExistingOrNew(container);
}
