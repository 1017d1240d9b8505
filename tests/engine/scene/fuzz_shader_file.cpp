// Shader files come from outside: reading any bytes as a vertex or a pixel shader file must
// be safe and leak nothing; whatever reads is written, read and written again to the same
// bytes, and its string trees open.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/StringTree.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"

namespace {

template <class Kind>
void ReadAs(const uint8_t* data, size_t size) {
  SmartPointer<Kind> shader(new Kind);
  ShaderFileReader reader(data, size);
  if (!shader->ReadPrograms(reader)) return;
  ShaderFileWriter first;
  shader->WritePrograms(first);
  SmartPointer<Kind> again(new Kind);
  ShaderFileReader second(first.GetBytes().data(), first.GetBytes().size());
  if (!again->ReadPrograms(second)) std::abort();
  ShaderFileWriter rewritten;
  again->WritePrograms(rewritten);
  if (rewritten.GetBytes() != first.GetBytes()) std::abort();
  std::unique_ptr<StringTree> tree = shader->GetStringTree(true);
  std::unique_ptr<StringTree> base = tree->GetChild(0)->Expand();
  if (!base || !base->GetString(0)) std::abort();
  for (int i = 0; i < again->GetConstants()->GetQuantity(); ++i)
    if (ShaderConst* c = again->GetConstants()->GetConstant(i)) c->GetStringTree(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAs<VertexShader>(data, size);
  ReadAs<PixelShader>(data, size);
  return 0;
}
