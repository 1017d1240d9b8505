// The in-memory shared-object loader.
//
// Order of work: check the ELF and program headers against the bytes, reserve the whole
// span PROT_NONE, copy each loaded segment and give it its final protection (writable
// segments stay read-write, nothing is both writable and executable), read the dynamic
// section, open the needed libraries, apply the relocations (indirect-function ones
// last, once the code is executable), make the RELRO range read-only, register the
// unwind tables and run the initialisers.
//
// Every address the image names is a link-time address; it is followed only after it is
// found inside a loaded segment with the access the use needs, so a malformed image can
// at worst be refused.
#include "launcher/mem_image.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/debug.hpp"

// The unwinder runtime's registration pair, declared by hand. Registration takes the start of a
// whole .eh_frame section and relies on its zero terminator, so valid_eh_frame walks the records
// first. Deregistration must get the same pointer, which is why Image keeps it.
extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);

namespace {

// Refuse reservations beyond this: no library we carry comes near it.
constexpr uint64_t kMaxSpan = uint64_t(1) << 30;
// image_get_proc reads a name pointer whose value is below this as a position in the sorted export
// list, not as the address of a string.
constexpr uintptr_t kPositionLimit = 1024;
// Upper bound on the version requirements read from one image.
constexpr size_t kMaxVersionNeeds = 1024;

// Asked of the system once and then kept. page_down's mask works only because a page size is a
// power of two.
uint64_t page_size() {
  static const uint64_t size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return size;
}
// With 4096-byte pages, page_down(0x1234) is 0x1000 and page_up(0x1234) is 0x2000, while an
// address already on a boundary, such as 0x1000, is left alone by both. page_up would wrap for
// values near the top of the range; valid_load bounds addresses and sizes before it is used.
uint64_t page_down(uint64_t v) { return v & ~(page_size() - 1); }
uint64_t page_up(uint64_t v) { return page_down(v + page_size() - 1); }

// The ELF flag bits and the mmap bits have different values (PF_X is 1, PROT_EXEC is 4), so each
// is translated on its own and the flags cannot be passed through.
int protection(uint32_t p_flags) {
  return ((p_flags & PF_R) ? PROT_READ : 0) | ((p_flags & PF_W) ? PROT_WRITE : 0) |
         ((p_flags & PF_X) ? PROT_EXEC : 0);
}

// A loaded segment at its link-time address. Image::at bounds every access by the exact memsz, not
// by the page-rounded size, so the padding at the end of the last page is out of reach. Only
// stored_symbols needs filesz, to leave out the zero-filled tail.
struct Segment {
  uint64_t vaddr, memsz, filesz;
  uint32_t flags;
};

// One version the image requires: the index its version table uses for it, and the version's name,
// which points into the image's own string table and so lives as long as the mapping.
struct VersionNeed {
  uint16_t index;
  const char* name;
};

// RTLD_NOW makes a library with unresolved functions fail here rather than at a first call, and
// RTLD_LOCAL keeps its symbols out of the global scope, so bind has to ask each opened handle in
// turn.
void* system_open(const char* name) {
  void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    plat::debug_printf("image_map: cannot open %s: %s\n", name, why ? why : "");
  }
  return h;
}
// A null version asks for the default definition. With a version, dlvsym accepts only that one,
// and bind then falls back to wider searches.
void* system_symbol(void* library, const char* name, const char* version) {
  return version ? dlvsym(library, name, version) : dlsym(library, name);
}
void system_close(void* library) { dlclose(library); }

// The default way to reach needed libraries. image_set_libraries swaps the pointer for later
// loads; each Image records the table it was loaded with, so its handles are closed by the
// functions that opened them.
constexpr ImageLibraries kSystemLibraries = {system_open, system_symbol, system_close};
std::atomic<const ImageLibraries*> g_libraries{&kSystemLibraries};

// A range of the program headers that the loader keeps (vaddr, memsz); memsz 0: absent.
struct Range {
  uint64_t vaddr = 0, memsz = 0;
};

// One mapped library and everything needed to look up its symbols and to take it down again. The
// table pointers below point into the mapping and were bounds-checked while loading, so they are
// valid only until the destructor unmaps it. Copying is disabled because two owners would unmap
// and close twice.
struct Image {
  uint8_t* map = nullptr;
  size_t span = 0;
  // Unsigned arithmetic, so it may wrap: an image linked from 0x10000 and mapped at 0x7000 has a
  // "negative" bias, and adding it to a link-time address still wraps back to the right place.
  uint64_t bias = 0;  // run-time address minus link-time address
  bool run_code = true;
  // Set only after every initialiser has returned. The destructor runs finalisers only then, so a
  // load that failed midway, or one that must not run code, skips them.
  bool initialised = false;
  std::vector<Segment> segments;

  const Elf64_Sym* symtab = nullptr;
  size_t symbols = 0;
  const char* strtab = nullptr;
  size_t strsz = 0;
  const uint32_t* gnu_buckets = nullptr;
  const uint32_t* gnu_chain = nullptr;
  uint32_t gnu_nbuckets = 0, gnu_symoffset = 0;
  size_t gnu_count = 0;
  const uint32_t* sysv_buckets = nullptr;
  const uint32_t* sysv_chain = nullptr;
  uint32_t sysv_nbuckets = 0, sysv_nchain = 0;
  const uint16_t* versym = nullptr;
  std::vector<VersionNeed> versions;
  // Gives image_get_proc its lookup by position: with exports "init" and "play", position 0 is
  // "init" and 1 is "play". The order is strcmp's byte order, so adding an export can shift the
  // positions after it.
  std::vector<uint32_t> exports;  // symbol indices, sorted by name

  const ImageLibraries* opener = &kSystemLibraries;  // how `libraries` were opened
  std::vector<void*> libraries;
  void* eh_frame = nullptr;
  uint64_t fini = 0;
  const uint64_t* fini_array = nullptr;
  size_t fini_count = 0;

  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  // The run-time address of [vaddr, vaddr + count * sizeof(T)) if it lies inside one
  // segment whose flags include `need` and is aligned for T; else null.
  template <class T>
  T* at(uint64_t vaddr, uint64_t count, uint32_t need) const {
    // The count is checked by division before the multiplication, which could otherwise overflow
    // to a small length. Alignment is checked on the link-time address; that is enough because the
    // bias is a whole number of pages.
    if (vaddr % alignof(T) != 0 || count > UINT64_MAX / sizeof(T)) return nullptr;
    const uint64_t len = count * sizeof(T);
    for (const Segment& s : segments) {
      if ((s.flags & need) != need || vaddr < s.vaddr) continue;
      // The offset is compared first so that the subtraction cannot wrap. In a segment of 0x100
      // bytes, offset 0xf8 with length 8 fits and length 16 does not. A count of 0 also accepts
      // the address just past the end, which defined_address uses for end-marker symbols.
      const uint64_t off = vaddr - s.vaddr;
      if (off <= s.memsz && len <= s.memsz - off)
        return reinterpret_cast<T*>(static_cast<uintptr_t>(bias + vaddr));
    }
    return nullptr;
  }
  bool inside(uint64_t vaddr, uint32_t need) const { return at<uint8_t>(vaddr, 1, need) != nullptr; }

  // A zero-terminated string of the string table, or null.
  const char* str(uint64_t off) const {
    // The terminator must lie within the table itself; otherwise a later strcmp would read on into
    // whatever follows it.
    if (!strtab || off >= strsz || !std::memchr(strtab + off, 0, strsz - off)) return nullptr;
    return strtab + off;
  }
};

// The hash of DT_GNU_HASH: 5381 to start, then times 33 plus each byte, modulo 2^32. "a" gives
// 5381 * 33 + 97 = 177670. Bytes are taken as unsigned, since sign extension would give non-ASCII
// names another hash.
uint32_t gnu_hash(const char* name) {
  uint32_t h = 5381;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) h = h * 33 + *c;
  return h;
}

// The hash of the older DT_HASH table, also used for version names. Each byte shifts in four bits,
// and the top four are folded back and cleared, so the result stays below 2^28. "ab" gives 0x61 *
// 16 + 0x62 = 0x672.
uint32_t sysv_hash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
    h = (h << 4) + *c;
    const uint32_t g = h & 0xf0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// A symbol other images may look up: defined in the image (not absolute: version names
// are), global or weak, visible, named, and neither a section, a file nor thread-local.
bool is_export(const Image& img, const Elf64_Sym& s) {
  const unsigned bind = ELF64_ST_BIND(s.st_info), type = ELF64_ST_TYPE(s.st_info);
  const unsigned vis = ELF64_ST_VISIBILITY(s.st_other);
  if (s.st_shndx == SHN_UNDEF || s.st_shndx == SHN_ABS ||
      (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) ||
      type == STT_SECTION || type == STT_FILE || type == STT_TLS ||
      (vis != STV_DEFAULT && vis != STV_PROTECTED))
    return false;
  // An offset outside the string table makes the symbol no export, so callers may use the name of
  // any symbol that passed without a null check.
  const char* name = img.str(s.st_name);
  return name && *name;
}

// Hash matches are only candidates. The index is bounded and is_export is tested before strcmp, as
// it guarantees a terminated name.
bool names_export(const Image& img, uint64_t index, const char* name) {
  return index < img.symbols && is_export(img, img.symtab[index]) &&
         std::strcmp(img.str(img.symtab[index].st_name), name) == 0;
}

// The run-time address of a symbol the image defines. An indirect function's is its
// resolver's result, or 0 when the image's code must not run.
bool defined_address(const Image& img, const Elf64_Sym& sym, uint64_t& value) {
  if (sym.st_shndx == SHN_ABS) {
    value = sym.st_value;
    return true;
  }
  // No access is required and the length is 0, because data, code and end-of-segment markers are
  // all valid targets; the address only has to belong to a loaded segment.
  if (!img.at<uint8_t>(sym.st_value, 0, 0)) return false;
  if (ELF64_ST_TYPE(sym.st_info) == STT_GNU_IFUNC) {
    // The resolver is called, so unlike a plain symbol it must lie in an executable segment.
    if (!img.inside(sym.st_value, PF_X)) return false;
    value = 0;
    if (img.run_code)
      value = reinterpret_cast<uint64_t (*)()>(static_cast<uintptr_t>(img.bias + sym.st_value))();
    return true;
  }
  value = img.bias + sym.st_value;
  return true;
}

// Finds an exported symbol by name through the image's own hash table, the GNU one when it has
// buckets, else the older one. Null when the name is absent or no usable table exists.
const Elf64_Sym* find_export(const Image& img, const char* name) {
  if (img.gnu_nbuckets) {
    const uint32_t h = gnu_hash(name);
    // The bucket holds the lowest symbol index of its chain, 0 when empty. The chain array starts
    // at gnu_symoffset, hence the subtraction below; read_gnu_hash refused any non-empty bucket
    // under that offset.
    const uint32_t first = img.gnu_buckets[h % img.gnu_nbuckets];
    if (first == 0) return nullptr;
    for (uint64_t i = first; i < img.gnu_count; ++i) {
      const uint32_t c = img.gnu_chain[i - img.gnu_symoffset];
      // A chain entry is the symbol's hash with the lowest bit replaced by an end-of-chain flag,
      // so that bit is masked out of the comparison. The names are compared as well, since
      // different names can share a hash.
      if ((c | 1) == (h | 1) && names_export(img, i, name)) return &img.symtab[i];
      if (c & 1) break;
    }
    return nullptr;
  }
  if (img.sysv_nbuckets) {
    uint32_t i = img.sysv_buckets[sysv_hash(name) % img.sysv_nbuckets];
    // A corrupted chain may loop: it is never longer than the table.
    for (uint32_t steps = 0; i != 0 && i < img.sysv_nchain && steps < img.sysv_nchain; ++steps) {
      if (names_export(img, i, name)) return &img.symtab[i];
      i = img.sysv_chain[i];
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Loading

struct DynamicInfo {
  // Offsets into the string table, kept raw because DT_STRTAB may come after the DT_NEEDED
  // entries.
  std::vector<uint64_t> needed;
  // Raw values of the dynamic section, collected before any is used because the tags may come in
  // any order. The entry sizes start at the one value accepted, so an omitted tag passes
  // read_dynamic's final check and a different size is refused.
  uint64_t strtab = 0, strsz = 0, symtab = 0, syment = sizeof(Elf64_Sym);
  uint64_t rela = 0, relasz = 0, relaent = sizeof(Elf64_Rela);
  uint64_t jmprel = 0, pltrelsz = 0, pltrel = 0;
  uint64_t relr = 0, relrsz = 0, relrent = sizeof(uint64_t);
  uint64_t gnu_hash = 0, hash = 0, versym = 0, verneed = 0, verneednum = 0;
  uint64_t init = 0, init_array = 0, init_arraysz = 0;
  uint64_t fini = 0, fini_array = 0, fini_arraysz = 0;
};

// Fills an Image from the bytes of a shared object. It keeps no resources of its own: each one is
// stored in the Image as soon as it is acquired, so after a failure at any step the Image's
// destructor releases what was obtained so far.
class Loader {
 public:
  Loader(const uint8_t* bytes, size_t size, Image& img) : bytes_(bytes), size_(size), img_(img) {}

  // The first failing step stops the chain, and the order matters. The version table is sized by
  // the symbol count, relocation needs the versions and open libraries, RELRO can be sealed only
  // after the relocations are written, and the function arrays hold usable addresses only once
  // relocated. The unwind tables come before the initialisers so that those may throw and catch.
  bool load() {
    return read_headers() && map_segments() && read_dynamic() && read_symbols() &&
           read_versions() && open_libraries() && relocate() && protect_relro() &&
           check_finalisers() && register_unwind_tables() && (!img_.run_code || run_initialisers());
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  Image& img_;
  std::vector<Elf64_Phdr> loads_;
  Range dynamic_, relro_, eh_frame_hdr_;
  DynamicInfo dyn_;

  bool read_headers() {
    Elf64_Ehdr eh;
    if (size_ < sizeof eh) return false;
    // Headers are copied out rather than read in place, since the caller's bytes need not be
    // aligned for them.
    std::memcpy(&eh, bytes_, sizeof eh);
    // Only 64-bit little-endian x86-64 shared objects pass. PN_XNUM means the real header count is
    // stored elsewhere, which is not followed. The table offset is checked before it is
    // subtracted, and the division keeps the size test from overflowing.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_ident[EI_VERSION] != EV_CURRENT ||
        eh.e_type != ET_DYN || eh.e_machine != EM_X86_64 ||
        eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM ||
        eh.e_phoff > size_ || (size_ - eh.e_phoff) / sizeof(Elf64_Phdr) < eh.e_phnum)
      return false;
    uint64_t end_of_last = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph;
      std::memcpy(&ph, bytes_ + eh.e_phoff + i * sizeof ph, sizeof ph);
      switch (ph.p_type) {
        case PT_LOAD:
          if (!valid_load(ph, end_of_last)) return false;
          // Rounded up to a page, so that the next segment must begin on a fresh page. Sharing one
          // would let the second segment's protection replace the first one's.
          end_of_last = page_up(ph.p_vaddr + ph.p_memsz);
          loads_.push_back(ph);
          break;
        case PT_DYNAMIC: dynamic_ = {ph.p_vaddr, ph.p_memsz}; break;
        case PT_GNU_RELRO: relro_ = {ph.p_vaddr, ph.p_memsz}; break;
        case PT_GNU_EH_FRAME: eh_frame_hdr_ = {ph.p_vaddr, ph.p_memsz}; break;
        // Thread-local data needs a block per thread set up by the system loader, which this
        // loader does not provide, so the image is refused rather than run without it.
        case PT_TLS:
          plat::debug_printf("image_map: thread-local storage is not supported\n");
          return false;
        default: break;
      }
    }
    // Each segment is already bounded, but gaps between them are not, so the whole span is
    // measured too before it is reserved.
    return !loads_.empty() && dynamic_.memsz >= sizeof(Elf64_Dyn) &&
           end_of_last - page_down(loads_.front().p_vaddr) <= kMaxSpan;
  }

  // Inside the bytes, in ascending order without sharing a page, never writable and
  // executable at once.
  bool valid_load(const Elf64_Phdr& ph, uint64_t end_of_last) const {
    if (ph.p_offset > size_ || ph.p_filesz > size_ - ph.p_offset || ph.p_filesz > ph.p_memsz)
      return false;
    // These limits keep the later sums of address, size and page rounding far from overflow.
    if (ph.p_vaddr > kMaxSpan * 1024 || ph.p_memsz > kMaxSpan) return false;
    // An alignment of 0 or 1 means no constraint. Otherwise it must be a power of two, and address
    // and file offset must agree modulo it: with alignment 0x1000, address 0x3e10 fits offset
    // 0x2e10 but not 0x2e00.
    if (ph.p_align > 1 && ((ph.p_align & (ph.p_align - 1)) != 0 ||
                           ((ph.p_vaddr - ph.p_offset) & (ph.p_align - 1)) != 0))
      return false;
    if ((ph.p_flags & PF_W) && (ph.p_flags & PF_X)) {
      plat::debug_printf("image_map: writable and executable segment refused\n");
      return false;
    }
    return page_down(ph.p_vaddr) >= end_of_last;
  }

  bool map_segments() {
    const uint64_t lo = page_down(loads_.front().p_vaddr);
    const uint64_t hi = page_up(loads_.back().p_vaddr + loads_.back().p_memsz);
    // One reservation for all segments keeps their distances as linked, which the code's relative
    // addressing depends on. Gaps stay PROT_NONE, so a stray access there faults.
    void* p = mmap(nullptr, hi - lo, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    // Stored at once so that the destructor unmaps the span if a later step fails.
    img_.map = static_cast<uint8_t*>(p);
    img_.span = hi - lo;
    img_.bias = reinterpret_cast<uintptr_t>(p) - lo;
    for (const Elf64_Phdr& ph : loads_) {
      uint8_t* start = reinterpret_cast<uint8_t*>(img_.bias + page_down(ph.p_vaddr));
      const size_t len = page_up(ph.p_vaddr + ph.p_memsz) - page_down(ph.p_vaddr);
      if (len == 0) continue;
      if (mprotect(start, len, PROT_READ | PROT_WRITE) != 0) return false;
      // Only filesz bytes are copied. The rest up to memsz must read as zero, and does because the
      // anonymous mapping starts zeroed.
      std::memcpy(reinterpret_cast<uint8_t*>(img_.bias + ph.p_vaddr), bytes_ + ph.p_offset, ph.p_filesz);
      if (mprotect(start, len, protection(ph.p_flags)) != 0) return false;
      // Recorded only when its contents and protection are final, as Image::at treats every listed
      // segment as accessible.
      img_.segments.push_back({ph.p_vaddr, ph.p_memsz, ph.p_filesz, ph.p_flags});
    }
    return true;
  }

  bool read_dynamic() {
    const uint64_t count = dynamic_.memsz / sizeof(Elf64_Dyn);
    // The section is read from the mapped copy, so from here on the addresses go through the same
    // segment checks as all other image data.
    const Elf64_Dyn* d = img_.at<const Elf64_Dyn>(dynamic_.vaddr, count, PF_R);
    if (!d) return false;
    for (uint64_t i = 0; i < count && d[i].d_tag != DT_NULL; ++i) {
      const uint64_t v = d[i].d_un.d_val;
      switch (d[i].d_tag) {
        case DT_NEEDED: dyn_.needed.push_back(v); break;
        case DT_STRTAB: dyn_.strtab = v; break;
        case DT_STRSZ: dyn_.strsz = v; break;
        case DT_SYMTAB: dyn_.symtab = v; break;
        case DT_SYMENT: dyn_.syment = v; break;
        case DT_RELA: dyn_.rela = v; break;
        case DT_RELASZ: dyn_.relasz = v; break;
        case DT_RELAENT: dyn_.relaent = v; break;
        case DT_JMPREL: dyn_.jmprel = v; break;
        case DT_PLTRELSZ: dyn_.pltrelsz = v; break;
        case DT_PLTREL: dyn_.pltrel = v; break;
        case DT_RELR: dyn_.relr = v; break;
        case DT_RELRSZ: dyn_.relrsz = v; break;
        case DT_RELRENT: dyn_.relrent = v; break;
        case DT_GNU_HASH: dyn_.gnu_hash = v; break;
        case DT_HASH: dyn_.hash = v; break;
        case DT_VERSYM: dyn_.versym = v; break;
        case DT_VERNEED: dyn_.verneed = v; break;
        case DT_VERNEEDNUM: dyn_.verneednum = v; break;
        case DT_INIT: dyn_.init = v; break;
        case DT_INIT_ARRAY: dyn_.init_array = v; break;
        case DT_INIT_ARRAYSZ: dyn_.init_arraysz = v; break;
        case DT_FINI: dyn_.fini = v; break;
        case DT_FINI_ARRAY: dyn_.fini_array = v; break;
        case DT_FINI_ARRAYSZ: dyn_.fini_arraysz = v; break;
        case DT_FLAGS:
          // Text relocations would write into segments that are not writable here, and static
          // thread-local storage needs space reserved by the system loader.
          if (v & DF_TEXTREL) return refuse("text relocations");
          if (v & DF_STATIC_TLS) return refuse("thread-local storage");
          break;
        case DT_TEXTREL: return refuse("text relocations");
        case DT_REL:
        case DT_RELSZ: return refuse("REL relocations");
        case DT_PREINIT_ARRAY: return refuse("pre-initialisers");
        default: break;
      }
    }
    if (dyn_.strtab) {
      img_.strtab = img_.at<const char>(dyn_.strtab, dyn_.strsz, PF_R);
      img_.strsz = dyn_.strsz;
      if (!img_.strtab || dyn_.strsz == 0) return false;
    }
    return dyn_.syment == sizeof(Elf64_Sym) && dyn_.relaent == sizeof(Elf64_Rela) &&
           dyn_.relrent == sizeof(uint64_t);
  }

  static bool refuse(const char* what) {
    plat::debug_printf("image_map: %s are not supported\n", what);
    return false;
  }

  // The symbol count comes from the hash tables (DT_GNU_HASH has none of its own: it is
  // one past the last index its chains reach).
  bool read_symbols() {
    // When both tables are present, the larger count wins and both remain usable.
    size_t count = 0;
    if (dyn_.gnu_hash && !read_gnu_hash(count)) return false;
    if (dyn_.hash) {
      const uint32_t* h = img_.at<const uint32_t>(dyn_.hash, 2, PF_R);
      if (!h) return false;
      img_.sysv_nbuckets = h[0];
      img_.sysv_nchain = h[1];
      // The table is two counts, then h[0] buckets, then h[1] chain entries. There is one chain
      // entry per symbol, which is why h[1] also serves as a symbol count. The sum is taken in 64
      // bits so that it cannot wrap.
      img_.sysv_buckets = img_.at<const uint32_t>(dyn_.hash + 8, uint64_t(h[0]) + h[1], PF_R);
      if (!img_.sysv_buckets) return false;
      img_.sysv_chain = img_.sysv_buckets + h[0];
      count = std::max<size_t>(count, h[1]);
    }
    if (!dyn_.symtab) {
      img_.symbols = 0;
      return count == 0;
    }
    if (!dyn_.gnu_hash && !dyn_.hash) {
      // No table gives the count: the symbols may reach the end of their segment.
      for (const Segment& s : img_.segments)
        if (dyn_.symtab >= s.vaddr && dyn_.symtab - s.vaddr < s.memsz)
          count = (s.memsz - (dyn_.symtab - s.vaddr)) / sizeof(Elf64_Sym);
    }
    img_.symtab = img_.at<const Elf64_Sym>(dyn_.symtab, count, PF_R);
    img_.symbols = count;
    if (!img_.symtab) return false;
    // Index 0 is the reserved null symbol.
    for (uint32_t i = 1; i < count; ++i)
      if (is_export(img_, img_.symtab[i])) img_.exports.push_back(i);
    std::sort(img_.exports.begin(), img_.exports.end(), [this](uint32_t a, uint32_t b) {
      return std::strcmp(img_.str(img_.symtab[a].st_name), img_.str(img_.symtab[b].st_name)) < 0;
    });
    return true;
  }

  bool read_gnu_hash(size_t& count) {
    const uint32_t* h = img_.at<const uint32_t>(dyn_.gnu_hash, 4, PF_R);
    if (!h) return false;
    const uint32_t nbuckets = h[0], symoffset = h[1], bloom_words = h[2];
    // The four header words take 16 bytes and the Bloom filter 8 per word. The filter only speeds
    // up misses, so it is skipped and find_export does without it.
    const uint64_t buckets_at = dyn_.gnu_hash + 16 + uint64_t(bloom_words) * 8;
    const uint32_t* buckets = img_.at<const uint32_t>(buckets_at, nbuckets, PF_R);
    if (!buckets) return false;
    const uint64_t chain_at = buckets_at + uint64_t(nbuckets) * 4;
    uint32_t last = 0;
    for (uint32_t b = 0; b < nbuckets; ++b) {
      // Such an index would make the chain position, index minus symoffset, wrap around.
      if (buckets[b] != 0 && buckets[b] < symoffset) return false;
      last = std::max(last, buckets[b]);
    }
    // With every bucket empty nothing is hashed, and only the symbols before symoffset are
    // counted.
    count = symoffset;
    if (last != 0) {
      // The chain of the highest bucket ends the table: walk it to its end marker, which
      // must come before the end of the symbols the image's bytes hold. (A chain that runs
      // into zero-filled memory would otherwise be walked to the end of its segment.)
      const uint64_t limit = stored_symbols();
      for (uint64_t i = last;; ++i) {
        if (i >= limit) {
          plat::debug_printf("image_map: a symbol hash chain runs past the symbol table\n");
          return false;
        }
        const uint32_t* c = img_.at<const uint32_t>(chain_at + (i - symoffset) * 4, 1, PF_R);
        if (!c) return false;
        // The set low bit marks the chain's last entry. If the highest bucket starts at symbol 12
        // and the entries for 12 and 13 are even while 14's is odd, the count is 15.
        if (*c & 1) {
          count = i + 1;
          break;
        }
      }
    }
    img_.gnu_nbuckets = nbuckets;
    img_.gnu_symoffset = symoffset;
    img_.gnu_buckets = buckets;
    img_.gnu_chain = img_.at<const uint32_t>(chain_at, count - symoffset, PF_R);
    img_.gnu_count = count;
    return img_.gnu_chain != nullptr;
  }

  // How many symbols fit between the symbol table's start and the end of the bytes the
  // image stores for the segment holding it; 0 without a symbol table.
  uint64_t stored_symbols() const {
    if (!dyn_.symtab) return 0;
    for (const Segment& s : img_.segments)
      if (dyn_.symtab >= s.vaddr && dyn_.symtab - s.vaddr < s.filesz)
        return (s.filesz - (dyn_.symtab - s.vaddr)) / sizeof(Elf64_Sym);
    return 0;
  }

  bool read_versions() {
    if (dyn_.versym) {
      // The version table runs parallel to the symbol table, one entry per symbol, so this check
      // lets version_of index it without another.
      img_.versym = img_.at<const uint16_t>(dyn_.versym, img_.symbols, PF_R);
      if (!img_.versym) return false;
    }
    uint64_t vn_at = dyn_.verneed;
    // Two nested lists: a record per library, each with a list of versions. Steps are byte offsets
    // relative to the current record, and a step of 0 ends a list even when its count promises
    // more.
    for (uint64_t n = 0; dyn_.verneed && n < dyn_.verneednum; ++n) {
      const Elf64_Verneed* vn = img_.at<const Elf64_Verneed>(vn_at, 1, PF_R);
      if (!vn || vn->vn_version != 1) return false;
      uint64_t aux_at = vn_at + vn->vn_aux;
      for (unsigned k = 0; k < vn->vn_cnt; ++k) {
        const Elf64_Vernaux* aux = img_.at<const Elf64_Vernaux>(aux_at, 1, PF_R);
        const char* name = aux ? img_.str(aux->vna_name) : nullptr;
        // The system loader takes a version whose hash is 0 for the unversioned base one
        // (and then compares its missing name): such a version is refused here.
        if (!name || sysv_hash(name) == 0 || img_.versions.size() >= kMaxVersionNeeds) return false;
        // The top bit is a flag and not part of the index; version_of masks it off in the same
        // way, so the two compare equal.
        img_.versions.push_back({static_cast<uint16_t>(aux->vna_other & 0x7fff), name});
        if (aux->vna_next == 0) break;
        aux_at += aux->vna_next;
      }
      if (vn->vn_next == 0) break;
      vn_at += vn->vn_next;
    }
    return true;
  }

  // Opens the needed libraries in the order listed, which is also the order bind searches them.
  // Each handle is stored immediately, so those already open are closed if a later one fails.
  bool open_libraries() {
    for (uint64_t off : dyn_.needed) {
      const char* name = img_.str(off);
      if (!name) return false;
      void* h = img_.opener->open(name);
      if (!h) return false;
      img_.libraries.push_back(h);
    }
    return true;
  }

  // ---- relocation

  bool write(uint64_t vaddr, uint64_t value) {
    // Relocation targets must lie in a writable segment, and the copy goes through memcpy because
    // they need not be aligned. This has to happen before protect_relro: the recorded flags still
    // say writable afterwards, but the pages no longer are.
    uint8_t* p = img_.at<uint8_t>(vaddr, sizeof value, PF_W);
    if (!p) return false;
    std::memcpy(p, &value, sizeof value);
    return true;
  }

  // For RELR relocations, whose addend is the link-time address already stored at the target.
  bool add_bias(uint64_t vaddr) {
    uint8_t* p = img_.at<uint8_t>(vaddr, sizeof(uint64_t), PF_W);
    if (!p) return false;
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    v += img_.bias;
    std::memcpy(p, &v, sizeof v);
    return true;
  }

  // The run-time address of an indirect function: its resolver's result, or 0 when the
  // image's code must not run.
  bool resolve_indirect(uint64_t resolver_vaddr, uint64_t& value) const {
    if (!img_.inside(resolver_vaddr, PF_X)) return false;
    value = 0;
    if (img_.run_code) {
      auto resolver = reinterpret_cast<uint64_t (*)()>(static_cast<uintptr_t>(img_.bias + resolver_vaddr));
      value = resolver();
    }
    return true;
  }

  // Finds the run-time value of a symbol a relocation names. The image's own definition wins, then
  // the needed libraries in order, then the global scope with the wanted version and finally
  // without it. Index 0 means no symbol and yields 0.
  bool bind(uint32_t index, uint64_t& value) {
    value = 0;
    if (index == 0) return true;
    if (index >= img_.symbols) return false;
    const Elf64_Sym& sym = img_.symtab[index];
    if (ELF64_ST_TYPE(sym.st_info) == STT_TLS) return refuse("thread-local symbols");
    if (sym.st_shndx != SHN_UNDEF) return defined_address(img_, sym, value);
    const char* name = img_.str(sym.st_name);
    if (!name) return false;
    // A reference marked undefined can still be met by an export of the same image under another
    // index.
    if (const Elf64_Sym* own = find_export(img_, name)) return defined_address(img_, *own, value);
    const char* version = version_of(index);
    void* p = nullptr;
    for (void* lib : img_.libraries) {
      p = img_.opener->symbol(lib, name, version);
      if (p) break;
    }
    if (!p && version) p = dlvsym(RTLD_DEFAULT, name, version);
    if (!p) p = dlsym(RTLD_DEFAULT, name);
    if (p) {
      value = reinterpret_cast<uintptr_t>(p);
      return true;
    }
    // A weak reference may stay unresolved: the value remains 0, which the image's code can test
    // for.
    if (ELF64_ST_BIND(sym.st_info) == STB_WEAK) return true;
    plat::debug_printf("image_map: unresolved symbol %s\n", name);
    return false;
  }

  const char* version_of(uint32_t index) const {
    if (!img_.versym) return nullptr;
    const uint16_t v = img_.versym[index] & 0x7fff;
    // Indices 0 and 1 are reserved for local and unversioned global symbols, so they name no
    // required version.
    if (v < 2) return nullptr;
    for (const VersionNeed& n : img_.versions)
      if (n.index == v) return n.name;
    return nullptr;
  }

  // Applies one table of relocations with explicit addends. Indirect-function entries are only
  // collected into `indirect`, since running a resolver now could let it read slots that are not
  // filled yet.
  bool apply_rela(uint64_t vaddr, uint64_t bytes, std::vector<Elf64_Rela>& indirect) {
    if (bytes == 0) return true;
    if (bytes % sizeof(Elf64_Rela) != 0) return false;
    const uint64_t count = bytes / sizeof(Elf64_Rela);
    const Elf64_Rela* r = img_.at<const Elf64_Rela>(vaddr, count, PF_R);
    if (!r) return false;
    for (uint64_t i = 0; i < count; ++i) {
      const uint32_t type = ELF64_R_TYPE(r[i].r_info);
      const uint64_t offset = r[i].r_offset, addend = static_cast<uint64_t>(r[i].r_addend);
      uint64_t s = 0;
      switch (type) {
        case R_X86_64_NONE: break;
        case R_X86_64_RELATIVE:
          // No symbol is involved: the addend is a link-time address and only needs the bias.
          if (!write(offset, img_.bias + addend)) return false;
          break;
        case R_X86_64_64:
          if (!bind(ELF64_R_SYM(r[i].r_info), s) || !write(offset, s + addend)) return false;
          break;
        case R_X86_64_GLOB_DAT:
        case R_X86_64_JUMP_SLOT:
          // These slots take the plain symbol address; the addend is left out, unlike in the
          // 64-bit case above.
          if (!bind(ELF64_R_SYM(r[i].r_info), s) || !write(offset, s)) return false;
          break;
        case R_X86_64_IRELATIVE:
          if (!img_.inside(offset, PF_W)) return false;
          indirect.push_back(r[i]);
          break;
        default:
          plat::debug_printf("image_map: relocation type %u is not supported\n", type);
          return false;
      }
    }
    return true;
  }

  // Applies the compact form of relative relocations. An even entry is an address; an odd one is a
  // bitmap of the 63 words that follow. Entry 0x3000 relocates that word and sets `where` to
  // 0x3008; a following 0xb (binary 1011) then relocates 0x3008 and 0x3018, and the next bitmap
  // starts at 0x3200.
  bool apply_relr() {
    if (dyn_.relrsz == 0) return true;
    if (dyn_.relrsz % sizeof(uint64_t) != 0) return false;
    const uint64_t count = dyn_.relrsz / sizeof(uint64_t);
    const uint64_t* e = img_.at<const uint64_t>(dyn_.relr, count, PF_R);
    if (!e) return false;
    uint64_t where = 0;
    bool have_where = false;
    for (uint64_t i = 0; i < count; ++i) {
      if ((e[i] & 1) == 0) {
        // An address: relocate it and start a bitmap run after it.
        if (!add_bias(e[i])) return false;
        where = e[i] + sizeof(uint64_t);
        have_where = true;
        continue;
      }
      // A bitmap has meaning only relative to an earlier address.
      if (!have_where) return false;
      uint64_t bits = e[i];
      for (uint64_t k = 0; (bits >>= 1) != 0; ++k)
        if ((bits & 1) && !add_bias(where + k * sizeof(uint64_t))) return false;
      where += 63 * sizeof(uint64_t);
    }
    return true;
  }

  bool relocate() {
    // The PLT relocations are read as Elf64_Rela, so a table declared in the other format would be
    // misread.
    if (dyn_.pltrelsz && dyn_.pltrel != DT_RELA) return false;
    std::vector<Elf64_Rela> indirect;
    if (!apply_relr() || !apply_rela(dyn_.rela, dyn_.relasz, indirect) ||
        !apply_rela(dyn_.jmprel, dyn_.pltrelsz, indirect))
      return false;
    // Resolvers run last, when everything they might read is relocated.
    for (const Elf64_Rela& r : indirect) {
      uint64_t value;
      if (!resolve_indirect(static_cast<uint64_t>(r.r_addend), value) || !write(r.r_offset, value))
        return false;
    }
    return true;
  }

  bool protect_relro() {
    if (relro_.memsz == 0) return true;
    if (!img_.at<uint8_t>(relro_.vaddr, relro_.memsz, 0)) return false;
    // Both ends round down. A partial last page stays writable because it may also hold ordinary
    // data that the program changes; a range within one page seals nothing.
    const uint64_t start = page_down(relro_.vaddr), end = page_down(relro_.vaddr + relro_.memsz);
    return start == end ||
           mprotect(reinterpret_cast<void*>(img_.bias + start), end - start, PROT_READ) == 0;
  }

  // ---- unwind tables

  // Reads a pointer of .eh_frame_hdr in encoding `enc` at `vaddr` (relative to the
  // location or to the table); false for encodings a linker does not write there.
  bool read_encoded(uint64_t vaddr, uint8_t enc, uint64_t& out) const {
    // The low four bits choose width and signedness, the next three the base. Encoding 0x1b is a
    // signed 4-byte value relative to its own location: stored at 0x2004 with value 0x34, it
    // yields link-time address 0x2038.
    const uint8_t form = enc & 0x0f, rel = enc & 0x70;
    const unsigned len = (form == 0x03 || form == 0x0b) ? 4 : (form == 0x00 || form == 0x04 || form == 0x0c) ? 8 : 0;
    const uint8_t* p = len ? img_.at<uint8_t>(vaddr, len, PF_R) : nullptr;
    if (!p || (enc & 0x80)) return false;
    uint64_t v = 0;
    if (form == 0x03) {
      uint32_t u;
      std::memcpy(&u, p, 4);
      v = u;
    } else if (form == 0x0b) {
      int32_t s;
      std::memcpy(&s, p, 4);
      // Sign extension lets a negative distance wrap to the right address when the base is added.
      v = static_cast<uint64_t>(static_cast<int64_t>(s));
    } else {
      std::memcpy(&v, p, 8);
    }
    if (rel == 0x10) v += vaddr;                      // pc-relative
    else if (rel == 0x30) v += eh_frame_hdr_.vaddr;   // relative to the table
    else if (rel != 0) return false;
    out = v;
    return true;
  }

  // The CIE and FDE records from `start` up to the zero terminator lie inside one
  // readable segment, and every FDE names a CIE before it.
  bool valid_eh_frame(uint64_t start) const {
    std::vector<uint64_t> cies;
    uint64_t pos = start;
    for (;;) {
      uint32_t len32;
      const uint8_t* p = img_.at<uint8_t>(pos, 4, PF_R);
      if (!p) return false;
      std::memcpy(&len32, p, 4);
      if (len32 == 0) return true;
      uint64_t len = len32, header = 4;
      // This length marks the extended form: the real one follows in 8 bytes, so the record's body
      // starts 12 bytes in instead of 4.
      if (len32 == 0xffffffffu) {
        if (!(p = img_.at<uint8_t>(pos + 4, 8, PF_R))) return false;
        std::memcpy(&len, p, 8);
        header = 12;
      }
      // The body must hold at least the 4-byte id read next. The upper limit also keeps the
      // advance of `pos` from wrapping.
      if (len < 4 || len > kMaxSpan || !img_.at<uint8_t>(pos + header, len, PF_R)) return false;
      uint32_t id;
      std::memcpy(&id, img_.at<uint8_t>(pos + header, 4, PF_R), 4);
      // An id of 0 marks a CIE. In an FDE it is the distance back from the id field to its CIE:
      // with the FDE at 0x1018 and an id of 0x1c, 0x1018 + 4 - 0x1c gives 0x1000.
      if (id == 0) {
        cies.push_back(pos);
      } else if (std::find(cies.begin(), cies.end(), pos + header - id) == cies.end()) {
        return false;
      }
      pos += header + len;
    }
  }

  bool register_unwind_tables() {
    if (eh_frame_hdr_.memsz == 0) return true;
    // At least 4 bytes are demanded even if the header claims fewer, because the version and
    // encoding bytes are read from them.
    const uint8_t* hdr = img_.at<uint8_t>(eh_frame_hdr_.vaddr, std::max<uint64_t>(eh_frame_hdr_.memsz, 4), PF_R);
    if (!hdr || hdr[0] != 1) return false;
    if (hdr[1] == 0xff) return true;  // no .eh_frame named
    uint64_t eh_frame;
    // The encoded pointer follows the four header bytes, and its own address is passed because the
    // encoding may be relative to it.
    if (!read_encoded(eh_frame_hdr_.vaddr + 4, hdr[1], eh_frame) || !valid_eh_frame(eh_frame)) return false;
    img_.eh_frame = reinterpret_cast<void*>(static_cast<uintptr_t>(img_.bias + eh_frame));
    __register_frame(img_.eh_frame);
    return true;
  }

  // ---- initialisers and finalisers

  // Functions of an initialiser or finaliser array, after relocation: each inside an
  // executable segment (0 and -1 are placeholders and skipped).
  const uint64_t* function_array(uint64_t vaddr, uint64_t bytes, size_t& count) const {
    count = 0;
    // Null is returned for an empty array as well as a bad one, so callers look at the byte size
    // to tell the two apart.
    if (bytes == 0) return nullptr;
    if (bytes % sizeof(uint64_t) != 0) return nullptr;
    const uint64_t* a = img_.at<const uint64_t>(vaddr, bytes / sizeof(uint64_t), PF_R);
    if (!a) return nullptr;
    for (uint64_t i = 0; i < bytes / sizeof(uint64_t); ++i)
      if (a[i] != 0 && a[i] != UINT64_MAX && !img_.inside(a[i] - img_.bias, PF_X)) return nullptr;
    count = bytes / sizeof(uint64_t);
    return a;
  }

  // Checked before any initialiser runs, so an image with unusable finalisers is refused while
  // there is still nothing to undo.
  bool check_finalisers() {
    if (dyn_.fini && !img_.inside(dyn_.fini, PF_X)) return false;
    // Kept as a link-time address, so the destructor adds the bias; the entries of fini_array were
    // relocated and are called as they stand.
    img_.fini = dyn_.fini;
    img_.fini_array = function_array(dyn_.fini_array, dyn_.fini_arraysz, img_.fini_count);
    return dyn_.fini_arraysz == 0 || img_.fini_array;
  }

  bool run_initialisers() {
    size_t count = 0;
    const uint64_t* array = function_array(dyn_.init_array, dyn_.init_arraysz, count);
    if ((dyn_.init_arraysz && !array) || (dyn_.init && !img_.inside(dyn_.init, PF_X))) return false;
    using InitFn = void (*)(int, char**, char**);
    static char* no_args[] = {nullptr};
    // DT_INIT comes before the array and the array runs in ascending order. The arguments are an
    // empty argument list and the process environment, as the system loader also passes three
    // arguments to initialisers.
    if (dyn_.init) reinterpret_cast<InitFn>(static_cast<uintptr_t>(img_.bias + dyn_.init))(0, no_args, environ);
    for (size_t i = 0; i < count; ++i)
      if (array[i] != 0 && array[i] != UINT64_MAX)
        reinterpret_cast<InitFn>(static_cast<uintptr_t>(array[i]))(0, no_args, environ);
    img_.initialised = true;
    return true;
  }

};

// Takes the image down in the reverse of loading. Finalisers run first, while the unwind tables,
// libraries and code they may use are all still in place; the mapping goes last because the tables
// lie inside it.
Image::~Image() {
  if (initialised) {
    using FiniFn = void (*)();
    for (size_t i = fini_count; i-- > 0;)
      if (fini_array[i] != 0 && fini_array[i] != UINT64_MAX)
        reinterpret_cast<FiniFn>(static_cast<uintptr_t>(fini_array[i]))();
    if (fini) reinterpret_cast<FiniFn>(static_cast<uintptr_t>(bias + fini))();
  }
  if (eh_frame) __deregister_frame(eh_frame);
  for (size_t i = libraries.size(); i-- > 0;) opener->close(libraries[i]);
  if (map) munmap(map, span);
}

// The mapped images, by handle.
struct Registry {
  // Recursive because image_get_proc may run an image's resolver while holding it, and that code
  // could call back into these functions on the same thread.
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<Image>> images;
};

// Created on first use. Images never freed are destroyed with it at process exit, which runs their
// finalisers then.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// Loads a shared object from memory and returns its handle, the base of its mapping, or null on
// failure. Bit 0 of `flags` keeps the image's own initialisers, resolvers and finalisers from
// running; needed libraries are opened all the same.
void* image_map(const void* bytes, size_t size, int flags) {
  if (!bytes) return nullptr;
  auto img = std::make_unique<Image>();
  img->run_code = (flags & 1) == 0;
  img->opener = g_libraries.load();
  Loader loader(static_cast<const uint8_t*>(bytes), size, *img);
  // Loading happens outside the lock and the image is registered only afterwards, so other threads
  // are not held up, and an initialiser cannot yet look up its own image by handle.
  if (!loader.load()) return nullptr;
  void* handle = img->map;
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  r.images.push_back(std::move(img));
  return handle;
}

// Looks up an export by name or by position in the sorted list, and gives null for an unknown
// handle, name or position. A null name is position 0. For an indirect function the resolver runs
// on each lookup.
void* image_get_proc(void* module, const char* name) {
  if (!module) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  for (const auto& img : r.images) {
    if (img->map != module) continue;
    const Elf64_Sym* sym = nullptr;
    const uintptr_t position = reinterpret_cast<uintptr_t>(name);
    if (position < kPositionLimit) {
      if (position < img->exports.size()) sym = &img->symtab[img->exports[position]];
    } else {
      sym = find_export(*img, name);
    }
    uint64_t value = 0;
    if (!sym || !defined_address(*img, *sym, value)) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
  }
  return nullptr;
}

// Affects only images loaded afterwards. The table is kept by pointer, not copied, so it must
// outlive every image loaded with it; null restores the system's functions.
void image_set_libraries(const ImageLibraries* libraries) {
  g_libraries.store(libraries ? libraries : &kSystemLibraries);
}

// Returns 1 when the handle was mapped and 0 otherwise, so freeing it again finds nothing, unless
// a later image has been mapped at the same address.
int image_free(void* module) {
  if (!module) return 0;
  std::unique_ptr<Image> img;
  {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto it = std::find_if(r.images.begin(), r.images.end(),
                           [module](const auto& i) { return i->map == module; });
    if (it == r.images.end()) return 0;
    // Ownership moves out under the lock and the image is destroyed after it is released. Its
    // finalisers and library closes therefore do not block other threads, and the handle can no
    // longer be found while they run.
    img = std::move(*it);
    r.images.erase(it);
  }
  img.reset();
  return 1;
}
