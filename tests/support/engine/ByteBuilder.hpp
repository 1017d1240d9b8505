#pragma once
// Writes stream bytes by hand, so that the format is tested against fixed layouts and not
// only against our own Save.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ByteBuilder {
  std::vector<uint8_t> bytes;

  ByteBuilder& I32(int32_t v) { return Raw(&v, 4); }
  ByteBuilder& U8(uint8_t v) { return Raw(&v, 1); }
  ByteBuilder& F32(float v) { return Raw(&v, 4); }
  ByteBuilder& Str(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  ByteBuilder& TopLevel() { return Str("Top Level"); }
  // Class name and Object part.
  ByteBuilder& Record(const std::string& className, int32_t linkId, const std::string& name = "",
                      uint8_t flag = 0, int32_t id = 77, int32_t firstController = 0) {
    return Str(className).I32(linkId).Str(name).U8(flag).I32(id).I32(firstController);
  }
  ByteBuilder& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  int size() const { return static_cast<int>(bytes.size()); }
  const uint8_t* data() const { return bytes.data(); }
};
