/*
 * Stores surface colours, shininess and alpha as a render state, exposes them as parameters and
 * streams them. Load and Save walk the same fields in the same order, and GetDiskUsed gives the
 * size of that layout, so a new field has to be added to all three. A default instance is
 * installed during static initialisation.
 */
#include "engine/scene/MaterialState.hpp"

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(MaterialState, RenderState)

namespace {
// Has to precede g_defaultInstalled, whose initialiser hands this pointer to InstallDefaultState.
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new MaterialState);
}  // namespace

MaterialState::MaterialState() {
  AddParam(PARAM_DIFFUSE, &diffuse);
  AddParam(PARAM_AMBIENT, &ambient);
  AddParam(PARAM_SPECULAR, &specular);
  AddParam(PARAM_EMISSIVE, &emissive);
  AddParam(PARAM_SHININESS, &shininess);
  AddParam(PARAM_ALPHA, &alpha);
}

MaterialState::~MaterialState() = default;

void MaterialState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  // The list holds addresses, so the loop fills the members themselves. The stream order starts
  // with emissive and differs from the order of registration in the constructor; it must match
  // Save.
  for (ColorRGB* c : {&emissive, &ambient, &diffuse, &specular}) state_fields::ReadColor(stream, *c);
  stream.Read(shininess);
  stream.Read(alpha);
}

void MaterialState::Save(Stream& stream) const {
  Object::Save(stream);
  for (const ColorRGB* c : {&emissive, &ambient, &diffuse, &specular}) state_fields::WriteColor(stream, *c);
  stream.Write(shininess);
  stream.Write(alpha);
}

int MaterialState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) +
         static_cast<int>(sizeof(MaterialState));
}

// Four colours of three floats make 48 bytes, shininess and alpha 8 more.
int MaterialState::GetDiskUsed() const { return Object::GetDiskUsed() + 56; }

std::unique_ptr<StringTree> MaterialState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const MaterialState&>(o).MaterialState::GetStringTree(true); },
        MaterialState::TYPE);
  // Seven lines, the title and six values, and one child for the RenderState part.
  auto tree = std::make_unique<StringTree>(7, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(MaterialState::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatColorRGB(emissive.r, emissive.g, emissive.b, "emissive ="));
  tree->SetString(2, StringTree::FormatColorRGB(ambient.r, ambient.g, ambient.b, "ambient ="));
  tree->SetString(3, StringTree::FormatColorRGB(diffuse.r, diffuse.g, diffuse.b, "diffuse ="));
  tree->SetString(4, StringTree::FormatColorRGB(specular.r, specular.g, specular.b, "specular ="));
  tree->SetString(5, StringTree::FormatFloat(shininess, "shininess ="));
  tree->SetString(6, StringTree::FormatFloat(alpha, "alpha ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
