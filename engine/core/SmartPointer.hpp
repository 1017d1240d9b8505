#pragma once
// Intrusive reference-counting pointer to an engine object. The count lives in the object
// (Object::IncrementReferences / DecrementReferences); the last release destroys it.
// Counts are plain integers: engine objects live on the main thread.

template <class T>
class SmartPointer {
 public:
  SmartPointer(T* object = nullptr) : m_object(object) {
    if (m_object) m_object->IncrementReferences();
  }
  SmartPointer(const SmartPointer& other) : SmartPointer(other.m_object) {}
  ~SmartPointer() {
    if (m_object) m_object->DecrementReferences();
  }

  SmartPointer& operator=(T* object) {
    if (object != m_object) {
      if (object) object->IncrementReferences();
      T* old = m_object;
      m_object = object;
      if (old) old->DecrementReferences();
    }
    return *this;
  }
  SmartPointer& operator=(const SmartPointer& other) { return *this = other.m_object; }

  T* Get() const { return m_object; }
  operator T*() const { return m_object; }
  T& operator*() const { return *m_object; }
  T* operator->() const { return m_object; }

 private:
  T* m_object;
};
