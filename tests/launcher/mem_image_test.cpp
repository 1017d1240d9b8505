/*
 * Maps ELF shared libraries from byte vectors with image_map, then judges the result by calling
 * exported probe functions through image_get_proc and by the return value of image_free. Tests on
 * intact images come first and check relocations, imports, initialisers, exceptions and release.
 * Later tests patch a copy of the bytes through ElfEdit before mapping it and mostly expect null,
 * or install an ImageLibraries table to follow how needed libraries are opened, asked and closed.
 * That table and the debug sink are set through free functions and outlast a call, so a test that
 * sets one resets it afterwards.
 */
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/mem_image.hpp"
#include "platform/debug.hpp"
#include "platform/fs.hpp"

namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::vector<uint8_t> bytes;
  // A failed read is recorded but does not stop the test, because gtest's fatal assertions cannot
  // be used in a function that returns a value. The caller goes on with whatever the vector holds.
  EXPECT_TRUE(plat::read_whole_file(path, bytes)) << path;
  return bytes;
}

// Packs a small export index into the name argument of image_get_proc, which accepts either form.
// The result is a number in pointer clothing and must not be dereferenced.
const char* position(uintptr_t i) { return reinterpret_cast<const char*>(i); }

template <class F>
F proc(void* module, const char* name) {
  return reinterpret_cast<F>(image_get_proc(module, name));
}

// Collects the debugger lines written while it lives.
struct DebugCapture {
  std::string lines;
  DebugCapture() {
    // The sink keeps the address of `lines`, so the object must stay where it was built. The
    // destructor clears the sink instead of restoring an earlier one, so two captures must not
    // overlap.
    plat::set_debug_sink([](const char* t, void* u) { *static_cast<std::string*>(u) += t; }, &lines);
  }
  ~DebugCapture() { plat::set_debug_sink(nullptr, nullptr); }
};

// The permissions ("r-x" and so on) of the mapping that holds `p`, from /proc/self/maps.
std::string protection_of(const void* p) {
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return "";
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  char line[512];
  std::string result;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long lo, hi;
    char perms[8];
    // `hi` is the first address past the mapping, hence the half-open test. %7s leaves room for
    // the terminator in `perms`, and for "r-xp" the first three characters are kept, dropping the
    // private/shared letter.
    if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi) {
      result.assign(perms, 3);
      break;
    }
  }
  std::fclose(f);
  return result;
}

// The plug-in-like library as linked by default (GNU hash table), with the System V hash
// table and packed relative relocations, and with code and headers in one segment.
class MappedPlugin : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { bytes_ = read_file(GetParam()); }
  // Releases what map() recorded even when an ASSERT ended the test early. A test body must not
  // free these modules itself, since a second image_free returns 0 and would fail here.
  void TearDown() override {
    for (void* m : modules_) EXPECT_EQ(image_free(m), 1);
  }
  // With flags 0 the image's initialisers run; with 1 it is relocated and bound but they do not,
  // as MapOnlyRunsNoInitialiser checks. A null result is not recorded, so TearDown skips it.
  void* map(int flags) {
    void* m = image_map(bytes_.data(), bytes_.size(), flags);
    if (m) modules_.push_back(m);
    return m;
  }
  std::vector<uint8_t> bytes_;
  std::vector<void*> modules_;
};

TEST_P(MappedPlugin, InitialisedRelocatedAndBound) {
  void* m = map(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(proc<int (*)()>(m, "probe_init_value")(), 42);

  const char* text = proc<const char* (*)()>(m, "probe_text")();
  const char* const* slot = proc<const char* const* (*)()>(m, "probe_text_slot")();
  // Equal pointers show that the stored address was adjusted to this mapping, not merely that some
  // equal text is reachable.
  EXPECT_EQ(*slot, text);
  EXPECT_STREQ(*slot, "relocated text");

  int (*const* abs_slot)(int) = proc<int (*const* (*)())(int)>(m, "probe_abs_slot")();
  // The slot must hold the same address that the test process itself resolves for abs, so the
  // import is bound to the C library already loaded.
  EXPECT_EQ(reinterpret_cast<void*>(*abs_slot), dlsym(RTLD_DEFAULT, "abs"));
  EXPECT_EQ((*abs_slot)(-5), 5);
  EXPECT_DOUBLE_EQ(proc<double (*)(double)>(m, "probe_cbrt")(27.0), 3.0);
  EXPECT_EQ(proc<int (*)()>(m, "probe_resolver_ran")(), 1);
  EXPECT_EQ(proc<int (*)()>(m, "probe_answer")(), 7);  // through an indirect function

  // No page is writable and executable; the relocated constants are read-only again.
  EXPECT_EQ(protection_of(reinterpret_cast<void*>(proc<int (*)()>(m, "probe_init_value"))), "r-x");
  EXPECT_EQ(protection_of(slot), "r--");
}

TEST_P(MappedPlugin, ExportsByNameAndByPosition) {
  void* m = map(0);
  ASSERT_NE(m, nullptr);
  const char* sorted[] = {"get_api_version", "get_classdesc", "get_classdesc_count", "get_dll_name"};
  // Positions follow the alphabetical order of the export names, so index 0 is get_api_version and
  // index 3 is get_dll_name. Position 0 is a null pointer and still has to yield the first export.
  for (uintptr_t i = 0; i < 4; ++i) {
    ASSERT_NE(image_get_proc(m, sorted[i]), nullptr) << sorted[i];
    EXPECT_EQ(image_get_proc(m, position(i)), image_get_proc(m, sorted[i])) << sorted[i];
  }
  EXPECT_EQ(proc<int (*)()>(m, position(0))(), 7);
  EXPECT_EQ(proc<int (*)()>(m, position(2))(), 0);
  EXPECT_STREQ(proc<const char* (*)()>(m, position(3))(), "memplugin.dll");
  EXPECT_NE(image_get_proc(m, position(13)), nullptr);  // the last of the 14 exports
  EXPECT_EQ(image_get_proc(m, position(14)), nullptr);
  EXPECT_EQ(image_get_proc(m, position(1023)), nullptr);
  EXPECT_EQ(image_get_proc(m, "no_such_export"), nullptr);
  EXPECT_EQ(image_get_proc(m, "strtol"), nullptr);  // imported, not defined
  // One letter short of get_classdesc: a lookup that compared only a prefix would wrongly succeed.
  EXPECT_EQ(image_get_proc(m, "get_classdes"), nullptr);
}

TEST_P(MappedPlugin, ExceptionIsCaughtInsideTheImage) {
  void* m = map(0);
  ASSERT_NE(m, nullptr);
  auto probe = proc<int (*)(int)>(m, "probe_exception");
  // The probe returns the length of the caught message, 23 here. For the throw to reach its catch,
  // the unwinder must be able to find the unwind tables of code that the system loader did not
  // load.
  EXPECT_EQ(probe(1), static_cast<int>(std::strlen("thrown inside the image")));
  EXPECT_EQ(probe(0), -1);
  EXPECT_EQ(probe(2), static_cast<int>(std::strlen("thrown inside the image")));
}

TEST_P(MappedPlugin, MapOnlyRunsNoInitialiser) {
  void* m = map(1);
  ASSERT_NE(m, nullptr);
  // The same probe gives 42 after a full map, so 0 shows the initialiser has not run. The text
  // slot below is already correct, because relocation does not depend on initialisers.
  EXPECT_EQ(proc<int (*)()>(m, "probe_init_value")(), 0);
  EXPECT_EQ(proc<int (*)()>(m, "probe_resolver_ran")(), 0);
  EXPECT_STREQ(*proc<const char* const* (*)()>(m, "probe_text_slot")(), "relocated text");
  EXPECT_STREQ(proc<const char* (*)()>(m, position(3))(), "memplugin.dll");
}

INSTANTIATE_TEST_SUITE_P(Layouts, MappedPlugin,
                         ::testing::Values(MEM_PLUGIN_PATH, MEM_PLUGIN_SYSV_PATH, MEM_PLUGIN_COMPACT_PATH));

TEST(MemImage, ModulesAreIndependent) {
  const std::vector<uint8_t> plugin = read_file(MEM_PLUGIN_PATH), second = read_file(MEM_SECOND_PATH);
  void* a = image_map(plugin.data(), plugin.size(), 0);
  void* b = image_map(second.data(), second.size(), 0);
  // The same bytes as `a`, mapped a second time: the two copies must share neither code addresses
  // nor data.
  void* c = image_map(plugin.data(), plugin.size(), 0);
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a, c);
  EXPECT_STREQ(proc<const char* (*)()>(b, "get_dll_name")(), "memsecond.dll");
  EXPECT_STREQ(proc<const char* (*)()>(c, "get_dll_name")(), "memplugin.dll");
  auto count_a = proc<int (*)()>(a, "probe_counter"), count_b = proc<int (*)()>(b, "probe_counter"),
       count_c = proc<int (*)()>(c, "probe_counter");
  ASSERT_TRUE(count_a && count_b && count_c);
  EXPECT_NE(count_a, count_c);
  // Each image keeps its own counter. Were `a` and `c` to share data, the first count_c() would
  // give 3 instead of 1; the second library starts from 1000, which tells it apart.
  EXPECT_EQ(count_a(), 1);
  EXPECT_EQ(count_a(), 2);
  EXPECT_EQ(count_b(), 1001);
  EXPECT_EQ(count_c(), 1);

  EXPECT_EQ(image_free(a), 1);
  EXPECT_EQ(image_free(a), 0);  // already released
  // A released handle has to be recognised as unknown and answered with null.
  EXPECT_EQ(image_get_proc(a, "get_dll_name"), nullptr);
  EXPECT_EQ(count_c(), 2);  // the other copy is untouched
  EXPECT_EQ(image_free(b), 1);
  EXPECT_EQ(image_free(c), 1);
  EXPECT_EQ(image_free(nullptr), 0);
  EXPECT_EQ(image_map(nullptr, 100, 0), nullptr);
}

TEST(MemImage, MissingStrongImportRefusesTheImage) {
  const std::vector<uint8_t> bytes = read_file(MEM_STRONG_PATH);
  DebugCapture debug;
  EXPECT_EQ(image_map(bytes.data(), bytes.size(), 0), nullptr);
  EXPECT_NE(debug.lines.find("nowhere_strong_function"), std::string::npos) << debug.lines;
  // Mapping without initialisers still resolves imports, so the missing symbol refuses the image
  // here as well.
  EXPECT_EQ(image_map(bytes.data(), bytes.size(), 1), nullptr);
}

TEST(MemImage, MissingWeakImportBindsToZero) {
  const std::vector<uint8_t> bytes = read_file(MEM_WEAK_PATH);
  void* m = image_map(bytes.data(), bytes.size(), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(proc<void* (*)()>(m, "probe_weak_address")(), nullptr);
  EXPECT_EQ(image_free(m), 1);
}

// Releasing an image runs its static destructors then, not at exit, when its code is
// gone: the process ends normally afterwards.
TEST(MemImageDeathTest, FreeRunsFinalisersAndExitStaysClean) {
  const std::vector<uint8_t> bytes = read_file(MEM_PLUGIN_PATH);
  // The block runs in a child process, so its exit code carries the result: 2 if mapping failed, 3
  // if the release failed or the finaliser did not run exactly once, 0 otherwise. _Exit skips the
  // exit handlers, while std::exit runs them; a destructor of the image still registered there
  // would jump into unmapped code and crash the child. `finalised` is static so that the pointer
  // handed to the image stays valid until the end.
  EXPECT_EXIT(
      {
        static int finalised = 0;
        void* m = image_map(bytes.data(), bytes.size(), 0);
        if (!m) std::_Exit(2);
        proc<void (*)(int*)>(m, "probe_watch_finaliser")(&finalised);
        if (image_free(m) != 1 || finalised != 1) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------
// Truncated and corrupted images

// Edits fields of an ELF image held in a byte vector, finding them as the loader would.
struct ElfEdit {
  // A reference, so edits land in the caller's vector. Pointers from the methods below point into
  // it and die when it is resized. The methods check little and expect an image that was well
  // formed before the edit.
  std::vector<uint8_t>& b;

  Elf64_Ehdr* ehdr() { return reinterpret_cast<Elf64_Ehdr*>(b.data()); }
  Elf64_Phdr* phdr(unsigned i) { return reinterpret_cast<Elf64_Phdr*>(b.data() + ehdr()->e_phoff) + i; }
  // All bits in `flags` must be set in the header, and 0 accepts any. PT_LOAD with PF_X therefore
  // gives the first executable segment.
  Elf64_Phdr* find_phdr(uint32_t type, uint32_t flags = 0) {
    for (unsigned i = 0; i < ehdr()->e_phnum; ++i)
      if (phdr(i)->p_type == type && (phdr(i)->p_flags & flags) == flags) return phdr(i);
    return nullptr;
  }
  // Translates a virtual address into a place in the file bytes. With p_vaddr 0x2000 and p_offset
  // 0x1000, address 0x2010 gives b.data() + 0x1010. The bound is p_filesz, not p_memsz, because
  // zero-filled memory has no bytes in the file; such addresses give null.
  uint8_t* at(uint64_t vaddr) {
    for (unsigned i = 0; i < ehdr()->e_phnum; ++i) {
      const Elf64_Phdr* p = phdr(i);
      if (p->p_type == PT_LOAD && vaddr >= p->p_vaddr && vaddr < p->p_vaddr + p->p_filesz)
        return b.data() + p->p_offset + (vaddr - p->p_vaddr);
    }
    return nullptr;
  }
  // Gives the first entry with the tag, stopping at the DT_NULL terminator. Most callers
  // dereference the result at once, so they may ask just for tags the plug-in is known to have.
  Elf64_Dyn* dyn(int64_t tag) {
    for (auto* d = reinterpret_cast<Elf64_Dyn*>(b.data() + find_phdr(PT_DYNAMIC)->p_offset); d->d_tag; ++d)
      if (d->d_tag == tag) return d;
    return nullptr;
  }
  // The search has no end check: the table must contain a relocation of this type, or it runs past
  // the table.
  Elf64_Rela* rela(uint64_t table_tag, uint32_t type) {
    auto* r = reinterpret_cast<Elf64_Rela*>(at(dyn(table_tag)->d_un.d_ptr));
    while (ELF64_R_TYPE(r->r_info) != type) ++r;
    return r;
  }
  Elf64_Sym* sym(unsigned i) { return reinterpret_cast<Elf64_Sym*>(at(dyn(DT_SYMTAB)->d_un.d_ptr)) + i; }
  // The string-table offset of `s`.
  uint64_t string(const char* s) {
    // Steps from one terminator to the next, so a match has to be a whole stored string; the tail
    // of a longer one is not found. An absent string gives 0, which a caller cannot tell from a
    // match at offset 0.
    const char* tab = reinterpret_cast<const char*>(at(dyn(DT_STRTAB)->d_un.d_ptr));
    const uint64_t size = dyn(DT_STRSZ)->d_un.d_val;
    for (uint64_t i = 0; i < size; i += std::strlen(tab + i) + 1)
      if (std::strcmp(tab + i, s) == 0) return i;
    return 0;
  }
  // Keeps the symbol index in the upper half of r_info and replaces just the type.
  void set_type(Elf64_Rela* r, uint32_t type) { r->r_info = ELF64_R_INFO(ELF64_R_SYM(r->r_info), type); }
};

// One way to damage an image, with the label printed if the loader accepts it.
struct Corruption {
  const char* name;
  std::function<void(ElfEdit&)> edit;
};

TEST(MemImage, TruncatedOrCorruptedImagesGiveNull) {
  const std::vector<uint8_t> good = read_file(MEM_PLUGIN_PATH);
  // Builds an edit that shortens the file. `at` works out the new size from the still intact
  // headers before the resize. A size of 63, for example, is one byte less than the 64-byte ELF
  // header.
  const auto cut = [](size_t (*at)(ElfEdit&)) {
    return [at](ElfEdit& e) { e.b.resize(at(e)); };
  };
  // Each case starts from an image that maps, so a refusal is due to its edit. Several use
  // 0x100000 as an address or size outside the image, which holds while the plug-in stays below 1
  // MiB. The relocation size of 0x100000 * 24 is a whole number of 24-byte entries, so it tests
  // the length, while adding 1 tests the remainder.
  const Corruption cases[] = {
      {"empty", cut([](ElfEdit&) -> size_t { return 0; })},
      {"cut in the ELF header", cut([](ElfEdit&) -> size_t { return 63; })},
      {"cut in the program headers",
       cut([](ElfEdit& e) -> size_t { return e.ehdr()->e_phoff + e.ehdr()->e_phnum * sizeof(Elf64_Phdr) - 1; })},
      {"cut in the code", cut([](ElfEdit& e) -> size_t { return e.find_phdr(PT_LOAD, PF_X)->p_offset + 16; })},
      {"cut in the last segment", cut([](ElfEdit& e) -> size_t {
         // Drops the last stored byte of the writable segment, leaving its header promising one
         // byte more than the file has.
         const Elf64_Phdr* p = e.find_phdr(PT_LOAD, PF_W);
         return p->p_offset + p->p_filesz - 1;
       })},
      {"magic", [](ElfEdit& e) { e.ehdr()->e_ident[EI_MAG1] = 'X'; }},
      {"32-bit class", [](ElfEdit& e) { e.ehdr()->e_ident[EI_CLASS] = ELFCLASS32; }},
      {"big-endian", [](ElfEdit& e) { e.ehdr()->e_ident[EI_DATA] = ELFDATA2MSB; }},
      {"executable", [](ElfEdit& e) { e.ehdr()->e_type = ET_EXEC; }},
      {"other machine", [](ElfEdit& e) { e.ehdr()->e_machine = EM_386; }},
      {"program header size", [](ElfEdit& e) { e.ehdr()->e_phentsize = 32; }},
      {"program headers past the end", [](ElfEdit& e) { e.ehdr()->e_phoff = e.b.size() - 8; }},
      {"too many program headers", [](ElfEdit& e) { e.ehdr()->e_phnum = 0xfff0; }},
      {"segment past the end", [](ElfEdit& e) { e.find_phdr(PT_LOAD, PF_X)->p_offset = e.b.size(); }},
      {"file size above memory size",
       [](ElfEdit& e) { e.find_phdr(PT_LOAD, PF_W)->p_memsz = e.find_phdr(PT_LOAD, PF_W)->p_filesz - 1; }},
      {"writable code", [](ElfEdit& e) { e.find_phdr(PT_LOAD, PF_X)->p_flags |= PF_W; }},
      {"overlapping segments", [](ElfEdit& e) { e.find_phdr(PT_LOAD, PF_X)->p_vaddr = 0; }},
      {"misaligned segment", [](ElfEdit& e) { e.find_phdr(PT_LOAD, PF_X)->p_offset += 8; }},
      {"huge segment", [](ElfEdit& e) { e.find_phdr(PT_LOAD, PF_W)->p_memsz = uint64_t(1) << 40; }},
      {"no dynamic section", [](ElfEdit& e) { e.find_phdr(PT_DYNAMIC)->p_type = PT_NULL; }},
      {"dynamic section outside", [](ElfEdit& e) { e.find_phdr(PT_DYNAMIC)->p_vaddr = 0x100000; }},
      {"thread-local storage", [](ElfEdit& e) { e.find_phdr(PT_NOTE)->p_type = PT_TLS; }},
      {"string table outside", [](ElfEdit& e) { e.dyn(DT_STRTAB)->d_un.d_ptr = 0x100000; }},
      {"string table too long", [](ElfEdit& e) { e.dyn(DT_STRSZ)->d_un.d_val = 0x100000; }},
      {"symbol table outside", [](ElfEdit& e) { e.dyn(DT_SYMTAB)->d_un.d_ptr = 0x7fff0000; }},
      {"symbol entry size", [](ElfEdit& e) { e.dyn(DT_SYMENT)->d_un.d_val = 16; }},
      {"symbol name outside", [](ElfEdit& e) { e.sym(2)->st_name = 0xffff; }},
      {"hash buckets outside", [](ElfEdit& e) {
         // The first word of a GNU hash table is the bucket count. This many four-byte buckets
         // would take 1 GiB, far past the segment.
         reinterpret_cast<uint32_t*>(e.at(e.dyn(DT_GNU_HASH)->d_un.d_ptr))[0] = 0x10000000;
       }},
      {"relocations too long", [](ElfEdit& e) { e.dyn(DT_RELASZ)->d_un.d_val = 0x100000 * 24; }},
      {"relocations not whole", [](ElfEdit& e) { e.dyn(DT_RELASZ)->d_un.d_val += 1; }},
      {"REL form", [](ElfEdit& e) { e.dyn(DT_PLTREL)->d_un.d_val = DT_REL; }},
      {"text relocations", [](ElfEdit& e) { e.dyn(DT_FLAGS)->d_un.d_val |= DF_TEXTREL; }},
      {"copy relocation", [](ElfEdit& e) { e.set_type(e.rela(DT_JMPREL, R_X86_64_JUMP_SLOT), R_X86_64_COPY); }},
      {"thread-local relocation",
       [](ElfEdit& e) { e.set_type(e.rela(DT_JMPREL, R_X86_64_JUMP_SLOT), R_X86_64_TPOFF64); }},
      {"32-bit relocation", [](ElfEdit& e) { e.set_type(e.rela(DT_RELA, R_X86_64_RELATIVE), R_X86_64_32); }},
      {"relocation into the code",
       [](ElfEdit& e) { e.rela(DT_RELA, R_X86_64_RELATIVE)->r_offset = e.find_phdr(PT_LOAD, PF_X)->p_vaddr; }},
      {"relocation outside", [](ElfEdit& e) { e.rela(DT_RELA, R_X86_64_RELATIVE)->r_offset = 0x100000; }},
      {"symbol index past the table", [](ElfEdit& e) {
         Elf64_Rela* r = e.rela(DT_JMPREL, R_X86_64_JUMP_SLOT);
         // Keeps the relocation type valid so that the symbol index, 5000, is the one thing wrong.
         r->r_info = ELF64_R_INFO(5000, R_X86_64_JUMP_SLOT);
       }},
      {"indirect function outside the code",
       [](ElfEdit& e) { e.rela(DT_JMPREL, R_X86_64_IRELATIVE)->r_addend = 0x100000; }},
      {"library that does not exist", [](ElfEdit& e) { e.dyn(DT_NEEDED)->d_un.d_val = e.string("probe_counter"); }},
      {"initialiser outside the code", [](ElfEdit& e) { e.dyn(DT_INIT)->d_un.d_ptr = e.dyn(DT_INIT_ARRAY)->d_un.d_ptr; }},
      {"unwind table version", [](ElfEdit& e) { *e.at(e.find_phdr(PT_GNU_EH_FRAME)->p_vaddr) = 2; }},
      {"unwind record overruns", [](ElfEdit& e) {
         // .eh_frame follows its index table; its first record is the CIE.
         const Elf64_Phdr* hdr = e.find_phdr(PT_GNU_EH_FRAME);
         uint8_t* p = e.at(hdr->p_vaddr);
         int32_t rel;
         // The header holds a version byte, three encoding bytes and then, at offset 4, a signed
         // distance to .eh_frame counted from that field itself. With the header at 0x3000 and a
         // distance of 0x7c, the first record is at 0x3000 + 4 + 0x7c = 0x3080.
         std::memcpy(&rel, p + 4, 4);
         // A record length that overruns the section, yet stays below 0xffffffff, which would
         // announce a 64-bit length instead.
         const uint32_t huge = 0x7ffffff0;
         std::memcpy(e.at(hdr->p_vaddr + 4 + rel), &huge, 4);
       }},
  };
  DebugCapture quiet;
  for (const Corruption& c : cases) {
    // A fresh copy for each case keeps one edit from leaking into the next.
    std::vector<uint8_t> bytes = good;
    ElfEdit edit{bytes};
    c.edit(edit);
    void* m = image_map(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(m, nullptr) << c.name;
    if (m) image_free(m);
  }
  // The unedited image still maps.
  void* m = image_map(good.data(), good.size(), 0);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(image_free(m), 1);
}

// ---------------------------------------------------------------------------------------
// Needed libraries through stand-ins

struct LibraryLog {
  std::vector<std::string> opened, asked;
  int closed = 0;
};
// The library callbacks are plain function pointers with no user argument, so they reach the log
// through this global. It must be set before they are installed and stay set until the last image
// opened through them is freed, because closing uses it too.
LibraryLog* g_log = nullptr;
// Its address serves as a unique non-null library handle; the value is not used.
int g_handle = 0;

// The entries are open, symbol and close, in that order. The symbol function records each request
// and finds nothing, which sends the loader on to the global scope. Comparing with &g_handle makes
// the log count just the calls that pass back the handle given out by open.
const ImageLibraries kLoggingStandIns = {
    [](const char* name) -> void* {
      g_log->opened.push_back(name);
      return &g_handle;
    },
    [](void* library, const char* name, const char*) -> void* {
      if (library == &g_handle) g_log->asked.push_back(name);
      return nullptr;
    },
    [](void* library) {
      if (library == &g_handle) ++g_log->closed;
    }};

// The names of the image's DT_NEEDED entries, in order.
std::vector<std::string> needed_names(std::vector<uint8_t>& bytes) {
  ElfEdit e{bytes};
  std::vector<std::string> names;
  const char* tab = reinterpret_cast<const char*>(e.at(e.dyn(DT_STRTAB)->d_un.d_ptr));
  // Walks the table itself, since ElfEdit::dyn would stop at the first DT_NEEDED entry.
  for (auto* d = reinterpret_cast<Elf64_Dyn*>(bytes.data() + e.find_phdr(PT_DYNAMIC)->p_offset);
       d->d_tag; ++d)
    if (d->d_tag == DT_NEEDED) names.push_back(tab + d->d_un.d_val);
  return names;
}

TEST(MemImage, StandInsOpenTheNeededLibrariesInsteadOfTheSystemLoader) {
  std::vector<uint8_t> bytes = read_file(MEM_PLUGIN_PATH);
  // A name the system loader cannot open, as the first library named.
  ElfEdit edit{bytes};
  // Points the entry at a name already in the string table, so nothing has to be inserted or
  // moved.
  edit.dyn(DT_NEEDED)->d_un.d_val = edit.string("probe_counter");
  const std::vector<std::string> needed = needed_names(bytes);
  ASSERT_FALSE(needed.empty());
  {
    DebugCapture quiet;
    // Establishes that the edited image fails with the system loader, so the success below must
    // come from the installed table.
    EXPECT_EQ(image_map(bytes.data(), bytes.size(), 1), nullptr);
  }

  LibraryLog log;
  g_log = &log;
  image_set_libraries(&kLoggingStandIns);
  void* m = image_map(bytes.data(), bytes.size(), 1);
  // Uninstalled straight after mapping and before the assertion, which could leave the test. The
  // count of closes below shows that the image still closes its libraries through the functions
  // that opened them.
  image_set_libraries(nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(log.opened, needed);
  // Imports are asked of the stand-ins first and then found in the global scope.
  EXPECT_NE(std::find(log.asked.begin(), log.asked.end(), "abs"), log.asked.end());
  EXPECT_EQ(log.closed, 0);
  EXPECT_EQ(image_free(m), 1);
  EXPECT_EQ(log.closed, int(needed.size()));

  // A stand-in that cannot open a library refuses the image; the system loader is back.
  const ImageLibraries refusing = {[](const char*) -> void* { return nullptr; },
                                   kLoggingStandIns.symbol, kLoggingStandIns.close};
  image_set_libraries(&refusing);
  EXPECT_EQ(image_map(bytes.data(), bytes.size(), 1), nullptr);
  image_set_libraries(nullptr);
  // The unedited bytes are needed here, because the edited image names a library the system loader
  // cannot open.
  const std::vector<uint8_t> good = read_file(MEM_PLUGIN_PATH);
  m = image_map(good.data(), good.size(), 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(image_free(m), 1);
  // The count has not moved, so the last mapping did not go through the logging functions.
  EXPECT_EQ(log.opened.size(), needed.size());
  g_log = nullptr;
}

// ---------------------------------------------------------------------------------------
// The symbol hash table

// A GNU hash table of one bucket whose chain starts in the last bytes the writable segment
// stores and runs on, without an end marker, into `zeros` bytes of zero-filled memory.
void chain_into_zeros(std::vector<uint8_t>& bytes, uint64_t zeros) {
  ElfEdit e{bytes};
  Elf64_Phdr* data = e.find_phdr(PT_LOAD, PF_W);
  // Leaves at least 32 bytes for the 28-byte header and rounds down to 8, the alignment of the
  // 64-bit bloom word. If the stored data ends at 0x4015, the table starts at 0x3ff0, its header
  // ends at 0x400c and 9 stored bytes are left for the chain.
  const uint64_t table = (data->p_vaddr + data->p_filesz - 32) & ~uint64_t(7);
  const uint32_t header[7] = {1, 1, 1, 0, 0, 0, 1};  // buckets, offset, bloom words, shift,
                                                     // the bloom word, bucket 0 -> symbol 1
  std::memcpy(e.at(table), header, sizeof header);
  const uint64_t end = data->p_vaddr + data->p_filesz;
  // A chain ends at a word whose lowest bit is set. Zero words lack that bit, so the chain runs on
  // through the stored bytes and into the enlarged zero-filled part.
  std::memset(e.at(table + sizeof header), 0, end - table - sizeof header);
  data->p_memsz = data->p_filesz + zeros;
  e.dyn(DT_GNU_HASH)->d_un.d_ptr = table;
}

TEST(MemImage, HashChainPastTheStoredSymbolsRefusesTheImage) {
  std::vector<uint8_t> bytes = read_file(MEM_PLUGIN_PATH);
  // 256 MiB of zeros would be about 67 million chain words, so a loader without a bound on symbols
  // would walk them all.
  chain_into_zeros(bytes, uint64_t(256) << 20);
  DebugCapture capture;
  EXPECT_EQ(image_map(bytes.data(), bytes.size(), 1), nullptr);
  // Refused for the chain once it passed the symbols, not at the end of the 256 MB.
  EXPECT_NE(capture.lines.find("symbol hash chain runs past the symbol table"), std::string::npos)
      << capture.lines;
}

}  // namespace

