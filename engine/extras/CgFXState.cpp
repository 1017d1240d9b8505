/*
 * Connects a CgFX effect held by a file handle to the render state. Binding copies the effect's
 * parameters into records indexed by handle and notes which record serves which matrix semantic.
 * For drawing, GetEffect rebinds if the file handle has changed, UploadEffectMatrices writes the
 * matrices into the records, and ApplyChangedParameters sends changed records to the effect. The
 * handle comes from a document, patched in after reading, or from a lookup by name. With the flag
 * at 0 no effect is given out and the document data is neither written nor read.
 */
#include "engine/extras/CgFXState.hpp"

#include <algorithm>
#include <cstring>

#include "engine/core/Matrix4.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "platform/debug.hpp"
#include "sdk/chunk.hpp"
#include "sdk/file_handle.hpp"

ENGINE_IMPLEMENT_CLASS(CgFXState, RenderState)

namespace {

// Must stay above the next line: statics in one source file are initialised in order, and the
// install call takes this pointer.
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new CgFXState);

// The elements a shape holds; 0 for one the state does not know.
int32_t ShapeElements(const int32_t d[4]) {
  static const struct {
    int32_t d[4];
    int32_t elements;
  } kShapes[] = {
      {{1, 0, 0, 0}, 1}, {{1, 1, 0, 0}, 1}, {{1, 1, 1, 1}, 1}, {{2, 0, 0, 0}, 2},  {{2, 2, 0, 0}, 4},
      {{3, 0, 0, 0}, 3}, {{3, 3, 0, 0}, 9}, {{4, 0, 0, 0}, 4}, {{4, 4, 0, 0}, 16},
  };
  // The four numbers must match exactly: {3, 3, 0, 0} gives 9, while {2, 3, 0, 0} gives 0 and
  // Create refuses the parameter.
  for (const auto& shape : kShapes)
    if (std::equal(shape.d, shape.d + 4, d)) return shape.elements;
  return 0;
}

// A null pointer for %s in a printf format is undefined behaviour.
const char* OrUnknown(const char* text) { return text ? text : "Unknown"; }

bool IsFloatType(int32_t type) { return type == CGFX_TYPE_FLOAT || type == CGFX_TYPE_HALF; }

}  // namespace

// The order carries an index formula, 4 * matrix + form, with the forms plain, transposed, inverse
// and inverse transposed: WorldViewI is 4 * 3 + 2 = 14. UploadEffectMatrices counts on it.
const char* const CgFXState::SEMANTICS[SEMANTIC_COUNT] = {
    "World",        "WorldT",        "WorldI",        "WorldIT",        "View",
    "ViewT",        "ViewI",         "ViewIT",        "Projection",     "ProjectionT",
    "ProjectionI",  "ProjectionIT",  "WorldView",     "WorldViewT",     "WorldViewI",
    "WorldViewIT",  "WorldViewProjection", "WorldViewProjectionT", "WorldViewProjectionI",
    "WorldViewProjectionIT", "EyePos",
};

// ---- CgFXParameter ----

std::unique_ptr<CgFXParameter> CgFXParameter::Create(const CgFXParameterDesc& desc) {
  int32_t elementSize = 0;
  switch (desc.type) {
    case CGFX_TYPE_BOOL: elementSize = 1; break;
    case CGFX_TYPE_STRING: break;
    case 2: case 3: case 4: case 6: case 7: case 8: elementSize = 4; break;
    default: return nullptr;
  }
  // A string has no shape, so its storage comes from the reported bytes alone.
  const int32_t elements = desc.type == CGFX_TYPE_STRING ? 0 : ShapeElements(desc.dimensions);
  if (desc.type != CGFX_TYPE_STRING && elements == 0) return nullptr;
  std::unique_ptr<CgFXParameter> record(new CgFXParameter);
  // The copied description still points at the effect's text, so the text is copied too and the
  // pointers are turned to the record's own strings. Moving the record could leave them dangling,
  // hence a heap object handed on by pointer.
  record->m_desc = desc;
  record->m_name = desc.name ? desc.name : "";
  record->m_semantic = desc.semantic ? desc.semantic : "";
  record->m_desc.name = desc.name ? record->m_name.c_str() : nullptr;
  record->m_desc.semantic = desc.semantic ? record->m_semantic.c_str() : nullptr;
  record->m_elements = elements;
  // The effect may report more bytes than the shape holds; the storage takes the larger,
  // so that reading the effect's value never runs past it.
  const int32_t reported = std::max(desc.bytes, 0);
  // Sixteen elements of 4 bytes need 64; if the effect reports 80, the record gets 80. A negative
  // report counts as 0.
  record->m_value.assign(static_cast<size_t>(std::max(elements * elementSize, reported)), 0);
  return record;
}

// ---- passes ----

int CgFXState::Passes::BeginPasses() {
  // Stays 0 without an effect, so a loop over the passes does nothing.
  int32_t passes = 0;
  if (effect) effect->BeginPasses(passes, 0);
  return passes;
}

void CgFXState::Passes::SelectPass(int pass) {
  if (effect) effect->SelectPass(pass);
}

void CgFXState::Passes::EndPasses() {
  if (effect) effect->EndPasses();
}

// ---- CgFXState ----

CgFXState::CgFXState() { std::fill(std::begin(m_semantics), std::end(m_semantics), -1); }

CgFXState::~CgFXState() = default;

CgFXEffect* CgFXState::GetCgFXEffect() const {
  if (GetFlag() == 0 || !m_fileHandle) return nullptr;
  ImportableC* importable = m_fileHandle->get_importable();
  // A document may name any of its files by index: only an effect importer has an effect.
  if (!importable || !(importable->get_class_kind() == CLASS_KIND_CGFX)) return nullptr;
  return static_cast<CgFXImportableC*>(importable)->get_effect();
}

bool CgFXState::BindEffectParameters() {
  // Records the attempt, not its success, so that GetEffect does not bind again at every draw for
  // a handle without an effect.
  m_boundHandle = m_fileHandle;
  CgFXEffect* effect = GetCgFXEffect();
  if (!effect) return true;
  CgFXEffectDesc effectDesc;
  if (effect->GetEffectDesc(effectDesc) < 0) return true;
  const int32_t count = effectDesc.parameters;
  // Old entries would index the table that is about to be replaced.
  std::fill(std::begin(m_semantics), std::end(m_semantics), -1);

  // Handles serve as indices, so a first round finds the table size: handles 0, 3 and 7 give eight
  // slots, five of them null. Out-of-range handles do not enlarge it.
  int32_t highest = -1;
  for (int32_t i = 0; i < count; ++i) {
    CgFXParameterDesc desc;
    if (effect->GetParameterDesc(i, desc) < 0) continue;
    if (desc.handle >= 0 && desc.handle < MAX_HANDLES) highest = std::max(highest, desc.handle);
  }
  ClearParameters();
  m_parameters.clear();
  m_parameters.resize(static_cast<size_t>(highest + 1));

  for (int32_t i = 0; i < count; ++i) {
    CgFXParameterDesc desc;
    if (effect->GetParameterDesc(i, desc) < 0) continue;
    if (desc.handle < 0 || desc.handle >= MAX_HANDLES) {
      plat::debug_printf("CgFX parameter %s:%s has the handle %d, which is out of range !\n", OrUnknown(desc.name),
                         OrUnknown(desc.semantic), static_cast<int>(desc.handle));
      continue;
    }
    if (desc.type < 1 || desc.type > 8) {
      plat::debug_printf("Unknown CgFX parameter %s:%s !\n", OrUnknown(desc.name), OrUnknown(desc.semantic));
      continue;
    }
    std::unique_ptr<CgFXParameter> record = CgFXParameter::Create(desc);
    if (!record) {
      plat::debug_printf("Unknown dimension of CgFX parameter %s:%s !\n", OrUnknown(desc.name),
                         OrUnknown(desc.semantic));
      continue;
    }
    effect->GetParameterValue(desc.handle, record->GetValue(), std::min(std::max(desc.bytes, 0), record->GetStorageSize()));
    // The move below hands over ownership but leaves the record where it is, so this pointer still
    // serves the semantic check.
    CgFXParameter* kept = record.get();
    SetParameterIndex(std::move(record), desc.handle);
    if (!desc.semantic) continue;
    for (int s = 0; s < SEMANTIC_COUNT; ++s) {
      if (std::strcmp(desc.semantic, SEMANTICS[s]) != 0) continue;
      // The value written every draw is 16 floats (4 for the eye position): only a float
      // parameter of that many elements takes it.
      const int32_t needed = s == EYE_POS ? 4 : 16;
      if (!IsFloatType(desc.type) || kept->GetElements() != needed) {
        plat::debug_printf("CgFX parameter %s:%s does not hold its semantic's %d floats !\n", OrUnknown(desc.name),
                           desc.semantic, static_cast<int>(needed));
        break;
      }
      // If two fitting parameters share a semantic, the later one wins.
      m_semantics[s] = desc.handle;
      break;
    }
  }
  return true;
}

// Empties the slots but keeps the table's size, so a lookup by an old handle gives null.
void CgFXState::ClearParameters() {
  for (auto& record : m_parameters) record.reset();
}

void CgFXState::SetParameterIndex(std::unique_ptr<CgFXParameter> record, int32_t index) {
  // A record whose index lies outside the table is destroyed with the argument.
  if (index >= 0 && static_cast<size_t>(index) < m_parameters.size()) m_parameters[static_cast<size_t>(index)] = std::move(record);
}

CgFXParameter* CgFXState::GetParameter(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_parameters.size() ? m_parameters[static_cast<size_t>(index)].get()
                                                                         : nullptr;
}

int32_t CgFXState::GetSemanticIndex(int index) const {
  return index >= 0 && index < SEMANTIC_COUNT ? m_semantics[index] : -1;
}

RenderEffect* CgFXState::GetEffect() {
  // Catches a handle patched in after LoadDocumentData has returned; an unchanged handle costs
  // only the comparison.
  if (GetFlag() != 0 && m_fileHandle != m_boundHandle) BindEffectParameters();
  m_passes.effect = GetCgFXEffect();
  return m_passes.effect ? &m_passes : nullptr;
}

void CgFXState::UploadEffectMatrices(PlayerContext& record) {
  // A semantic index can outlast its record after ClearParameters, so both are tested.
  auto bound = [this](int s) { return m_semantics[s] != -1 && GetParameter(m_semantics[s]) != nullptr; };
  // Has no size test of its own: BindEffectParameters gave a semantic only to records with the
  // element count written here.
  auto store = [this](int s, const float* values, size_t count) {
    CgFXParameter* p = GetParameter(m_semantics[s]);
    std::memcpy(p->GetValue(), values, count * sizeof(float));
    p->changed = true;
  };
  auto plain = [&record](PlayerContext::MatrixKind kind) {
    Matrix4 m;
    std::memcpy(m.m, record.matrices[PlayerContext::MatrixIndex(PlayerContext::Plain, kind)], sizeof m.m);
    return m;
  };
  m_productsFormed = 0;
  // World, View and Projection in their four forms, as the record holds them.
  for (int kind = 0; kind < 3; ++kind)
    for (int form = 0; form < 4; ++form)
      if (bound(4 * kind + form))
        store(4 * kind + form,
              record.matrices[PlayerContext::MatrixIndex(static_cast<PlayerContext::MatrixForm>(form),
                                                         static_cast<PlayerContext::MatrixKind>(kind))],
              16);
  // The products, formed only when one of their forms is bound.
  const Matrix4 worldView = plain(PlayerContext::View) * plain(PlayerContext::World);
  // Kinds 3 and 4 are WorldView and WorldViewProjection, whose forms start at semantics 12 and 16.
  for (int kind = 3; kind < 5; ++kind) {
    const int first = 4 * kind;
    if (!bound(first) && !bound(first + 1) && !bound(first + 2) && !bound(first + 3)) continue;
    const Matrix4 product = kind == 3 ? worldView : plain(PlayerContext::Projection) * worldView;
    ++m_productsFormed;
    Matrix4 inverse;
    Matrix4::InvertMatrix4(product, inverse);
    // Same order as the forms in SEMANTICS; one inversion serves the last two.
    const Matrix4 forms[4] = {product, product.Transpose(), inverse, inverse.Transpose()};
    for (int form = 0; form < 4; ++form)
      if (bound(first + form)) store(first + form, forms[form].m, 16);
  }
  if (bound(EYE_POS)) store(EYE_POS, record.eyePosition, 4);
}

void CgFXState::ApplyChangedParameters() {
  CgFXEffect* effect = GetCgFXEffect();
  // Without an effect the changed flags stay set.
  if (!effect) return;
  for (auto& record : m_parameters) {
    if (!record || !record->changed) continue;
    record->changed = false;
    effect->SetParameterValue(record->GetDesc().handle, record->GetValue(),
                              std::min(std::max(record->GetDesc().bytes, 0), record->GetStorageSize()));
  }
}

// Writing through the returned pointer does not set the record's changed flag, and
// ApplyChangedParameters passes over records without it.
void* CgFXState::GetParam(int32_t index) const {
  CgFXParameter* record = GetParameter(index);
  return record ? record->GetValue() : nullptr;
}

int CgFXState::SaveDocumentData(ChunkWriterC& writer) {
  // LoadDocumentData reads nothing at flag 0 either; the flag must agree on both sides, or the
  // reader loses its place in the data.
  if (GetFlag() == 0) return 0;
  // The tag identifies the file within the document; -1 means none, and loading it adds no patch.
  const int32_t index = m_fileHandle ? m_fileHandle->get_tag() : -1;
  writer.write(&index, sizeof index);
  return writer.get_status();
}

int CgFXState::LoadDocumentData(ChunkReaderC& reader) {
  if (GetFlag() == 0) return 0;
  int32_t index = -1;
  int status = reader.read(&index, sizeof index);
  // The handle is patched in once the whole document is read; the first draw binds it.
  if (status == 0 && index != -1) reader.add_patch(&m_fileHandle, index);
  // The patch is not in yet, so this binds the handle held so far; GetEffect notices the
  // difference later.
  BindEffectParameters();
  return status;
}

int CgFXState::BindFileHandles(PlayerContext* context) {
  if (GetFlag() == 0) return 0;
  // The name is the key of the lookup, so a state without one reports 1 and keeps its handle.
  if (!GetName()) return 1;
  m_fileHandle = PlayerContext::FindFileHandle(context, GetName(), CLASS_KIND_CGFX, CLASS_UID_NULL);
  BindEffectParameters();
  return 0;
}

void CgFXState::CollectFileHandles(std::vector<FileHandleC*>& handles) {
  if (m_fileHandle) handles.push_back(m_fileHandle);
}

int CgFXState::PublishParams(PlayerContext*) { return 0; }

int CgFXState::GetMemoryUsed() const {
  // The parameter records on the heap are not added.
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(CgFXState));
}

std::unique_ptr<StringTree> CgFXState::GetStringTree(bool expand) const {
  // The deferred call names the class to skip virtual dispatch, so an object of a derived class
  // still shows this class's level here.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const CgFXState&>(o).CgFXState::GetStringTree(true); },
        CgFXState::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(CgFXState::TYPE, GetName()));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
