// The three outside libraries as the player meets them: mapped from memory, one effect
// descriptor each, and effects that keep their parameters through the document's chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/class_registry.hpp"
#include "player/effect_layer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/chunk.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "tests/plugins/outside/outside_library.hpp"

namespace {

using outside::LIBRARIES;
using outside::MappedLibrary;

// Owns one effect for the length of a scope. Declare it after the MappedLibrary that made the
// effect: locals go in reverse order, so the release runs while the library's code is still
// mapped. Keep it a local too, since a copy would hold the same pointer and release it again.
struct EffectPtr {
  LayerEffectC* effect;
  ~EffectPtr() { DataObjectC::release(effect); }
  LayerEffectC* operator->() const { return effect; }
};

// A failed save is reported without stopping the test, and whatever bytes the writer holds are
// still returned for the caller to compare.
std::vector<uint8_t> save(LayerEffectC* effect) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(effect->save(&writer), CHUNK_OK);
  return writer.get_data();
}

// Returns -1 when the reader turns the buffer down, otherwise the effect's own status. The reader
// gets no class registry, because the effect already exists and only fills itself from its chunks.
int32_t load(LayerEffectC* effect, const std::vector<uint8_t>& bytes) {
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0) != CHUNK_OK)
    return -1;
  return effect->load(&reader);
}

// Gives every parameter of every group a value other than its default.
void change_every_parameter(LayerEffectC* effect) {
  effect->set_name("changed");
  for (int32_t g = 0; g < effect->get_group_count(); ++g) {
    ParamGroupC* group = effect->get_group(g);
    for (int32_t p = 0; p < group->get_param_count(); ++p) {
      ParameterC* parameter = group->get_param(p);
      switch (parameter->get_type()) {
        case PARAM_FLOAT: {
          float value = 0.0f;
          static_cast<FloatParameterC*>(parameter)->get_value(0, &value);
          // Works from the current value, so a default of 4 becomes 2.25, and anything from 0 to 1
          // stays between 0.25 and 0.75.
          value = value * 0.5f + 0.25f;
          static_cast<FloatParameterC*>(parameter)->set_value(0, &value);
          break;
        }
        case PARAM_VEC2: {
          // ChunksOfAnotherVersionAreSkipped looks for exactly this pair in the position, so
          // change both together.
          const Vec2C value(7.0f, 9.0f);
          static_cast<Vec2ParameterC*>(parameter)->set_value(0, &value);
          break;
        }
        case PARAM_COLOR: {
          const RgbaC value(0.25f, 0.5f, 0.75f, 1.0f);
          static_cast<ColorParameterC*>(parameter)->set_value(0, &value);
          break;
        }
        case PARAM_TEXT:
          static_cast<TextParameterC*>(parameter)->set_value(0, "SOMETHING ELSE");
          break;
        default:
          // A parameter of a type not handled above fails the test here; otherwise it would keep
          // its default and the round trips would pass without covering it.
          ADD_FAILURE() << "parameter type " << parameter->get_type();
      }
    }
  }
}

TEST(OutsideLibraries, EachExposesOneEffectDescriptorThatCreatesItsEffect) {
  // Parallel to LIBRARIES: entry i is the name of the effect in library i, so both lists must keep
  // the same order.
  const char* const names[] = {"Blur", "Plasma", "Text Scroller"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(LIBRARIES[i]);
    MappedLibrary library(LIBRARIES[i]);
    ASSERT_NE(library.module(), nullptr);
    // "plasma.dll" also holds the effect-file importer, after its effect.
    const bool plasma = std::string(LIBRARIES[i]) == "plasma.dll";
    ASSERT_EQ(library.count(), plasma ? 2 : 1);
    // The index one past the last descriptor, 2 for the plasma library and 1 for the others, must
    // give null, as must a negative one.
    EXPECT_EQ(library.desc(plasma ? 2 : 1), nullptr);
    EXPECT_EQ(library.desc(-1), nullptr);
    if (plasma) {
      PluginClass::ClassDescC* importer = library.desc(1);
      ASSERT_NE(importer, nullptr);
      EXPECT_STREQ(importer->get_name(), "Effect file");
      EXPECT_EQ(importer->get_class_type(), CLASS_TYPE_IMPORTER);
      EXPECT_EQ(importer->get_class_kind().get_value(), 0x10ABC000u);
      ASSERT_EQ(importer->get_extension_count(), 1);
      EXPECT_STREQ(importer->get_extension(0), "cgfx");
      EXPECT_EQ(importer->get_required_device(0), CLASS_UID_OPENGL_DEVICE);
      DataObjectC* made = importer->create();
      ASSERT_NE(made, nullptr);
      DataObjectC::release(made);
    }
    // The effect is at index 0 in each library, also beside the importer; create_effect() relies
    // on that.
    PluginClass::ClassDescC* desc = library.desc(0);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->get_name(), names[i]);
    EXPECT_EQ(desc->get_class_type(), CLASS_TYPE_EFFECT);
    EXPECT_EQ(desc->get_class_kind(), CLASS_KIND_EFFECT);
    EXPECT_EQ(desc->get_required_device_count(), 1);
    EXPECT_EQ(desc->get_required_device(0), CLASS_UID_OPENGL_DEVICE);
    // Past the end of the device list the answer is the null identifier, so a caller can walk the
    // list without asking for its count.
    EXPECT_EQ(desc->get_required_device(1), CLASS_UID_NULL);

    EffectPtr effect{library.create_effect()};
    ASSERT_NE(effect.effect, nullptr);
    EXPECT_EQ(effect->get_class_uid(), desc->get_class_uid());
    EXPECT_STREQ(effect->get_class_name(), desc->get_name());
    EXPECT_EQ(effect->get_class_kind(), CLASS_KIND_EFFECT);
    ASSERT_EQ(effect->get_group_count(), 2);
    EXPECT_STREQ(effect->get_group(0)->get_name(), "Placement");
    EXPECT_EQ(effect->get_group(2), nullptr);
    ParameterC* position = effect->get_default_param(DEFAULT_PARAM_POSITION);
    ASSERT_NE(position, nullptr);
    EXPECT_STREQ(position->get_name(), "Position");
    EXPECT_EQ(effect->get_default_param(DEFAULT_PARAM_ROTATION), nullptr);
  }
  // The three classes are told apart by their identifiers.
  MappedLibrary blur(LIBRARIES[0]), plasma(LIBRARIES[1]), scroller(LIBRARIES[2]);
  // Inequality does not carry over from pair to pair, so all three pairs are compared.
  EXPECT_NE(blur.desc(0)->get_class_uid(), plasma.desc(0)->get_class_uid());
  EXPECT_NE(plasma.desc(0)->get_class_uid(), scroller.desc(0)->get_class_uid());
  EXPECT_NE(blur.desc(0)->get_class_uid(), scroller.desc(0)->get_class_uid());
}

TEST(OutsideLibraries, SaveLoadSaveKeepsEveryParameter) {
  for (const char* name : LIBRARIES) {
    SCOPED_TRACE(name);
    MappedLibrary library(name);
    EffectPtr original{library.create_effect()};
    ASSERT_NE(original.effect, nullptr);
    const std::vector<uint8_t> defaults = save(original.effect);
    change_every_parameter(original.effect);
    const std::vector<uint8_t> saved = save(original.effect);
    // Without this check a change that never reached the saved bytes would let the comparison
    // below pass on defaults alone.
    ASSERT_NE(saved, defaults);

    // A second effect starts from the defaults, so any changed value in it can only have come from
    // the chunks.
    EffectPtr loaded{library.create_effect()};
    ASSERT_EQ(load(loaded.effect, saved), CHUNK_OK);
    EXPECT_STREQ(loaded->get_name(), "changed");
    EXPECT_EQ(save(loaded.effect), saved);
  }
}

// The chunks of one effect: id and version of each at the top level, in order.
std::vector<std::pair<uint32_t, uint32_t>> top_chunks(const std::vector<uint8_t>& bytes) {
  std::vector<std::pair<uint32_t, uint32_t>> chunks;
  MemChunkReaderC reader(nullptr);
  reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0);
  // The callback looks at the header only and never enters a chunk's body, so nested chunks are
  // not listed.
  read_chunks(&reader, [&] {
    chunks.emplace_back(reader.get_chunk_id(), reader.get_chunk_version());
    return CHUNK_OK;
  });
  return chunks;
}

TEST(OutsideLibraries, ChunksOfAnotherVersionAreSkipped) {
  for (const char* name : LIBRARIES) {
    SCOPED_TRACE(name);
    MappedLibrary library(name);
    EffectPtr original{library.create_effect()};
    const std::vector<uint8_t> defaults = save(original.effect);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x1000, 1}, {0x2000, 1}, {0x2001, 1}};
    // Pins the layout that the patch below depends on: the second group's chunk is the third at
    // the top level.
    ASSERT_EQ(top_chunks(defaults), expected);
    change_every_parameter(original.effect);
    std::vector<uint8_t> saved = save(original.effect);
    // Version 2 for the second group's chunk: bytes 4..7 of its header.
    uint32_t offset = 0;
    // Each size counts the header as well, so adding it leads to the next chunk's header. With
    // sizes of 40 and 60, offset ends at 100 and the version is at byte 104.
    for (int i = 0; i < 2; ++i) {
      uint32_t size;
      std::memcpy(&size, &saved[offset + 8], 4);
      offset += size;
    }
    const uint32_t two = 2;
    std::memcpy(&saved[offset + 4], &two, 4);

    EffectPtr loaded{library.create_effect()};
    // An unfamiliar version is no error: the chunk is passed over and the load still succeeds.
    ASSERT_EQ(load(loaded.effect, saved), CHUNK_OK);
    // The placement came through, the effect's own group kept its defaults.
    Vec2C position;
    static_cast<Vec2ParameterC*>(loaded->get_default_param(DEFAULT_PARAM_POSITION))
        ->get_value(0, &position);
    EXPECT_EQ(position, Vec2C(7.0f, 9.0f));
    // Comparing the group's saved bytes with those of a fresh effect covers all it saves, without
    // naming parameters that differ from library to library.
    MemChunkWriterC own_group, default_group;
    own_group.open_memory(nullptr, 0);
    default_group.open_memory(nullptr, 0);
    loaded->get_group(1)->save(&own_group);
    EffectPtr fresh{library.create_effect()};
    fresh->get_group(1)->save(&default_group);
    EXPECT_EQ(own_group.get_data(), default_group.get_data());
  }
}

TEST(OutsideLibraries, CutDocumentsLoadWithoutHarm) {
  for (const char* name : LIBRARIES) {
    SCOPED_TRACE(name);
    MappedLibrary library(name);
    EffectPtr original{library.create_effect()};
    change_every_parameter(original.effect);
    const std::vector<uint8_t> saved = save(original.effect);
    for (size_t cut = 0; cut < saved.size(); ++cut) {
      // A copy of its own ends where the cut is, so a read beyond it leaves the allocation instead
      // of landing in the rest of the document.
      const std::vector<uint8_t> part(saved.begin(), saved.begin() + cut);
      EffectPtr loaded{library.create_effect()};
      load(loaded.effect, part);  // any status; the sanitizers watch the reads
      // An effect left half filled must still be able to save.
      save(loaded.effect);
    }
  }
}

TEST(OutsideLibraries, ALayerFindsTheEffectsByClassThroughTheRegistry) {
  MappedLibrary blur(LIBRARIES[0]), plasma(LIBRARIES[1]), scroller(LIBRARIES[2]);
  ClassRegistryC registry;
  // The reader below creates effects by looking up their classes here. The libraries are declared
  // first so that they outlast the registry and both layers.
  for (const MappedLibrary* library : {&blur, &plasma, &scroller})
    registry.add_class(library->desc(0));
  std::vector<uint8_t> saved;
  {
    EffectLayerC layer;
    for (const MappedLibrary* library : {&blur, &plasma, &scroller}) {
      // Held as a plain pointer because the layer takes the effect over; it goes with the layer at
      // the end of this block.
      LayerEffectC* effect = library->create_effect();
      change_every_parameter(effect);
      layer.add_effect(effect);
    }
    MemChunkWriterC writer;
    writer.open_memory(nullptr, 0);
    ASSERT_EQ(layer.save(&writer), CHUNK_OK);
    saved = writer.get_data();
  }
  EffectLayerC loaded;
  MemChunkReaderC reader(&registry);
  ASSERT_EQ(reader.open_memory(saved.data(), uint32_t(saved.size()), nullptr, 0), CHUNK_OK);
  ASSERT_EQ(loaded.load(&reader), CHUNK_OK);
  ASSERT_EQ(loaded.get_effect_count(), 3u);
  // The order is the reverse of adding: Blur went in first and is found at index 2.
  EXPECT_STREQ(loaded.get_effect(0)->get_class_name(), "Text Scroller");
  EXPECT_STREQ(loaded.get_effect(1)->get_class_name(), "Plasma");
  EXPECT_STREQ(loaded.get_effect(2)->get_class_name(), "Blur");
  MemChunkWriterC again;
  again.open_memory(nullptr, 0);
  loaded.save(&again);
  // Equal bytes show that order and parameters both survive, and that another round trip does not
  // turn the order round again.
  EXPECT_EQ(again.get_data(), saved);
}

}  // namespace
