#pragma once
// Resources embedded in the executable at build time (see demo_embed_resources in
// cmake/DemoHelpers.cmake): blobs found by type and name.
#include <cstddef>
#include <cstdint>

namespace plat {

struct Blob {
  const uint8_t* data;
  size_t size;
};

// The resource of this type and name, compared without regard to ASCII case;
// {nullptr, 0} when the executable carries none.
Blob load_resource(const char* type, const char* name);

}  // namespace plat
