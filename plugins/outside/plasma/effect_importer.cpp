/*
 * Imports an effect file into the document and draws its passes through ARB assembly programs and
 * fixed-function state. The raw bytes are what gets stored, saved and copied; set_text is the one
 * route from bytes to a drawable effect, so importing, loading and copying all parse again there.
 * OpenGL is first touched by BeginPasses, which makes the programs. A caller then runs
 * BeginPasses, SelectPass for each pass it draws, and EndPasses, which puts back the state found.
 * The looked-up program calls are shared by every effect in the process.
 */
#include "plugins/outside/plasma/effect_importer.hpp"

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sdk/chunk.hpp"

namespace {

// save and load both use these ids. Changing one makes load skip that chunk in documents already
// written.
constexpr uint32_t CHUNK_NAME = 0x1000;
constexpr uint32_t CHUNK_BYTES = 0x1001;
// Effect files are small; a larger count in a document is refused.
constexpr uint32_t MAX_FILE_BYTES = 16u << 20;

// Whole-word search in the space-separated extension list. A plain strstr would also accept a
// longer name: "GL_ARB_fragment_program" is found inside "GL_ARB_fragment_program_shadow", but the
// character at offset 23 is '_', so the search goes on from the next character. Without a current
// context glGetString gives null and the answer is false.
bool has_extension(const char* name) {
  const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
    if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return true;
  return false;
}

// The library stands on its own: it looks up the program calls itself, once a context is
// current.
struct ProgramCalls {
  PFNGLGENPROGRAMSARBPROC gen = nullptr;
  PFNGLDELETEPROGRAMSARBPROC remove = nullptr;
  PFNGLBINDPROGRAMARBPROC bind = nullptr;
  PFNGLPROGRAMSTRINGARBPROC string = nullptr;
  PFNGLPROGRAMLOCALPARAMETER4FVARBPROC local = nullptr;
  PFNGLGETPROGRAMIVARBPROC get = nullptr;
  bool loaded = false;
  // Which program kinds the context offers.
  bool vertex = false, fragment = false;

  // Succeeds only when all six calls are found. Until then `loaded` stays false and the next call
  // looks everything up again; after a success the result is kept for the life of the process. The
  // extension flags are separate: a caller must also check `vertex` or `fragment` for the kind it
  // needs.
  bool load() {
    if (loaded) return true;
    vertex = has_extension("GL_ARB_vertex_program");
    fragment = has_extension("GL_ARB_fragment_program");
    auto find = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
    gen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(find("glGenProgramsARB"));
    remove = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(find("glDeleteProgramsARB"));
    bind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(find("glBindProgramARB"));
    string = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(find("glProgramStringARB"));
    local = reinterpret_cast<PFNGLPROGRAMLOCALPARAMETER4FVARBPROC>(find("glProgramLocalParameter4fvARB"));
    get = reinterpret_cast<PFNGLGETPROGRAMIVARBPROC>(find("glGetProgramivARB"));
    loaded = gen && remove && bind && string && local && get;
    return loaded;
  }
};

ProgramCalls& calls() {
  static ProgramCalls c;
  return c;
}

void report(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

// ---- ArbEffectC ----

ArbEffectC::ArbEffectC(effect_file::Effect effect, std::string file_name)
    : effect_(std::move(effect)), file_name_(std::move(file_name)) {}

// Deleting programs calls OpenGL, so the context they belong to must be current if any were made.
ArbEffectC::~ArbEffectC() { delete_programs(); }

int32_t ArbEffectC::GetEffectDesc(CgFXEffectDesc& desc) {
  desc.parameters = static_cast<int32_t>(effect_.parameters.size());
  desc.passes = static_cast<int32_t>(effect_.passes.size());
  return 0;
}

// The handle handed out is the parameter's index, which SetParameterValue and GetParameterValue
// expect back. The name and semantic pointers refer to strings owned by this effect and die with
// it.
int32_t ArbEffectC::GetParameterDesc(int32_t index, CgFXParameterDesc& desc) {
  if (index < 0 || static_cast<size_t>(index) >= effect_.parameters.size()) return -1;
  const effect_file::Parameter& p = effect_.parameters[static_cast<size_t>(index)];
  desc = CgFXParameterDesc{};
  desc.name = p.name.c_str();
  desc.handle = index;
  desc.semantic = p.hasSemantic ? p.semantic.c_str() : nullptr;
  desc.type = p.type;
  std::memcpy(desc.dimensions, p.dimensions, sizeof desc.dimensions);
  desc.bytes = static_cast<int32_t>(p.value.size());
  return 0;
}

// Overwrites the stored bytes without resizing them, so the size reported by GetParameterDesc
// stays true. A shorter input changes just the front: 12 bytes written to a 16-byte value leave
// the last 4 as they were. The new value reaches a program at the next SelectPass, not at once.
void ArbEffectC::SetParameterValue(int32_t handle, const void* values, int32_t bytes) {
  if (handle < 0 || static_cast<size_t>(handle) >= effect_.parameters.size() || !values || bytes <= 0) return;
  std::vector<uint8_t>& value = effect_.parameters[static_cast<size_t>(handle)].value;
  std::memcpy(value.data(), values, std::min(value.size(), static_cast<size_t>(bytes)));
}

void ArbEffectC::GetParameterValue(int32_t handle, void* buffer, int32_t bytes) {
  if (handle < 0 || static_cast<size_t>(handle) >= effect_.parameters.size() || !buffer || bytes <= 0) return;
  const std::vector<uint8_t>& value = effect_.parameters[static_cast<size_t>(handle)].value;
  std::memcpy(buffer, value.data(), std::min(value.size(), static_cast<size_t>(bytes)));
}

// Runs once per effect, since `created_` is set before anything can fail. It returns false when a
// needed program kind is absent or a program does not load; BeginPasses then cleans up and refuses
// the effect.
bool ArbEffectC::create_programs() {
  created_ = true;
  ProgramCalls& gl = calls();
  bool needs_vertex = false, needs_fragment = false;
  for (const auto& pass : effect_.passes) {
    needs_vertex = needs_vertex || !pass.vertexProgram.empty();
    needs_fragment = needs_fragment || !pass.fragmentProgram.empty();
  }
  // An effect whose passes set states alone needs no program calls, so it gets through here even
  // where ARB programs are absent.
  if (((needs_vertex || needs_fragment) && !gl.load()) || (needs_vertex && !gl.vertex) ||
      (needs_fragment && !gl.fragment)) {
    report("Effect file '" + file_name_ + "': this OpenGL has no ARB programs");
    return false;
  }
  // Sized even when no program will be made, because SelectPass indexes both lists by pass.
  vertex_programs_.assign(effect_.passes.size(), 0);
  fragment_programs_.assign(effect_.passes.size(), 0);
  if (!gl.loaded) return true;
  // Creating binds each new program; the bindings found are put back afterwards.
  GLint bound_vertex = 0, bound_fragment = 0;
  if (gl.vertex) gl.get(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound_vertex);
  if (gl.fragment) gl.get(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound_fragment);
  const bool created = load_programs();
  if (gl.vertex) gl.bind(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(bound_vertex));
  if (gl.fragment) gl.bind(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(bound_fragment));
  return created;
}

// Expects the calls to be loaded and leaves its last programs bound; create_programs restores the
// bindings.
bool ArbEffectC::load_programs() {
  ProgramCalls& gl = calls();
  for (size_t i = 0; i < effect_.passes.size(); ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      const std::string& text = kind == 0 ? effect_.passes[i].vertexProgram : effect_.passes[i].fragmentProgram;
      if (text.empty()) continue;
      const GLenum target = kind == 0 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
      GLuint name = 0;
      // The name is stored before the text is loaded, so that delete_programs also frees a program
      // whose text is rejected.
      gl.gen(1, &name);
      (kind == 0 ? vertex_programs_ : fragment_programs_)[i] = name;
      gl.bind(target, name);
      gl.string(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.c_str());
      // OpenGL sets the error position to -1 when the program string loads; any other value is
      // where the text was rejected.
      GLint position = -1;
      glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
      if (position != -1) {
        const auto* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        report("Effect file '" + file_name_ + "', pass " + std::to_string(i) + ": the " +
               (kind == 0 ? "vertex" : "fragment") + " program does not load at character " + std::to_string(position) +
               ": " + (message ? message : ""));
        // The failed load raised an error that later calls are not to be blamed for.
        for (int e = 0; e < 32 && glGetError() != GL_NO_ERROR; ++e) {
        }
        return false;
      }
    }
  }
  return true;
}

// Zeroing each name makes a second call harmless, as happens when a refused effect is later
// destroyed.
void ArbEffectC::delete_programs() {
  ProgramCalls& gl = calls();
  if (!gl.loaded) return;
  for (auto* list : {&vertex_programs_, &fragment_programs_})
    for (uint32_t& name : *list)
      if (name != 0) {
        gl.remove(1, &name);
        name = 0;
      }
}

// `passes` stays 0 when the effect is refused or a BeginPasses is still open, which tells the
// caller to draw nothing. The second check also keeps a nested call from overwriting the saved
// bindings or pushing attributes twice.
void ArbEffectC::BeginPasses(int32_t& passes, uint32_t) {
  passes = 0;
  if (refused_ || in_passes_) return;
  if (!created_ && !create_programs()) {
    delete_programs();
    refused_ = true;
    return;
  }
  // These groups cover the enables, the blend function and the depth mask that SelectPass may
  // change. Program bindings are not among them, so they are saved by hand below. EndPasses must
  // pop exactly once for this push.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  saved_vertex_ = saved_fragment_ = 0;
  ProgramCalls& gl = calls();
  if (gl.loaded && gl.vertex) gl.get(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &saved_vertex_);
  if (gl.loaded && gl.fragment) gl.get(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &saved_fragment_);
  enabled_vertex_ = enabled_fragment_ = false;
  in_passes_ = true;
  passes = static_cast<int32_t>(effect_.passes.size());
}

// States left at -1 are not reset between passes: blending turned on by pass 0 is still on in pass
// 1 unless that pass turns it off.
void ArbEffectC::SelectPass(int32_t index) {
  if (!in_passes_ || index < 0 || static_cast<size_t>(index) >= effect_.passes.size()) return;
  const effect_file::Pass& pass = effect_.passes[static_cast<size_t>(index)];
  ProgramCalls& gl = calls();
  for (int kind = 0; kind < 2; ++kind) {
    const GLenum target = kind == 0 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
    const uint32_t name = (kind == 0 ? vertex_programs_ : fragment_programs_)[static_cast<size_t>(index)];
    bool& enabled = kind == 0 ? enabled_vertex_ : enabled_fragment_;
    if (name != 0) {
      glEnable(target);
      gl.bind(target, name);
      enabled = true;
    } else if (enabled) {
      // A pass without a program of this kind draws that stage with the fixed pipeline.
      glDisable(target);
    }
  }
  // Local registers belong to the bound program object, so this must come after the binds above.
  // Values are sent at every selection, which picks up changes made through SetParameterValue. A
  // four-row matrix with firstRegister 4 yields 16 floats and fills registers 4 to 7.
  for (const effect_file::LocalParameter& local : pass.locals) {
    const std::vector<float> registers = effect_file::Registers(effect_.parameters[static_cast<size_t>(local.parameter)]);
    const GLenum target = local.fragment ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
    if (!gl.loaded) break;
    for (size_t r = 0; r < registers.size() / 4; ++r)
      gl.local(target, static_cast<GLuint>(local.firstRegister) + static_cast<GLuint>(r), registers.data() + 4 * r);
  }
  const effect_file::PassStates& s = pass.states;
  auto toggle = [](int value, GLenum cap) {
    if (value == 1) glEnable(cap);
    if (value == 0) glDisable(cap);
  };
  toggle(s.blend, GL_BLEND);
  toggle(s.depthTest, GL_DEPTH_TEST);
  toggle(s.cullFace, GL_CULL_FACE);
  if (s.depthMask != -1) glDepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
  if (s.hasBlendFunc) glBlendFunc(s.blendSource, s.blendDestination);
}

// Does nothing without an open BeginPasses, so the attribute stack is never popped without a
// matching push.
void ArbEffectC::EndPasses() {
  if (!in_passes_) return;
  in_passes_ = false;
  ProgramCalls& gl = calls();
  if (gl.loaded) {
    if (enabled_vertex_) glDisable(GL_VERTEX_PROGRAM_ARB);
    if (enabled_fragment_) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    if (gl.vertex) gl.bind(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(saved_vertex_));
    if (gl.fragment) gl.bind(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(saved_fragment_));
  }
  // The enables come back with the attributes, the program targets' among them.
  glPopAttrib();
}

// ---- EffectImportC ----

EffectImportC::~EffectImportC() = default;

DataObjectC* EffectImportC::create() const { return new EffectImportC; }

EditObjectC* EffectImportC::create_linked(EditObjectC* original) const { return new EffectImportC(original); }

// Parses the other object's bytes afresh, so the two share no programs, and parameter values set
// on the other effect since parsing are not carried over. A source of another class is ignored.
// Copying from itself is skipped because set_text would discard the current effect.
void EffectImportC::copy(const EditObjectC* source) {
  const auto* other = dynamic_cast<const EffectImportC*>(source);
  if (other && other != this) set_text(other->file_name_, other->bytes_);
}

void EffectImportC::restore(const EditObjectC* source) { copy(source); }

// Writes the bytes even when the file was refused, so such a file survives a save and load
// unchanged.
int32_t EffectImportC::save(ChunkWriterC* writer) {
  writer->begin_chunk(CHUNK_NAME, 1);
  writer->write_name(file_name_.c_str());
  writer->end_chunk();
  writer->begin_chunk(CHUNK_BYTES, 1);
  const auto count = static_cast<uint32_t>(bytes_.size());
  writer->write(&count, sizeof count);
  if (count > 0) writer->write(bytes_.data(), count);
  writer->end_chunk();
  return writer->get_status();
}

// Chunks with another version or id are passed over with CHUNK_OK. The name and bytes are gathered
// in locals and handed to set_text after reading, so their order in the document does not matter.
// The status returned is that of the reading alone; a refused text is still a successful load.
int32_t EffectImportC::load(ChunkReaderC* reader) {
  std::string name;
  std::vector<uint8_t> bytes;
  const int32_t status = read_chunks(reader, [&]() -> int32_t {
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case CHUNK_NAME: {
        char text[1024] = {};
        const int32_t s = reader->read_string(text, sizeof text);
        if (s == CHUNK_OK) name = text;
        return s;
      }
      case CHUNK_BYTES: {
        uint32_t count = 0;
        int32_t s = reader->read(&count, sizeof count);
        if (s != CHUNK_OK) return s;
        // The count must fit in what the chunk holds.
        if (count > reader->get_chunk_size() - sizeof count || count > MAX_FILE_BYTES) return CHUNK_IO_ERROR;
        bytes.assign(count, 0);
        return count > 0 ? reader->read(bytes.data(), count) : CHUNK_OK;
      }
      default:
        return CHUNK_OK;
    }
  });
  set_text(name, std::move(bytes));
  return status;
}

// The old effect is dropped before parsing, so any pointer got earlier from get_effect is invalid
// afterwards, whatever the result. The bytes are stored first and kept on refusal, with the reason
// left in `error_`.
bool EffectImportC::set_text(const std::string& file_name, std::vector<uint8_t> bytes) {
  file_name_ = file_name;
  bytes_ = std::move(bytes);
  effect_.reset();
  error_.clear();
  effect_file::Effect parsed;
  if (!effect_file::Parse(reinterpret_cast<const char*>(bytes_.data()), bytes_.size(), file_name_.c_str(), parsed,
                          error_)) {
    report(error_);
    return false;
  }
  effect_ = std::make_unique<ArbEffectC>(std::move(parsed), file_name_);
  return true;
}

// Returns false, leaving the current contents untouched, for a null path, a file that cannot be
// opened or read, or one over the size limit that load also applies.
bool EffectImportC::import_file(const char* path, ImportInterfaceC*) {
  if (!path) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.size() > MAX_FILE_BYTES) return false;
  // Keeps the part after the last slash: "a/b/c.fx" becomes "c.fx".
  std::string name = path;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // A file the importer refuses is still listed; it has no effect and its meshes draw plainly.
  set_text(name, std::move(bytes));
  return true;
}

void EffectImportC::initialize(int32_t, DeviceSetC*, TimeBaseC*) {}

// The text lives in `info_`, so the pointer holds until the next call. "Refused" here means there
// is no parsed effect; a failure to load programs does not change the text.
const char* EffectImportC::get_info() {
  info_ = "Effect file, refused";
  if (effect_) {
    CgFXEffectDesc desc;
    effect_->GetEffectDesc(desc);
    info_ = "Effect file, " + std::to_string(desc.parameters) + " parameters, " + std::to_string(desc.passes) + " passes";
  }
  return info_.c_str();
}

void EffectImportC::eval(int32_t, DeviceSetC*, TimeBaseC*) {}

int32_t EffectImportC::get_duration(TimeBaseC*) { return -1; }

float EffectImportC::get_start_frame(TimeBaseC*) { return 0.0f; }

float EffectImportC::get_end_frame(TimeBaseC*) { return 0.0f; }

// The importer keeps ownership. An effect can be returned at first and then become null, once its
// first BeginPasses fails to make the programs, so callers should ask again rather than keep the
// pointer.
CgFXEffect* EffectImportC::get_effect() {
  return effect_ && !effect_->is_refused() ? effect_.get() : nullptr;
}
