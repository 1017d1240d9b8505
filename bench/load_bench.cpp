// Benchmark of loading the default composition and of the memory a run of it takes. Prints,
// measured side by side in one run:
//   - the player's load of the document file against its floor: a plain read of the same
//     bytes plus the bare libraries decoding the document's images (libpng's simplified API,
//     TurboJPEG, OpenJPEG over a memory stream of ours), medians over alternating rounds;
//   - the peak resident memory of demo playing the composition windowed for 10 s against
//     the bytes it cannot do without: the decoded texture pixels, the document and the audio
//     buffer (the MP3 it plays from plus a few seconds of decoded sound).
// Needs an X server with GLX (scripts/bench runs it under Xvfb). Exit code 0 when both
// measurements ran.
#include <openjpeg.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "launcher/startup.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/x11.hpp"
#include "player/import_list.hpp"
#include "player/player.hpp"
#include "plugins/image/jpg_decode.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_decode.hpp"
#include "plugins/image/png_image.hpp"
#include "plugins/image/texture_importable.hpp"
#include "sdk/file_handle.hpp"

extern char** environ;

namespace {

constexpr int LOAD_ROUNDS = 41;
constexpr double LOAD_TARGET = 1.2;
constexpr int RUN_SECONDS = 10;
// Decoded sound the player needs ahead of the play position, at the output format of the
// sound library (44.1 kHz, stereo, 16 bits).
constexpr double AUDIO_BUFFER_SECONDS = 4.0;
constexpr double AUDIO_BYTES_PER_SECOND = 44100.0 * 2 * 2;

double seconds_between(int64_t start, int64_t end) {
  return double(end - start) / double(plat::performance_frequency());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void bind_classes(PlayerC& player) {
  for (PluginClass::ClassDescC* desc : builtin_classes()) player.add_class(desc);
  const std::string paths = BENCH_PLUGINS;
  size_t start = 0;
  while (start <= paths.size()) {
    const size_t end = std::min(paths.find(':', start), paths.size());
    if (end > start) load_plugin_file(paths.substr(start, end - start).c_str(), player);
    start = end + 1;
  }
}

// One image file of the document, as the bare libraries take it.
struct ImageFileC {
  enum KindC { PNG, JPEG, J2K, JP2 } kind;
  std::vector<uint8_t> bytes;
};

// --- the floor's decoders: each gives 8-bit pixels, rows bottom first ----------------------

bool decode_png_bare(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  pixels.resize(PNG_IMAGE_SIZE(image));
  const int32_t stride = -int32_t(PNG_IMAGE_ROW_STRIDE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool decode_jpeg_bare(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  tjhandle handle = tjInitDecompress();
  if (!handle) return false;
  int width = 0, height = 0, subsampling = 0, colours = 0;
  bool ok = tjDecompressHeader3(handle, file.data(), static_cast<unsigned long>(file.size()),
                                &width, &height, &subsampling, &colours) == 0;
  if (ok) {
    pixels.resize(size_t(width) * size_t(height) * 3);
    ok = tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()),
                       pixels.data(), width, 0, height, TJPF_RGB, TJFLAG_BOTTOMUP) == 0;
  }
  tjDestroy(handle);
  return ok;
}

struct MemoryC {
  const uint8_t* data;
  size_t size;
  size_t position;
};

OPJ_SIZE_T memory_read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* m = static_cast<MemoryC*>(user);
  const size_t n = std::min(count, m->size - m->position);
  if (n == 0) return OPJ_SIZE_T(-1);
  std::memcpy(buffer, m->data + m->position, n);
  m->position += n;
  return n;
}

OPJ_OFF_T memory_skip(OPJ_OFF_T count, void* user) {
  auto* m = static_cast<MemoryC*>(user);
  const size_t n = std::min(size_t(count), m->size - m->position);
  m->position += n;
  return OPJ_OFF_T(n);
}

OPJ_BOOL memory_seek(OPJ_OFF_T offset, void* user) {
  auto* m = static_cast<MemoryC*>(user);
  if (offset < 0 || size_t(offset) > m->size) return OPJ_FALSE;
  m->position = size_t(offset);
  return OPJ_TRUE;
}

// 8-bit components of one size, interleaved.
bool decode_j2k_bare(const ImageFileC& file, std::vector<uint8_t>& pixels) {
  MemoryC memory{file.bytes.data(), file.bytes.size(), 0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_stream_set_read_function(stream, memory_read);
  opj_stream_set_skip_function(stream, memory_skip);
  opj_stream_set_seek_function(stream, memory_seek);
  opj_stream_set_user_data(stream, &memory, nullptr);
  opj_stream_set_user_data_length(stream, memory.size);
  opj_codec_t* codec =
      opj_create_decompress(file.kind == ImageFileC::JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* image = nullptr;
  bool ok = opj_setup_decoder(codec, &parameters);
  // As many decoding threads as the importer gives OpenJPEG.
  if (ok) opj_codec_set_threads(codec, std::clamp(opj_get_num_cpus(), 1, J2K_MAX_THREADS));
  ok = ok && opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
       opj_end_decompress(codec, stream);
  if (ok) {
    const uint32_t n = image->numcomps, w = image->comps[0].w, h = image->comps[0].h;
    pixels.resize(size_t(w) * h * n);
    uint8_t* out = pixels.data();
    for (uint32_t y = 0; y < h; ++y) {
      const size_t row = size_t(h - 1 - y) * w;
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t c = 0; c < n; ++c) *out++ = uint8_t(image->comps[c].data[row + x]);
    }
  }
  if (image) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return ok;
}

bool decode_bare(const ImageFileC& file, std::vector<uint8_t>& pixels) {
  switch (file.kind) {
    case ImageFileC::PNG: return decode_png_bare(file.bytes, pixels);
    case ImageFileC::JPEG: return decode_jpeg_bare(file.bytes, pixels);
    default: return decode_j2k_bare(file, pixels);
  }
}

// The image files of the loaded document as whole files, and the bytes of their decoded
// texture pixels.
std::vector<ImageFileC> document_images(const PlayerC& player, uint64_t* texture_bytes) {
  std::vector<ImageFileC> files;
  *texture_bytes = 0;
  const ImportListC* list = player.get_import_list();
  for (uint32_t i = 0; list && i < list->get_file_count(); ++i) {
    const FileHandleC* handle = list->get_file(int32_t(i));
    ImportableC* importable = handle ? handle->get_importable() : nullptr;
    if (!importable) continue;
    const ClassUidC uid = importable->get_class_uid();
    if (!(uid == CLASS_UID_PNG_IMAGE) && !(uid == CLASS_UID_JPG_IMAGE)) continue;
    const auto* texture = static_cast<const TextureImportableC*>(importable);
    *texture_bytes += uint64_t(texture->get_data_width()) * uint64_t(texture->get_data_height()) *
                      uint64_t(texture->get_data_bpp() / 8);
    const uint8_t* bytes = texture->get_file_bytes();
    const uint32_t size = texture->get_file_size();
    if (!bytes || size < 4) continue;
    ImageFileC file;
    if (uid == CLASS_UID_PNG_IMAGE) {
      // The importer keeps the file without its signature.
      file.kind = ImageFileC::PNG;
      file.bytes.assign(PNG_FILE_SIGNATURE, PNG_FILE_SIGNATURE + sizeof PNG_FILE_SIGNATURE);
    } else if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
      file.kind = ImageFileC::JPEG;
    } else if (bytes[0] == 0xFF && bytes[1] == 0x4F) {
      file.kind = ImageFileC::J2K;
    } else {
      file.kind = ImageFileC::JP2;
    }
    file.bytes.insert(file.bytes.end(), bytes, bytes + size);
    files.push_back(std::move(file));
  }
  return files;
}

// Alternates the floor (a plain read of the file and the bare decodes of its images) with
// the player's load of it. False when either fails.
bool bench_load(const char* path, uint64_t* texture_bytes) {
  PlayerC player;
  bind_classes(player);
  player.init(nullptr, 0);
  if (player.load_document(path) != 0) {
    std::fprintf(stderr, "load_bench: cannot load %s\n", path);
    return false;
  }
  const std::vector<ImageFileC> images = document_images(player, texture_bytes);
  std::vector<double> floors, loads;
  for (int round = 0; round < LOAD_ROUNDS; ++round) {
    std::vector<uint8_t> data, pixels;
    const int64_t t0 = plat::performance_counter();
    bool ok = plat::read_whole_file(path, data);
    for (const ImageFileC& image : images) ok = ok && decode_bare(image, pixels);
    const int64_t t1 = plat::performance_counter();
    const int32_t status = player.load_document(path);
    const int64_t t2 = plat::performance_counter();
    if (!ok || status != 0) {
      std::fprintf(stderr, "load_bench: the %s failed (load status %d)\n",
                   ok ? "load" : "floor's read or decode", int(status));
      return false;
    }
    floors.push_back(seconds_between(t0, t1));
    loads.push_back(seconds_between(t1, t2));
  }
  std::printf("document      %s, %zu images\n", path, images.size());
  bench::print_ratio("document load / read and bare image decodes", median(loads) * 1e3,
                     median(floors) * 1e3, "ms", LOAD_TARGET);
  return true;
}

// Runs demo windowed through its setup dialog's seam for RUN_SECONDS and ends it; its peak
// resident size in kilobytes, or -1 when it did not play that long.
long demo_peak_kb() {
  const char* argv[] = {BENCH_DEMO, nullptr};
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DEMO_SETUP=", 11) != 0) settings.emplace_back(*e);
  settings.emplace_back("DEMO_SETUP=windowed,run");
  std::vector<char*> env;
  for (std::string& s : settings) env.push_back(s.data());
  env.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execve(BENCH_DEMO, const_cast<char**>(argv), env.data());
    ::_exit(127);
  }
  if (child < 0) return -1;
  const int64_t start = plat::performance_counter();
  int status = 0;
  rusage usage{};
  while (seconds_between(start, plat::performance_counter()) < RUN_SECONDS) {
    if (::wait4(child, &status, WNOHANG, &usage) == child) {
      std::fprintf(stderr, "load_bench: demo ended early (status %d)\n", status);
      return -1;
    }
    ::usleep(20000);
  }
  ::kill(child, SIGKILL);
  if (::wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

bool bench_memory(const char* document, uint64_t texture_bytes) {
  std::vector<uint8_t> doc, music;
  if (!plat::read_whole_file(document, doc) || !plat::read_whole_file(BENCH_MUSIC, music)) {
    std::fprintf(stderr, "load_bench: cannot read the document or the music\n");
    return false;
  }
  const long peak_kb = demo_peak_kb();
  if (peak_kb < 0) return false;
  const double audio = double(music.size()) + AUDIO_BUFFER_SECONDS * AUDIO_BYTES_PER_SECOND;
  const double floor = double(texture_bytes) + double(doc.size()) + audio;
  std::printf("memory floor  %.3f MB textures + %.3f MB document + %.3f MB audio\n",
              double(texture_bytes) / 1e6, double(doc.size()) / 1e6, audio / 1e6);
  bench::print_figure("peak resident memory of a 10 s run / textures, document and audio",
                      double(peak_kb) * 1024.0 / 1e6, floor / 1e6, "MB");
  return true;
}

}  // namespace

int main() {
  plat::x11_process_init();
  uint64_t texture_bytes = 0;
  const bool loaded = bench_load(BENCH_DOCUMENT, &texture_bytes);
  const bool measured = loaded && bench_memory(BENCH_DOCUMENT, texture_bytes);
  return loaded && measured ? 0 : 1;
}
