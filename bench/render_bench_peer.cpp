// The peer engine's side of the renderer benchmark (see render_bench_peer.hpp). The grid
// goes into one dynamic mesh buffer with 32-bit indices (the default mesh buffer's 16-bit
// indices reach 65,536 vertices, too few for the grid) and the static mapping hint, so that
// the engine draws it from buffer objects. Its standard vertex carries a colour, which the
// benchmark's own meshes lack; the material ignores it (no colour material).
#include "bench/render_bench_peer.hpp"

// Irrlicht's headers first: X11's macros (Bool, None, ...) would break them.
#include <irrlicht.h>

#include <GL/gl.h>
#include <GL/glx.h>

namespace bench {

using namespace irr;

// Holds one open Irrlicht window and scene between calls. open_peer fills it, the draw and read
// functions render through it, and close_peer ends it. Only the device is owned here: the driver
// and scene manager belong to the device, so neither is dropped on its own and both pointers die
// with it.
class PeerC {
 public:
  IrrlichtDevice* device = nullptr;
  video::IVideoDriver* driver = nullptr;
  scene::ISceneManager* scene = nullptr;
  video::SColor clear;
  // Size asked for at opening; read_peer_frame sizes its buffer and its read by it.
  int width = 0, height = 0;
};

namespace {

video::SColor to_colour(const float c[3]) {
  // Clamps to 0..1, then rounds to nearest by adding a half before the cast truncates: 0.5 gives
  // 127.5 + 0.5 = 128, and 1.2 gives 255.
  auto byte = [](float v) { return u32(v <= 0.0f ? 0 : v >= 1.0f ? 255 : v * 255.0f + 0.5f); };
  return video::SColor(255, byte(c[0]), byte(c[1]), byte(c[2]));
}

core::vector3df to_vector(const float v[3]) { return core::vector3df(v[0], v[1], v[2]); }

// The grid as one mesh buffer drawn from buffer objects.
scene::SMesh* make_mesh(const PeerSceneC& desc, video::ITexture* texture) {
  auto* buffer = new scene::CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_32BIT);
  scene::IVertexBuffer& vertices = buffer->getVertexBuffer();
  // Reserves the full size once, so the push_back calls below need not grow the array.
  vertices.reallocate(u32(desc.vertex_count));
  const video::SColor white(255, 255, 255, 255);
  for (int i = 0; i < desc.vertex_count; ++i) {
    const float* p = desc.positions + 3 * i;
    const float* n = desc.normals + 3 * i;
    const float* t = desc.texcoords + 2 * i;
    vertices.push_back(video::S3DVertex(p[0], p[1], p[2], n[0], n[1], n[2], white, t[0], t[1]));
  }
  scene::IIndexBuffer& indices = buffer->getIndexBuffer();
  indices.reallocate(u32(desc.index_count));
  for (int i = 0; i < desc.index_count; ++i) indices.push_back(u32(desc.indices[i]));
  buffer->setHardwareMappingHint(scene::EHM_STATIC);
  // Must follow the vertex filling, and come before the mesh merges its buffers' boxes below; the
  // scene manager culls by these boxes, so a stale one could hide the grid.
  buffer->recalculateBoundingBox();

  video::SMaterial& material = buffer->Material;
  material.MaterialType = video::EMT_SOLID;  // texture times the lit colour
  material.Lighting = true;
  material.ColorMaterial = video::ECM_NONE;
  material.AmbientColor = to_colour(desc.material_ambient);
  material.DiffuseColor = to_colour(desc.material_diffuse);
  // Black specular and emissive colours leave only the ambient and diffuse terms in the lit
  // colour.
  material.SpecularColor = video::SColor(255, 0, 0, 0);
  material.EmissiveColor = video::SColor(255, 0, 0, 0);
  material.Shininess = 0.0f;
  material.ZBuffer = video::ECFN_LESSEQUAL;
  material.ZWriteEnable = true;
  material.BackfaceCulling = false;  // the two engines' handedness differ; the grid faces the eye
  material.setTexture(0, texture);
  material.TextureLayer[0].BilinearFilter = false;
  // Trilinear filtering blends between mip levels, so it relies on the mipmap flag open_peer sets
  // before loading the texture.
  material.TextureLayer[0].TrilinearFilter = true;
  material.TextureLayer[0].TextureWrapU = video::ETC_REPEAT;
  material.TextureLayer[0].TextureWrapV = video::ETC_REPEAT;

  auto* mesh = new scene::SMesh;
  mesh->addMeshBuffer(buffer);
  // addMeshBuffer took its own reference, so this gives up the creating one and leaves the mesh as
  // sole owner.
  buffer->drop();
  mesh->recalculateBoundingBox();
  // The caller receives the creating reference and must drop it.
  return mesh;
}

}  // namespace

PeerC* open_peer(const PeerSceneC& desc, std::string& error) {
  SIrrlichtCreationParameters params;
  params.DriverType = video::EDT_OPENGL;
  params.WindowSize = core::dimension2d<u32>(u32(desc.width), u32(desc.height));
  params.Bits = 32;
  params.ZBufferBits = 24;
  params.Stencilbuffer = true;
  params.Doublebuffer = true;
  // With vertical sync on, frame times would be held to the display's refresh rate.
  params.Vsync = false;
  params.Fullscreen = false;
  params.AntiAlias = 0;
  params.LoggingLevel = ELL_ERROR;
  IrrlichtDevice* device = createDeviceEx(params);
  if (!device) {
    error = "its OpenGL device could not be made";
    return nullptr;
  }
  auto* peer = new PeerC;
  peer->device = device;
  peer->driver = device->getVideoDriver();
  peer->scene = device->getSceneManager();
  peer->width = desc.width;
  peer->height = desc.height;
  peer->clear = to_colour(desc.clear_colour);
  if (!peer->driver || peer->driver->getDriverType() != video::EDT_OPENGL) {
    error = "no OpenGL driver";
    // Works on a half-built peer, even with a null driver, because close_peer touches only the
    // device.
    close_peer(peer);
    return nullptr;
  }
  // Creation flags apply only to textures made afterwards, so both are set before getTexture.
  peer->driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, true);
  peer->driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, true);
  video::ITexture* texture = peer->driver->getTexture(desc.texture_path.c_str());
  if (!texture) {
    error = "it cannot load " + desc.texture_path;
    close_peer(peer);
    return nullptr;
  }

  scene::SMesh* mesh = make_mesh(desc, texture);
  scene::IMeshSceneNode* node = peer->scene->addMeshSceneNode(mesh);
  // The node holds its own reference; if no node was made, this drop frees the mesh.
  mesh->drop();
  if (!node) {
    error = "no mesh node";
    close_peer(peer);
    return nullptr;
  }

  // Black scene ambient leaves the light's own ambient colour as the only ambient source.
  peer->scene->setAmbientLight(video::SColorf(0.0f, 0.0f, 0.0f, 1.0f));
  scene::ILightSceneNode* light = peer->scene->addLightSceneNode();
  video::SLight data;
  data.Type = video::ELT_DIRECTIONAL;
  data.AmbientColor = video::SColorf(desc.light_ambient[0], desc.light_ambient[1], desc.light_ambient[2]);
  data.DiffuseColor = video::SColorf(desc.light_diffuse[0], desc.light_diffuse[1], desc.light_diffuse[2]);
  data.SpecularColor = video::SColorf(0.0f, 0.0f, 0.0f);
  data.CastShadows = false;
  light->setLightData(data);
  light->setLightType(video::ELT_DIRECTIONAL);
  // A directional light shines along its node's rotated +Z axis.
  light->setRotation(to_vector(desc.light_direction).getHorizontalAngle());

  scene::ICameraSceneNode* camera =
      peer->scene->addCameraSceneNode(nullptr, to_vector(desc.eye), to_vector(desc.target));
  camera->setUpVector(to_vector(desc.up));
  // setFOV takes radians: 60 degrees becomes about 1.047.
  camera->setFOV(desc.fov_y_degrees * core::DEGTORAD);
  // The casts avoid integer division, which would turn 1280 / 720 into 1 instead of about 1.78.
  camera->setAspectRatio(float(desc.width) / float(desc.height));
  camera->setNearValue(desc.near_distance);
  camera->setFarValue(desc.far_distance);
  return peer;
}

std::string describe_peer(PeerC* peer) {
  std::string text = "Irrlicht ";
  text += peer->device->getVersion();
  text += ", ";
  const wchar_t* name = peer->driver->getName();
  // Narrows the wide name one character at a time, with '?' for those outside ASCII; a null name
  // adds nothing.
  for (; name && *name; ++name) text += char(*name < 128 ? *name : '?');
  text += peer->driver->queryFeature(video::EVDF_VERTEX_BUFFER_OBJECT)
              ? ", buffer objects: yes"
              : ", buffer objects: no";
  return text;
}

// Binds the driver's own GL context to the calling thread, which is needed before drawing if
// another context was made current there.
bool make_peer_current(PeerC* peer) {
  const video::SExposedVideoData& data = peer->driver->getExposedVideoData();
  return glXMakeCurrent(static_cast<Display*>(data.OpenGLLinux.X11Display),
                        data.OpenGLLinux.X11Window,
                        static_cast<GLXContext>(data.OpenGLLinux.X11Context));
}

bool draw_peer_frame(PeerC* peer) {
  // Handles pending window events, and returns false once the device is closing.
  if (!peer->device->run()) return false;
  if (!peer->driver->beginScene(true, true, peer->clear)) return false;
  peer->scene->drawAll();
  const bool ok = peer->driver->endScene();
  // Waits until the GPU has finished, so time measured around this call includes the rendering and
  // not just the queuing of commands.
  glFinish();
  return ok;
}

bool read_peer_frame(PeerC* peer, std::vector<uint8_t>& rgba) {
  if (!peer->device->run()) return false;
  if (!peer->driver->beginScene(true, true, peer->clear)) return false;
  peer->scene->drawAll();
  // The read comes before endScene, because the buffer swap there leaves the back buffer's
  // contents undefined.
  glFinish();
  // Four bytes per pixel, so 640 x 480 takes 1,228,800; widening to size_t first keeps the product
  // from overflowing int.
  rgba.assign(size_t(peer->width) * size_t(peer->height) * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // OpenGL returns the bottom row first.
  glReadPixels(0, 0, peer->width, peer->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return peer->driver->endScene();
}

void close_peer(PeerC* peer) {
  if (!peer) return;
  if (peer->device) {
    peer->device->closeDevice();
    // One more run after closeDevice lets the device process its own quit message before it is
    // dropped.
    peer->device->run();
    peer->device->drop();
  }
  delete peer;
}

}  // namespace bench
