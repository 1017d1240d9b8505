// Writes demo's default composition at the default timing (tempo 120, 2048 ticks a second,
// 640 x 480), as long as its soundtrack (composition_timing.hpp: a minute of pictures, then
// the 3D sections), with the OpenGL device as its graphics device:
//   - a plasma fills the screen the whole time, its colours drifting;
//   - three pictures drawn here and imported as PNG, JPEG and JPEG-2000 files pass over it:
//     a sunburst turning with a trail, a checker board sliding across with its corners
//     swinging, and rings pulsing inside a border with a sideways trail;
//   - bursts of sparks of the particle effect flare up every four seconds from 8 s to 52 s;
//   - the blur softens the lower half for a while;
//   - a text scroller runs along the bottom;
//   - after the pictures, the scenes of tools/make_scene play in a box over the plasma, one
//     section after another: a torus wearing a fourth picture among pieces animated by
//     tracks of every kind, seen through one camera and, from halfway, through the other;
//     a vase of curved patches tessellated finer each bar; models that change with the
//     distance of a dollying camera beside sprays of particles; the procedural effects; a
//     mirror, a shadow, bump and gloss maps, partition walls and rooms seen through
//     portals; a level-of-detail ball and a terrain flight; objects drawn by programs of
//     their own and through an effect file kept in the document.
// The plug-in effects come from the built libraries named on the command line, bound the way
// the player binds them.
//   make_document <out.dmo> <plug-in library>...
#include <GL/gl.h>

#include <cstdio>
#include <filesystem>

#include "gldevice/opengl_device.hpp"
#include "player/demo_scene.hpp"
#include "plugins/image/ext_image_blur_group.hpp"
#include "plugins/image/ext_image_border_group.hpp"
#include "plugins/image/ext_image_effect.hpp"
#include "plugins/image/ext_image_render_group.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"
#include "plugins/hox/hox_player_effect.hpp"
#include "plugins/outside/blurplugin/blur_effect.hpp"
#include "plugins/outside/kvr_scr/scroller_effect.hpp"
#include "plugins/outside/plasma/effect_importer.hpp"
#include "plugins/outside/plasma/plasma_effect.hpp"
#include "ParticleSystem/particle_system_effect.hpp"
#include "sdk/class_desc.hpp"
#include "tools/make_document/artwork.hpp"
#include "tools/composition_timing.hpp"
#include "tools/make_document/composition.hpp"
#include "tools/make_scene/default_scene.hpp"
#include "tools/image_encoders/encoders.hpp"
#include "tools/make_scene/detail_scene.hpp"
#include "tools/make_scene/effects_scene.hpp"
#include "tools/make_scene/partition_scene.hpp"
#include "tools/make_scene/shader_scene.hpp"

namespace {

constexpr double LENGTH = composition_timing::LENGTH;
// The pictures' part ends where the 3D scene's begins.
constexpr double SCENE_START = composition_timing::SCENE_START;
const RgbaC LAYOUT_COLOR{0.125f, 0.25f, 0.5f, 1.0f};
const char SCROLL_TEXT[] =
    "WELCOME TO THE DEMO ... PLASMA, PICTURES, SPARKS AND BLUR, ALL PLAYED FROM ONE DOCUMENT "
    "... GREETINGS TO EVERYONE WHO WATCHES TO THE END ...";

using Image = ExtendedImageEffectC;
using Blur = ExtendedImageBlurGroupC;
using Border = ExtendedImageBorderGroupC;
using Render = ExtendedImageRenderGroupC;
using Particles = ParticleSystemEffectC;
// The group of an outside effect's own parameters; group 0 is its placement.
constexpr int32_t PLACEMENT = 0, OWN = 1;
// The first parameter of each dimension of the image trail.
constexpr int32_t TRAIL_ROTATION = 7, TRAIL_MOVE_X = 14;

ClassUidC uid_of(PluginClass::ClassDescC* desc) { return desc->get_class_uid(); }

// An image effect showing `file`, blended, without the depth test (so that the copies of a
// trail all show).
LayerEffectC* add_picture(CompositionC& c, EffectLayerC* layer, FileHandleC* file, double start,
                          double end) {
  LayerEffectC* image = c.add_effect(layer, uid_of(get_ext_image_effect_desc()), start, end);
  if (!image || !file) return image;
  image->set_default_file(0, file);
  c.set(image, Image::RENDER_GROUP, Render::BLENDING, 1);
  c.set(image, Image::RENDER_GROUP, Render::DEPTH_TEST, 0);
  return image;
}

// A trail along one dimension of the blur group: `frames` copies from `from` to `to`, each
// `alpha_step` fainter.
void add_trail(CompositionC& c, LayerEffectC* image, int32_t dimension, int32_t frames,
               float from, float to, float alpha_step) {
  c.set(image, Image::BLUR_GROUP, Blur::ENABLED, 1);
  c.set(image, Image::BLUR_GROUP, dimension, 1);
  c.set(image, Image::BLUR_GROUP, dimension + 1, frames);
  c.set(image, Image::BLUR_GROUP, dimension + 2, from);
  c.set(image, Image::BLUR_GROUP, dimension + 3, to);
  c.set(image, Image::BLUR_GROUP, dimension + 4, int32_t(Blur::LINEAR));
  c.set(image, Image::BLUR_GROUP, dimension + 5, alpha_step);
  c.set(image, Image::BLUR_GROUP, dimension + 6, int32_t(Blur::LINEAR));
}

void add_plasma(CompositionC& c) {
  LayerEffectC* plasma = c.add_effect(c.add_layer("Plasma"), PlasmaEffectC::UID, 0, LENGTH);
  c.key<RgbaC>(plasma, OWN, PlasmaEffectC::COLOR1_ID,
               {{0, {0.1f, 0.0f, 0.4f, 1}}, {30, {0.0f, 0.3f, 0.2f, 1}}, {60, {0.3f, 0.0f, 0.1f, 1}}});
  c.key<RgbaC>(plasma, OWN, PlasmaEffectC::COLOR2_ID,
               {{0, {1.0f, 0.6f, 0.1f, 1}}, {30, {0.2f, 0.7f, 1.0f, 1}}, {60, {1.0f, 0.3f, 0.6f, 1}}});
  c.key<float>(plasma, OWN, PlasmaEffectC::SCALE_ID, {{0, 1.0f}, {30, 2.5f}, {60, 1.0f}});
}

void add_pictures(CompositionC& c) {
  FileHandleC* sunburst =
      c.add_image(uid_of(get_png_image_desc()), "sunburst.png", artwork::sunburst_png());
  FileHandleC* checker =
      c.add_image(uid_of(get_jpg_image_desc()), "checker.jpg", artwork::checker_jpeg());
  FileHandleC* rings = c.add_image(uid_of(get_jpg_image_desc()), "rings.jp2", artwork::rings_jp2());
  EffectLayerC* layer = c.add_layer("Pictures");

  // The sunburst turns in the centre for the first twenty seconds, growing, with a trail of
  // earlier angles.
  LayerEffectC* sun = add_picture(c, layer, sunburst, 0, 22);
  c.key<Vec2C>(sun, Image::TRANSFORM_GROUP, Image::POSITION, {{0, {320, 240}}, {22, {320, 260}}});
  c.key<float>(sun, Image::TRANSFORM_GROUP, Image::ROTATION, {{0, 0.0f}, {22, 720.0f}});
  c.key<Vec2C>(sun, Image::TRANSFORM_GROUP, Image::SCALE,
               {{0, {0.6f, 0.6f}}, {10, {1.4f, 1.4f}}, {22, {0.4f, 0.4f}}});
  add_trail(c, sun, TRAIL_ROTATION, 4, -24, 0, 0.2f);

  // The checker board slides from left to right, its upper corners swinging.
  LayerEffectC* board = add_picture(c, layer, checker, 15, 42);
  c.key<Vec2C>(board, Image::TRANSFORM_GROUP, Image::POSITION,
               {{0, {-100, 300}}, {13, {320, 200}}, {27, {740, 300}}});
  c.key<Vec2C>(board, Image::TRANSFORM_GROUP, Image::UL_SHIFT,
               {{0, {0, 0}}, {7, {-40, 30}}, {14, {30, -20}}, {27, {0, 0}}});
  c.key<Vec2C>(board, Image::TRANSFORM_GROUP, Image::UR_SHIFT,
               {{0, {0, 0}}, {7, {40, -30}}, {14, {-30, 20}}, {27, {0, 0}}});
  c.set(board, Image::BORDER_GROUP, Border::BORDER, 1);
  c.set(board, Image::BORDER_GROUP, Border::COLOR, RgbaC(1, 1, 1, 1));
  c.set(board, Image::BORDER_GROUP, Border::SIZE, 4);

  // The rings pulse on the right for the last half minute inside a yellow border, with a
  // sideways trail.
  LayerEffectC* ring = add_picture(c, layer, rings, 30, SCENE_START);
  c.set(ring, Image::TRANSFORM_GROUP, Image::POSITION, Vec2C(460, 260));
  c.key<Vec2C>(ring, Image::TRANSFORM_GROUP, Image::SCALE,
               {{0, {0.2f, 0.2f}}, {5, {1.2f, 1.2f}}, {15, {0.8f, 0.8f}}, {30, {1.3f, 1.3f}}});
  c.key<float>(ring, Image::TRANSFORM_GROUP, Image::ROTATION, {{0, 0.0f}, {30, -90.0f}});
  c.set(ring, Image::BORDER_GROUP, Border::BORDER, 1);
  c.set(ring, Image::BORDER_GROUP, Border::COLOR, RgbaC(1, 0.9f, 0.2f, 1));
  c.set(ring, Image::BORDER_GROUP, Border::SIZE, 6);
  add_trail(c, ring, TRAIL_MOVE_X, 3, -60, 0, 0.3f);
}

// A burst of sparks of the particle effect at `at` seconds, around `where` in the layout,
// glowing in `colour` for four seconds.
void add_burst(CompositionC& c, EffectLayerC* layer, double at, Vec2C where, RgbaC colour) {
  LayerEffectC* sparks = c.add_effect(layer, PARTICLE_SYSTEM_UID, at, at + 4);
  c.set(sparks, Particles::TRANSFORM, Particles::POSITION, where);
  c.set(sparks, Particles::EMITTER, Particles::EMITTER_POSITION, Vec3C(where.x, where.y, 0));
  c.set(sparks, Particles::EMITTER, Particles::PARTICLE_COUNT, 300);
  c.set(sparks, Particles::EMITTER, Particles::GRAVITY, -0.05f);
  c.set(sparks, Particles::EXPLOSION, Particles::WIDTH, 60.0f);
  c.set(sparks, Particles::EXPLOSION, Particles::HEIGHT, 60.0f);
  c.set(sparks, Particles::PARTICLE, Particles::LIFETIME, ticks(2.5));
  c.set(sparks, Particles::PARTICLE, Particles::LIFETIME_RANDOM, ticks(1.5));
  c.set(sparks, Particles::PARTICLE, Particles::VELOCITY, 60.0f);
  c.set(sparks, Particles::PARTICLE, Particles::VELOCITY_RANDOM, 40.0f);
  c.set(sparks, Particles::PARTICLE, Particles::PARTICLE_SCALE, 5.0f);
  c.set(sparks, Particles::MATERIAL, Particles::COLOR, colour);
  // Additive: source alpha onto what is there.
  c.set(sparks, Particles::MATERIAL, Particles::SRC_BLEND, int32_t(GL_SRC_ALPHA));
  c.set(sparks, Particles::MATERIAL, Particles::DST_BLEND, int32_t(GL_ONE));
}

// Two of the scene's exported tracks taken over on the music's beat: the beacon glows
// yellow on even beats and greys on odd ones, and the blinker shows only around odd beats
// (an eighth of a second either side), against the beacon's glow.
void add_beat(CompositionC& c, LayerEffectC* player) {
  using composition_timing::BEAT;
  const int beats = int(composition_timing::TORUS_LENGTH / BEAT);
  const RgbaC glow{0.95f, 0.95f, 0.05f, 1}, grey{0.45f, 0.45f, 0.5f, 1};
  std::vector<std::pair<double, RgbaC>> paint;
  std::vector<std::pair<double, int32_t>> shown;
  for (int k = 0; k <= beats; ++k) {
    const double at = k * BEAT;
    const bool odd = k % 2 != 0;
    paint.push_back({at, odd ? grey : glow});
    if (k > 0) shown.push_back({at - 0.125, int32_t(odd)});
    shown.push_back({at + 0.125, int32_t(odd)});
  }
  c.rekey(player, default_scene::BEACON_PAINT_NAME, default_scene::BEACON_TRACK, paint);
  c.rekey(player, default_scene::BLINKER_NAME, default_scene::BLINKER_TRACK, shown);
}

// A HOX player of `file` in `layer` from `start` to `end`, in the box that leaves the plasma
// around it.
LayerEffectC* add_scene_box(CompositionC& c, EffectLayerC* layer, FileHandleC* file,
                            double start, double end) {
  LayerEffectC* player = c.add_scene_player(layer, file, start, end);
  if (!player || !file) return nullptr;
  using Transform = HoxTransformGroupC;
  using Attributes = HoxAttributesGroupC;
  c.set(player, HoxPlayerEffectC::TRANSFORM_GROUP, Transform::POSITION, Vec2C(320, 250));
  c.set(player, HoxPlayerEffectC::TRANSFORM_GROUP, Transform::SCALE, Vec2C(1, 1));
  c.set(player, HoxPlayerEffectC::ATTRIBUTES_GROUP, Attributes::SIZE, Vec2C(400, 300));
  return player;
}

// The curved surface's levels, each shown for its bar (the composition's keys pick it; held
// an eighth of a second inside each bar's ends).
void add_curve_levels(CompositionC& c, LayerEffectC* player) {
  using composition_timing::BAR;
  for (int level = 0; level < composition_timing::CURVE_LEVELS; ++level) {
    std::vector<std::pair<double, int32_t>> shown;
    for (int bar = 0; bar < composition_timing::CURVE_BARS; ++bar) {
      shown.push_back({bar * BAR + 0.125, int32_t(bar == level)});
      shown.push_back({(bar + 1) * BAR - 0.125, int32_t(bar == level)});
    }
    c.rekey(player, default_scene::curve_level_name(level), default_scene::CURVE_TRACK, shown);
  }
}

// The 3D scenes: the torus's texture picture, the scene files imported through the
// composition (so that the texture's image finds that picture), and the HOX players in a
// layer of their own above the pictures' (which are over by then). The torus scene's own
// clock starts at the section's first bar; its camera cuts at its middle. The curved scene
// follows it, then the distance scene.
void add_scene(CompositionC& c) {
  c.add_image(uid_of(get_png_image_desc()), default_scene::IMAGE_FILE, artwork::tiles_png());
  SmartPointer<Node> scene = default_scene::build(default_scene::IMAGE_FILE);
  FileHandleC* file = c.add_scene("torus.hox", scene);
  EffectLayerC* layer = c.add_layer("Scene");
  LayerEffectC* player =
      add_scene_box(c, layer, file, SCENE_START, composition_timing::CURVE_START);
  if (player) {
    c.key<int32_t>(player, HoxPlayerEffectC::ATTRIBUTES_GROUP, HoxAttributesGroupC::CAMERA,
                   {{0, 0}, {composition_timing::TORUS_LENGTH / 2, 1}});
    add_beat(c, player);
  }
  SmartPointer<Node> curve = default_scene::build_curve();
  FileHandleC* curve_file = c.add_scene("curve.hox", curve);
  if (LayerEffectC* curve_player = add_scene_box(c, layer, curve_file, composition_timing::CURVE_START,
                                                 composition_timing::LOD_START))
    add_curve_levels(c, curve_player);
  SmartPointer<Node> distance = default_scene::build_distance();
  add_scene_box(c, layer, c.add_scene("distance.hox", distance), composition_timing::LOD_START,
                composition_timing::SCENE_END);
}

// The shader scene: its effect file imported by plasma.dll's effect importer (which keeps
// the file's text in the document) before the scene, so that the box's effect state finds it
// by name, and the HOX player in a box like the torus scene's.
void add_shaders(CompositionC& c) {
  const std::string text = shader_scene::effect_text();
  c.add_image(EffectImportC::UID, shader_scene::EFFECT_FILE,
              std::vector<uint8_t>(text.begin(), text.end()));
  SmartPointer<Node> scene = shader_scene::build(shader_scene::EFFECT_FILE);
  add_scene_box(c, c.add_layer("Shaders"), c.add_scene("shaders.hox", scene),
                composition_timing::SHADER_START, composition_timing::SHADER_END);
}

// The procedural effects' scene after the torus scene, in a layer of its own in the same box
// over the plasma, its clock starting at the section's first bar.
void add_effects(CompositionC& c) {
  const ClassUidC png = uid_of(get_png_image_desc());
  c.add_image(png, effects_scene::GLOW_FILE, artwork::glow_png());
  c.add_image(png, effects_scene::RELIEF_FILE, artwork::relief_png());
  c.add_image(png, effects_scene::STRIPES_FILE, artwork::stripes_png());
  add_scene_box(c, c.add_layer("Effects"), c.add_scene("effects.hox", effects_scene::build()),
                composition_timing::EFFECTS_START, composition_timing::EFFECTS_END);
}

// A scene's picture of 8-bit RGB samples, top row first, as a PNG of the document.
FileHandleC* add_rgb_picture(CompositionC& c, const char* name, int size,
                             const std::vector<uint8_t>& rgb) {
  testimg::PngSpec picture;
  picture.width = picture.height = size;
  picture.colour_type = 2;
  picture.samples.assign(rgb.begin(), rgb.end());
  return c.add_image(uid_of(get_png_image_desc()), name, testimg::encode_png(picture));
}

// The multi-pass scene: a cube mirrored in a floor that also takes its shadow, and a
// bump-mapped panel wearing the striped normal map drawn here, a gloss-mapped plate and the
// crossing walls of a partition tree.
void add_partition(CompositionC& c) {
  add_rgb_picture(c, partition_scene::NORMAL_MAP_FILE, partition_scene::NORMAL_MAP_SIZE,
                  partition_scene::normal_map_rgb());
  testimg::PngSpec gloss;
  gloss.width = gloss.height = partition_scene::GLOSS_MAP_SIZE;
  gloss.colour_type = 6;
  const std::vector<uint8_t> rgba = partition_scene::gloss_map_rgba();
  gloss.samples.assign(rgba.begin(), rgba.end());
  c.add_image(uid_of(get_png_image_desc()), partition_scene::GLOSS_MAP_FILE, testimg::encode_png(gloss));
  SmartPointer<Node> scene =
      partition_scene::build(partition_scene::NORMAL_MAP_FILE, partition_scene::GLOSS_MAP_FILE);
  add_scene_box(c, c.add_layer("Partitions"), c.add_scene("partition.hox", scene),
                composition_timing::PARTITION_START, composition_timing::PARTITION_END);
}

// The detail section: the CLOD ball for its first half, the terrain flight over the
// picture drawn here from the same heights for its second.
void add_detail(CompositionC& c) {
  constexpr double START = composition_timing::DETAIL_START;
  constexpr double MIDDLE = START + detail_scene::SCENE_SECONDS;
  SmartPointer<Node> ball = detail_scene::build_clod();
  add_scene_box(c, c.add_layer("Detail"), c.add_scene("clod.hox", ball), START, MIDDLE);
  add_rgb_picture(c, detail_scene::TERRAIN_FILE, detail_scene::TERRAIN_PICTURE_SIZE,
                  detail_scene::terrain_rgb());
  SmartPointer<Node> terrain = detail_scene::build_terrain(detail_scene::TERRAIN_FILE);
  add_scene_box(c, c.add_layer("Terrain"), c.add_scene("terrain.hox", terrain), MIDDLE,
                composition_timing::DETAIL_END);
}

void add_sparks(CompositionC& c) {
  EffectLayerC* layer = c.add_layer("Sparks");
  const RgbaC colours[] = {{1, 0.9f, 0.3f, 1}, {0.4f, 1, 0.6f, 1}, {1, 0.4f, 0.8f, 1}};
  const Vec2C places[] = {{320, 240}, {180, 320}, {460, 300}, {320, 160}};
  for (int i = 0; i < 11; ++i)
    add_burst(c, layer, 8 + 4 * i, places[i % 4], colours[i % 3]);
}

void add_blur(CompositionC& c) {
  LayerEffectC* blur = c.add_effect(c.add_layer("Soften"), BlurEffectC::UID, 20, 36);
  c.set(blur, PLACEMENT, OutsideEffectC::POSITION_ID, Vec2C(0, 0));
  c.set(blur, PLACEMENT, OutsideEffectC::SIZE_ID, Vec2C(640, 240));
  c.key<float>(blur, OWN, BlurEffectC::RADIUS_ID, {{0, 0.0f}, {8, 12.0f}, {16, 0.0f}});
}

void add_scroller(CompositionC& c) {
  LayerEffectC* text = c.add_effect(c.add_layer("Scroller"), ScrollerEffectC::UID, 0, LENGTH);
  c.set(text, PLACEMENT, OutsideEffectC::POSITION_ID, Vec2C(0, 16));
  c.set(text, PLACEMENT, OutsideEffectC::SIZE_ID, Vec2C(640, 48));
  c.set(text, OWN, ScrollerEffectC::TEXT_ID, SCROLL_TEXT);
  c.set(text, OWN, ScrollerEffectC::FONT_SIZE_ID, 32.0f);
  c.set(text, OWN, ScrollerEffectC::SPEED_ID, 140.0f);
  c.key<RgbaC>(text, OWN, ScrollerEffectC::COLOR_ID,
               {{0, {1, 1, 1, 1}}, {30, {1, 0.9f, 0.3f, 1}}, {60, {0.6f, 1, 1, 1}}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_document <out.dmo> <plug-in library>...\n");
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  CompositionC c(LENGTH);
  for (int i = 2; i < argc; ++i) c.bind_library(std::filesystem::absolute(argv[i]));
  c.get_scene()->set_name("demo");
  c.get_scene()->set_layout_color(LAYOUT_COLOR);

  // Bottom to top.
  add_plasma(c);
  add_pictures(c);
  add_scene(c);
  add_shaders(c);
  add_effects(c);
  add_partition(c);
  add_detail(c);
  add_sparks(c);
  add_blur(c);
  add_scroller(c);
  return c.write(out, get_opengl_device_desc()) ? 0 : 1;
}
