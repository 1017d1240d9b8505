#include "engine/scene/Image.hpp"

#include <cstring>
#include <map>
#include <string>

#include "engine/core/Controller.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/ImageBindApi.hpp"
#include "sdk/class_id.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/importable.hpp"

ENGINE_IMPLEMENT_CLASS(Image, Object)

namespace {

// Built on first use, so that images made by static initialisers find it.
std::map<std::string, Image*>& ImagesByName() {
  static std::map<std::string, Image*> images;
  return images;
}

void RemoveEntry(const char* name, const Image* image) {
  if (name == nullptr) return;
  auto& images = ImagesByName();
  auto found = images.find(name);
  if (found != images.end() && found->second == image) images.erase(found);
}

// The identifiers of the program's own image importers (PNG; JPEG and JPEG-2000), the only
// importables whose mipmapped texture the texture getter serves.
constexpr uint32_t OWN_IMPORTER_FAMILY_LOW = 0x66600000;
constexpr uint32_t OWN_IMPORTER_FAMILY_HIGH = 0x66600080;
const ClassUidC PNG_IMPORTER(0x66600003, 0x10);
const ClassUidC JPG_IMPORTER(0x66600004, 0x10);

// The file parameter's style in the parameter list.
constexpr int32_t FILE_PARAM_STYLE = 8;

}  // namespace

Image::Image() { m_flag = 1; }

Image::Image(const char* name) : Image() { SetName(name); }

Image::~Image() { RemoveEntry(GetName(), this); }

void Image::SetName(const char* name) {
  const char* old = GetName();
  if (old == name || (old != nullptr && name != nullptr && std::strcmp(old, name) == 0)) return;
  RemoveEntry(old, this);
  Object::SetName(name);
  if (GetName() != nullptr) ImagesByName().emplace(GetName(), this);
}

Image* Image::Find(const char* name) {
  if (name == nullptr) return nullptr;
  auto& images = ImagesByName();
  auto found = images.find(name);
  return found == images.end() ? nullptr : found->second;
}

ImageImportableC* Image::FindCurrentImportable(FileHandleC** file, int32_t* fileTime) const {
  *file = nullptr;
  *fileTime = 0;
  ParameterC* param = PlayerContext::FindPublishedParam(GetID(), FILE_PARAM_ID);
  // Whatever else was published under the key is no file parameter to read.
  if (param == nullptr || param->get_type() != PARAM_FILE) return nullptr;
  static_cast<FileParameterC*>(param)->get_value(m_time, file, fileTime);
  if (*file == nullptr) return nullptr;
  ImportableC* importable = (*file)->get_importable();
  // The document decides the importable's class: only the image kind is an image.
  if (importable == nullptr || !(importable->get_class_kind() == CLASS_KIND_IMAGE)) return nullptr;
  return static_cast<ImageImportableC*>(importable);
}

int32_t Image::GetWidth() const {
  if (!IsEnabled()) return 0;
  FileHandleC* file;
  int32_t fileTime;
  const ImageImportableC* importable = FindCurrentImportable(&file, &fileTime);
  return importable ? importable->get_data_width() : 1;
}

int32_t Image::GetHeight() const {
  if (!IsEnabled()) return 0;
  FileHandleC* file;
  int32_t fileTime;
  const ImageImportableC* importable = FindCurrentImportable(&file, &fileTime);
  return importable ? importable->get_data_height() : 1;
}

namespace {

// The importable's pixel data when it is whole rows of its data width.
bool HasPackedPixels(const ImageImportableC& importable) {
  return importable.get_data() != nullptr && importable.get_data_width() > 0 && importable.get_data_height() > 0 &&
         importable.get_data_pitch() == importable.get_data_width() && importable.get_data_bpp() >= 8;
}

}  // namespace

int32_t Image::GetBytesPerPixel() const {
  if (!IsEnabled()) return 0;
  FileHandleC* file;
  int32_t fileTime;
  const ImageImportableC* importable = FindCurrentImportable(&file, &fileTime);
  return importable && HasPackedPixels(*importable) ? importable->get_data_bpp() / 8 : 0;
}

const uint8_t* Image::GetPixels() const {
  if (!IsEnabled()) return nullptr;
  FileHandleC* file;
  int32_t fileTime;
  const ImageImportableC* importable = FindCurrentImportable(&file, &fileTime);
  return importable && HasPackedPixels(*importable) ? importable->get_data() : nullptr;
}

int32_t Image::BindFromPlayer(bool* uploaded, bool* mipmapped) {
  if (!IsEnabled()) return NOT_ENABLED;
  PlayerContext* context = PlayerContext::Current();
  FileHandleC* file;
  int32_t fileTime;
  ImageImportableC* importable = FindCurrentImportable(&file, &fileTime);
  if (context == nullptr || importable == nullptr) return NOTHING_TO_BIND;

  const ClassUidC uid = importable->get_class_uid();
  const uint32_t first = uid.get_first();
  if (first != 0) m_fileHandle = file;

  ImageBindApi& api = ImageBindApi::Get();
  // Only the two importers the program carries are known to have a mipmapped texture;
  // any other importable of their family binds as every other image does.
  const bool ownFamily = first > OWN_IMPORTER_FAMILY_LOW && first < OWN_IMPORTER_FAMILY_HIGH;
  if (ownFamily && (uid == PNG_IMPORTER || uid == JPG_IMPORTER) && api.HasTextureGetter()) {
    importable->eval(fileTime, context->deviceSet, context->timeBase);
    bool sent = false;
    api.GetTexture(*importable, context->device, &sent);
    if (uploaded) *uploaded = sent;
    if (mipmapped) *mipmapped = true;
    return BOUND;
  }

  // An importable that draws while it evaluates (a nested scene) leaves the matrices of
  // the draw in progress as they were.
  api.SaveMatrices();
  importable->eval(fileTime, context->deviceSet, context->timeBase);
  api.RestoreMatrices();
  importable->bind_texture(context->device, BIND_TEXTURE_LINEAR | BIND_TEXTURE_CLAMP);
  if (uploaded) *uploaded = true;
  if (mipmapped) *mipmapped = false;
  return BOUND;
}

bool Image::PublishFileParam(PlayerContext* context, int32_t groupId) {
  if (context == nullptr || context->sceneParams == nullptr || !IsEnabled()) return false;
  FileParameterC* param =
      FileParameterC::create(nullptr, "Image", CLASS_KIND_IMAGE, CLASS_UID_NULL, FILE_PARAM_ID, FILE_PARAM_STYLE, true);
  if (param == nullptr) return false;
  if (m_fileHandle == nullptr)
    m_fileHandle = PlayerContext::FindFileHandle(context, GetName(), CLASS_KIND_IMAGE, CLASS_UID_NULL);
  if (m_fileHandle != nullptr) param->set_value(0, m_fileHandle);
  // A list without that group takes nothing, so the parameter is still ours.
  if (context->sceneParams->publish(GetID(), FILE_PARAM_ID, groupId, param, true) < 0) delete param;
  return true;
}

void Image::UpdateTime(float seconds) {
  for (Controller* c = GetFirstController(); c; c = c->GetNext()) c->Update(seconds);
  if (const PlayerContext* context = PlayerContext::Current()) m_time = context->SecondsToTicks(seconds);
}

int Image::BindFileHandles(PlayerContext* context) {
  m_fileHandle = PlayerContext::FindFileHandle(context, GetName(), CLASS_KIND_IMAGE, CLASS_UID_NULL);
  return 0;
}

int Image::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Image));
}

std::unique_ptr<StringTree> Image::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Image&>(o).Image::GetStringTree(true); }, Image::TYPE);
  static constexpr const char* TYPE_LINES[] = {nullptr, "type = RGBA4444", "type = RGB888", "type = RGBA5551",
                                               "type = RGBA8888"};
  auto tree = std::make_unique<StringTree>(4, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(Image::TYPE, GetName()));
  const int32_t type = GetImageType();
  if (type > 0 && type <= TYPE_RGBA8888) tree->SetString(1, StringTree::FormatText(TYPE_LINES[type]));
  tree->SetString(2, StringTree::FormatInt(GetWidth(), "width ="));
  tree->SetString(3, StringTree::FormatInt(GetHeight(), "height ="));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}
