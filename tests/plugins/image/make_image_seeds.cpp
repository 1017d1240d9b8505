// Writes the seed inputs of the image fuzz targets: small images of each kind, made with the
// libraries' encoders. Run once by hand: make_image_seeds <fuzz_corpus folder>.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "tools/image_encoders/encoders.hpp"

namespace {

// Fails without writing when `bytes` holds nothing past `skip`, so an empty encoder result counts
// as a failed seed and the size subtraction below cannot wrap around.
bool put(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes, size_t skip = 0) {
  if (bytes.size() <= skip) return false;
  return plat::write_whole_file(plat::join_path(dir, name), bytes.data() + skip, bytes.size() - skip);
}

testimg::PngSpec png(int type, int depth, bool interlaced) {
  testimg::PngSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.colour_type = type;
  spec.bit_depth = depth;
  spec.interlaced = interlaced;
  // Samples per pixel for the PNG colour type: 1 for grey (0) and palette (3), 2 for grey with
  // alpha (4), 3 for RGB (2), 4 for RGBA (6).
  const int channels = type == 0 || type == 3 ? 1 : type == 4 ? 2 : type == 2 ? 3 : 4;
  // Palette samples are indices, so they stay at 0 or 1 whatever the depth, matching the two RGB
  // entries set below. Other types may use the full range, such as 0 to 255 at depth 8.
  const int max = type == 3 ? 1 : (1 << depth) - 1;
  for (int i = 0; i < spec.width * spec.height * channels; ++i) spec.samples.push_back(uint16_t(i * 7 % (max + 1)));
  if (type == 3) {
    spec.palette = {1, 2, 3, 200, 100, 50};
    // One alpha value for two entries: entry 0 is half transparent, and PNG treats entry 1, which
    // has none, as opaque.
    spec.palette_alpha = {128};
  }
  return spec;
}

std::vector<uint8_t> samples(int w, int h, int c) {
  std::vector<uint8_t> s;
  // The cast wraps at 256, so sample 20 (260) is stored as 4.
  for (int i = 0; i < w * h * c; ++i) s.push_back(uint8_t(i * 13));
  return s;
}

testimg::J2kSpec j2k(int components, bool jp2, bool grey, bool alpha) {
  testimg::J2kSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.components = components;
  spec.jp2 = jp2;
  if (grey) spec.colour = testimg::J2kColour::GREY;
  spec.alpha_last = alpha;
  // 16 is width times height, so it must change with them.
  for (int i = 0; i < 16 * components; ++i) spec.samples.push_back(i * 5 % 256);
  return spec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_image_seeds <fuzz_corpus folder>\n");
    return 2;
  }
  const std::string png_dir = plat::join_path(argv[1], "png");
  const std::string jpeg_dir = plat::join_path(argv[1], "jpeg");
  const std::string j2k_dir = plat::join_path(argv[1], "j2k");
  // `&=` does not short-circuit, so the remaining seeds are still written after one fails.
  bool ok = true;
  // PNG seeds are stored as the importer keeps them: without the signature.
  ok &= put(png_dir, "grey1.bin", testimg::encode_png(png(0, 1, false)), 8);
  ok &= put(png_dir, "grey16_interlaced.bin", testimg::encode_png(png(0, 16, true)), 8);
  ok &= put(png_dir, "rgb8.bin", testimg::encode_png(png(2, 8, false)), 8);
  ok &= put(png_dir, "palette_trns.bin", testimg::encode_png(png(3, 2, false)), 8);
  ok &= put(png_dir, "grey_alpha8_interlaced.bin", testimg::encode_png(png(4, 8, true)), 8);
  ok &= put(png_dir, "rgba16.bin", testimg::encode_png(png(6, 16, false)), 8);
  // JPEG and JPEG 2000 seeds are written whole, with no `skip`. The size and channel count given
  // to `samples` must match those given to the encoder: 8 x 8 x 3 needs 192 bytes.
  ok &= put(jpeg_dir, "baseline.jpg", testimg::encode_jpeg(8, 8, 3, samples(8, 8, 3), 50, false));
  ok &= put(jpeg_dir, "progressive.jpg", testimg::encode_jpeg(16, 8, 3, samples(16, 8, 3), 30, true));
  ok &= put(jpeg_dir, "grey.jpg", testimg::encode_jpeg(8, 8, 1, samples(8, 8, 1), 50, false));
  ok &= put(j2k_dir, "grey.j2k", testimg::encode_j2k(j2k(1, false, false, false)));
  ok &= put(j2k_dir, "rgba.j2k", testimg::encode_j2k(j2k(4, false, false, false)));
  ok &= put(j2k_dir, "grey.jp2", testimg::encode_j2k(j2k(1, true, true, false)));
  ok &= put(j2k_dir, "rgb.jp2", testimg::encode_j2k(j2k(3, true, false, false)));
  // The one seed that marks its last component as alpha; `rgba.j2k` has four components without
  // that mark.
  ok &= put(j2k_dir, "rgba.jp2", testimg::encode_j2k(j2k(4, true, false, true)));
  if (!ok) std::fprintf(stderr, "make_image_seeds: could not write every seed\n");
  return ok ? 0 : 1;
}
