#pragma once
// The small scene the document-data passes are tested and fuzzed against: a node over two
// meshes whose texture states hold one texture of one image.
#include <cstdlib>
#include <string>
#include <vector>

#include "MeshSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "platform/fs.hpp"

struct SharedTextureScene {
  SmartPointer<Node> root{new Node(2)};
  SmartPointer<Texture> texture{new Texture};
  SmartPointer<Image> image{new Image};
  Stream stream;
  SharedTextureScene() {
    image->SetName("wall.png");
    texture->SetImage(image);
    for (int i = 0; i < 2; ++i) {
      SmartPointer<TriMesh> mesh = UnitTriangle();
      auto* state = new TextureState;
      state->SetTexture(0, texture);
      mesh->PutRenderState(state);
      root->AddChild(mesh);
    }
    stream.Insert(root);
  }
};

// Chunk runs the tests write are the document-data fuzzer's seeds: with
// ENGINE_DOCUMENT_SEED_DIR set, each is written there under `name`.
inline void OfferDocumentDataSeed(const std::string& name, const std::vector<uint8_t>& chunks) {
  if (const char* dir = std::getenv("ENGINE_DOCUMENT_SEED_DIR"))
    plat::write_whole_file(plat::join_path(dir, name), chunks.data(), chunks.size());
}
