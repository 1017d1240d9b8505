// The stream's passes of the 3D scene player over every registered object: document data
// as chunks paired by registration index and class name, file binding, parameter
// publishing, file collection, and the after-load pass on the current registration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SampleClasses.hpp"
#include "engine/core/Stream.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"

namespace {

// Counts every pass that reaches it and answers with the statuses it is given. Its document
// data is one int32.
class PassProbe : public Object {
 public:
  static constexpr TypeRecord TYPE{"PassProbe", &Object::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }

  bool Register(Stream& stream) override {
    if (!Object::Register(stream)) return false;
    if (held) held->Register(stream);
    return true;
  }
  int SaveDocumentData(ChunkWriterC& writer) override {
    ++saves;
    writer.write(&value, sizeof value);
    return saveStatus;
  }
  int LoadDocumentData(ChunkReaderC& reader) override {
    ++loads;
    int32_t read = 0;
    int status = reader.read(&read, sizeof read);
    if (status == CHUNK_OK) value = read;
    return status | loadStatus;
  }
  int BindFileHandles(PlayerContext*) override {
    ++binds;
    return bindStatus;
  }
  int PublishParams(PlayerContext*) override {
    ++publishes;
    return publishStatus;
  }
  void CollectFileHandles(std::vector<FileHandleC*>& handles) override {
    ++collects;
    handles.push_back(nullptr);
  }
  void SetBufferUsage() override { ++usages; }
  // Drops what it holds, as a mesh that rebuilds its containers does.
  void OnLoaded() override {
    ++finishes;
    held = nullptr;
  }

  int32_t value = 0;
  int saveStatus = 0, loadStatus = 0, bindStatus = 0, publishStatus = 0;
  int saves = 0, loads = 0, binds = 0, publishes = 0, collects = 0, usages = 0, finishes = 0;
  SmartPointer<Object> held;
};

struct Chunk {
  uint32_t id;
  uint32_t version;
  std::string name;
};

// The chunks of a bare run, with the name each starts with.
std::vector<Chunk> ReadChunks(const std::vector<uint8_t>& data) {
  std::vector<Chunk> chunks;
  MemChunkReaderC reader(nullptr);
  if (data.empty() || reader.open_memory(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0) != CHUNK_OK)
    return chunks;
  while (reader.open_chunk() == CHUNK_OK) {
    char name[256] = {};
    reader.read_string(name, sizeof name);
    chunks.push_back({reader.get_chunk_id(), reader.get_chunk_version(), name});
    reader.close_chunk();
  }
  return chunks;
}

// Writes chunks by hand: id, class name, one int32.
struct ChunkRun {
  MemChunkWriterC writer;
  ChunkRun() { writer.open_memory(nullptr, 0); }
  ChunkRun& Add(uint32_t id, const std::string& name, int32_t value) {
    writer.begin_chunk(id, Stream::DOCUMENT_DATA_VERSION);
    writer.write_string(name.c_str());
    writer.write(&value, sizeof value);
    writer.end_chunk();
    return *this;
  }
  int Load(Stream& stream) {
    const std::vector<uint8_t>& data = writer.get_data();
    MemChunkReaderC reader(nullptr);
    EXPECT_EQ(reader.open_memory(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0), CHUNK_OK);
    return stream.LoadDocumentData(reader);
  }
};

// root -> (left, right), both holding one shared probe; a second probe under right.
struct SharedScene {
  SmartPointer<SampleNode> root{new SampleNode};
  SmartPointer<PassProbe> shared{new PassProbe};
  SmartPointer<PassProbe> second{new PassProbe};
  Stream stream;
  SharedScene() {
    auto* left = new SampleNode;
    auto* right = new SampleNode;
    root->AddChild(left);
    root->AddChild(right);
    left->AddChild(shared);
    right->AddChild(shared);
    right->AddChild(second);
    stream.Insert(root);
  }
  // The registration index of an object.
  int IndexOf(const Object* object) {
    stream.RegisterAll();
    int index = stream.GetLinkId(object) - 1;
    stream.ClearRegistry();
    return index;
  }
};

TEST(StreamPasses, ASharedObjectGetsOneChunkAndIsVisitedOncePerPass) {
  SharedScene scene;
  scene.shared->value = 41;
  scene.second->value = 42;
  MemChunkWriterC writer;
  ASSERT_EQ(writer.open_memory(nullptr, 0), CHUNK_OK);
  EXPECT_EQ(scene.stream.SaveDocumentData(writer), 0);
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);
  EXPECT_EQ(writer.get_depth(), 0u);

  const std::vector<Chunk> chunks = ReadChunks(writer.get_data());
  ASSERT_EQ(chunks.size(), 5u);  // root, left, shared, right, second
  for (uint32_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].id, i);
    EXPECT_EQ(chunks[i].version, 100u);
  }
  EXPECT_EQ(chunks[0].name, "QelSampleNode");
  EXPECT_EQ(chunks[static_cast<size_t>(scene.IndexOf(scene.shared))].name, "QelPassProbe");
  EXPECT_EQ(chunks[static_cast<size_t>(scene.IndexOf(scene.second))].name, "QelPassProbe");
  EXPECT_EQ(scene.shared->saves, 1);

  EXPECT_EQ(scene.stream.BindFileHandlesPass(nullptr), 0);
  EXPECT_EQ(scene.stream.PublishParamsPass(nullptr), 0);
  std::vector<FileHandleC*> handles;
  scene.stream.CollectFileHandlesPass(handles);
  EXPECT_EQ(handles.size(), 2u);
  scene.stream.RegisterAll();
  scene.stream.FinishLoad();
  scene.stream.ClearRegistry();
  for (PassProbe* probe : {scene.shared.Get(), scene.second.Get()}) {
    EXPECT_EQ(probe->binds, 1);
    EXPECT_EQ(probe->publishes, 1);
    EXPECT_EQ(probe->collects, 1);
    EXPECT_EQ(probe->usages, 1);
    EXPECT_EQ(probe->finishes, 1);
  }
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);

  // The same scene reads its data back, each chunk into the object that wrote it.
  scene.shared->value = scene.second->value = 0;
  const std::vector<uint8_t>& data = writer.get_data();
  MemChunkReaderC reader(nullptr);
  ASSERT_EQ(reader.open_memory(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0), CHUNK_OK);
  EXPECT_EQ(scene.stream.LoadDocumentData(reader), CHUNK_END);
  EXPECT_EQ(scene.shared->value, 41);
  EXPECT_EQ(scene.second->value, 42);
  EXPECT_EQ(scene.shared->loads, 1);
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);
}

TEST(StreamPasses, ChunksOfAnotherClassPastTheEndOrWithOverlongNamesAreSkipped) {
  SharedScene scene;
  const uint32_t shared = static_cast<uint32_t>(scene.IndexOf(scene.shared));
  const uint32_t second = static_cast<uint32_t>(scene.IndexOf(scene.second));
  ChunkRun run;
  run.Add(shared, "QelSampleNode", 1)                         // another class
      .Add(5, "QelPassProbe", 2)                              // past the five registered
      .Add(0xffffffffu, "QelPassProbe", 3)                    // far past
      .Add(shared, "QelPassProbe" + std::string(2000, 'x'), 4)  // cut by the name buffer
      .Add(shared, "QelPassProbe", 5)
      .Add(second, "VokPassProbe", 6);                        // the former prefix
  EXPECT_EQ(run.Load(scene.stream), CHUNK_END);
  EXPECT_EQ(scene.shared->value, 5);
  EXPECT_EQ(scene.shared->loads, 1);
  EXPECT_EQ(scene.second->value, 6);
  EXPECT_EQ(scene.second->loads, 1);
}

TEST(StreamPasses, StatusesAreOred) {
  SharedScene scene;
  scene.shared->bindStatus = 2;
  scene.second->bindStatus = 4;
  scene.shared->publishStatus = 1;
  scene.second->publishStatus = 8;
  scene.shared->saveStatus = 16;
  scene.second->saveStatus = 2;
  EXPECT_EQ(scene.stream.BindFileHandlesPass(nullptr), 6);
  EXPECT_EQ(scene.stream.PublishParamsPass(nullptr), 9);
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(scene.stream.SaveDocumentData(writer), 18);
  EXPECT_EQ(ReadChunks(writer.get_data()).size(), 5u);  // a status does not stop the pass

  // A writer that has failed reports it through the name's write.
  MemChunkWriterC unopened;
  scene.shared->saveStatus = scene.second->saveStatus = 0;
  EXPECT_EQ(scene.stream.SaveDocumentData(unopened), CHUNK_NOT_OPEN);
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);
}

TEST(StreamPasses, AFailedChunkReturnsAtOnceAndClearsTheRegistration) {
  SharedScene scene;
  const uint32_t shared = static_cast<uint32_t>(scene.IndexOf(scene.shared));
  const uint32_t second = static_cast<uint32_t>(scene.IndexOf(scene.second));
  // 1 is tolerated: the pass goes on to the next chunk.
  scene.shared->loadStatus = CHUNK_END;
  {
    ChunkRun run;
    run.Add(shared, "QelPassProbe", 1).Add(second, "QelPassProbe", 2);
    EXPECT_EQ(run.Load(scene.stream), CHUNK_END);
    EXPECT_EQ(scene.second->value, 2);
  }
  scene.shared->loadStatus = 4;
  ChunkRun run;
  run.Add(shared, "QelPassProbe", 3).Add(second, "QelPassProbe", 7);
  EXPECT_EQ(run.Load(scene.stream), 4);
  EXPECT_EQ(scene.shared->value, 3);
  EXPECT_EQ(scene.second->value, 2);  // never read
  EXPECT_EQ(scene.stream.GetRegisteredCount(), 0);
  // A later pass on the current registration finds none.
  scene.stream.FinishLoad();
  EXPECT_EQ(scene.shared->finishes, 0);
}

TEST(StreamPasses, FinishLoadWorksOnTheCurrentRegistrationOnly) {
  SharedScene scene;
  scene.stream.FinishLoad();
  EXPECT_EQ(scene.shared->usages, 0);
  EXPECT_EQ(scene.shared->finishes, 0);

  // What OnLoaded drops stays alive while it is registered.
  scene.shared->held = new SampleNode;
  const int alive = g_liveSamples;
  scene.stream.RegisterAll();
  const int registered = scene.stream.GetRegisteredCount();
  scene.stream.FinishLoad();
  EXPECT_EQ(scene.shared->held.Get(), nullptr);
  EXPECT_EQ(scene.stream.GetRegisteredCount(), registered);
  EXPECT_EQ(g_liveSamples, alive);
  for (int i = 0; i < registered; ++i) EXPECT_NE(scene.stream.GetRegisteredAt(i)->GetTypeRecord().GetName(), nullptr);
  scene.stream.ClearRegistry();
  EXPECT_EQ(g_liveSamples, alive - 1);
  EXPECT_EQ(scene.shared->usages, 1);
  EXPECT_EQ(scene.shared->finishes, 1);
}

TEST(StreamPasses, AnEmptyStreamWritesNothingAndReturnsTheReadersFirstStatus) {
  Stream empty;
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(empty.SaveDocumentData(writer), 0);
  EXPECT_TRUE(writer.get_data().empty());

  // Chunks meet no object and are skipped; the end of the data is what comes back.
  ChunkRun run;
  run.Add(0, "QelPassProbe", 1);
  EXPECT_EQ(run.Load(empty), CHUNK_END);
  // No data: whatever the reader's first open-next-chunk says.
  const uint8_t none[1] = {};
  MemChunkReaderC atEnd(nullptr), same(nullptr);
  ASSERT_EQ(atEnd.open_memory(none, 0, nullptr, 0), CHUNK_OK);
  ASSERT_EQ(same.open_memory(none, 0, nullptr, 0), CHUNK_OK);
  EXPECT_EQ(empty.LoadDocumentData(atEnd), same.open_chunk());
  MemChunkReaderC unopened(nullptr);
  EXPECT_EQ(empty.LoadDocumentData(unopened), CHUNK_NOT_OPEN);
  // A cut header is the reader's error.
  const uint8_t cut[6] = {1, 0, 0, 0, 100, 0};
  MemChunkReaderC corrupt(nullptr);
  ASSERT_EQ(corrupt.open_memory(cut, sizeof cut, nullptr, 0), CHUNK_OK);
  EXPECT_EQ(empty.LoadDocumentData(corrupt), CHUNK_IO_ERROR);
}

}  // namespace
