// Effect files and the importer's document chunks come from outside: parsing any bytes as an
// effect file, and loading them as the importer's chunks, must be safe and leak nothing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/mem_chunk_reader.hpp"
#include "plugins/outside/plasma/effect_file.hpp"
#include "plugins/outside/plasma/effect_importer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  effect_file::Effect effect;
  std::string error;
  if (effect_file::Parse(reinterpret_cast<const char*>(data), size, "fuzz.cgfx", effect, error)) {
    for (const effect_file::Pass& pass : effect.passes)
      for (const effect_file::LocalParameter& local : pass.locals)
        if (local.parameter < 0 || static_cast<size_t>(local.parameter) >= effect.parameters.size()) std::abort();
    for (const effect_file::Parameter& p : effect.parameters) effect_file::Registers(p);
  } else if (error.empty() || !effect.parameters.empty() || !effect.passes.empty()) {
    std::abort();
  }
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(data, static_cast<uint32_t>(size), nullptr, 0) == CHUNK_OK) {
    EffectImportC importer;
    importer.load(&reader);
    if (CgFXEffect* loaded = importer.get_effect()) {
      CgFXEffectDesc desc;
      loaded->GetEffectDesc(desc);
      for (int32_t i = 0; i < desc.parameters; ++i) {
        CgFXParameterDesc p;
        if (loaded->GetParameterDesc(i, p) < 0) std::abort();
        std::vector<uint8_t> value(static_cast<size_t>(p.bytes) + 1);
        loaded->GetParameterValue(p.handle, value.data(), p.bytes);
      }
    }
  }
  return 0;
}
