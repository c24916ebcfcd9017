// Plays either debug library, and prints each call.
#include <cstdint>
#include <cstdio>

// A test may pass a list of its own, to act while the library is in a call.
struct ZVECDbgList {
  void (*duringCall)();
};

struct ZVECDbgID {
  uint64_t bits;
};

struct ZVECELF {
  char firstByte;
};

struct ZVECELFBin {
  const char* data;
  size_t size;
};

namespace {

ZVECDbgList gList;
ZVECELF gParsed{'E'};

[[gnu::constructor]] void opened() { std::fprintf(stderr, "<open>"); }

}  // namespace

extern "C" {

ZVECDbgList* zvecDbgAlloc() {
  std::fprintf(stderr, "<alloc>");
  return &gList;
}

void zvecDbgFree(ZVECDbgList* list) { std::fprintf(stderr, "<free %s>", list == &gList ? "list" : "other"); }

ZVECELF* zvecDbgAddForCU(ZVECDbgList*, ZVECELF* elf, uint16_t graphId, uint16_t kernelId) {
  std::fprintf(stderr, "<add %u %u>", graphId, kernelId);
  return elf;
}

void zvecDbgSetSectionAddr(ZVECDbgList* list, ZVECDbgID id, const char* section, uint32_t address) {
  if (list->duringCall != nullptr) list->duringCall();
  std::fprintf(stderr, "<%lx %s %x>", id.bits, section, address);
}

// Parses what starts with 'E'.
ZVECELF* zvecELFLoad(ZVECELFBin image) {
  std::fprintf(stderr, "<load %.*s>", static_cast<int>(image.size), image.data);
  return image.data[0] == gParsed.firstByte ? &gParsed : nullptr;
}

void zvecELFFree(ZVECELF* elf) { std::fprintf(stderr, "<drop %c>", elf != nullptr ? elf->firstByte : '0'); }
}
