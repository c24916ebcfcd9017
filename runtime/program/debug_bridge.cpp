#include "program/debug_bridge.h"

#include <dlfcn.h>

#include <array>
#include <mutex>

#include "core/logging.h"
#include "zvec_common/scope_exit.h"

namespace {

// A function of type `Function` in an optional library. `slot` is unique in that library.
template <typename Function>
struct Symbol {
  rt_size slot;
  const char* name;
  const char* signature;
};

class OptionalLibrary {
 public:
  explicit constexpr OptionalLibrary(const char* fileName) : mFileName(fileName) {}

  // The function runs with no lock held. Without it, the result is null.
  template <typename Result, typename... Params>
  Result call(const Symbol<Result(Params...)>& symbol, std::type_identity_t<Params>... arguments) {
    void* const address = enter(symbol.slot, symbol.name);
    const zvec_common::ScopeExit leaving([this] { leave(); });
    if (address != nullptr) return reinterpret_cast<Result (*)(Params...)>(address)(arguments...);
    RT_ERROR("%s: failed to dlopen: %s, dlsym:%s", symbol.signature, mFileName, symbol.name);
    return Result();
  }

  void unload() {
    std::scoped_lock lock(mMutex);
    if (mHandle == nullptr || mCallsInProgress != 0 || dlclose(mHandle) != 0) return;
    mHandle = nullptr;
    mSlots = {};
  }

 private:
  static constexpr rt_size kMaxSymbols = 4;

  void* enter(rt_size slot, const char* name) {
    std::scoped_lock lock(mMutex);
    ++mCallsInProgress;
    if (mHandle == nullptr) mHandle = dlopen(mFileName, RTLD_LAZY);
    if (mHandle != nullptr && mSlots[slot] == nullptr) mSlots[slot] = dlsym(mHandle, name);
    return mSlots[slot];
  }

  void leave() {
    std::scoped_lock lock(mMutex);
    --mCallsInProgress;
  }

  const char* const mFileName;

  // Guards the rest.
  std::mutex mMutex;
  void* mHandle = nullptr;
  rt_uint mCallsInProgress = 0;
  std::array<void*, kMaxSymbols> mSlots{};
};

constinit OptionalLibrary gDebugInfo("lib_not_support_zvec_debuginfo.so");
constexpr Symbol<ZVECDbgList*()> kDbgAlloc{0, "zvecDbgAlloc", "struct ZVECDbgList *zvecDbgAlloc()"};
constexpr Symbol<void(ZVECDbgList*)> kDbgFree{1, "zvecDbgFree", "void zvecDbgFree(struct ZVECDbgList *)"};
constexpr Symbol<ZVECELF*(ZVECDbgList*, ZVECELF*, uint16_t, uint16_t)> kDbgAddForCU{
    2, "zvecDbgAddForCU",
    "struct ZVECELF *zvecDbgAddForCU(struct ZVECDbgList *, struct ZVECELF *, uint16_t, uint16_t)"};
constexpr Symbol<void(ZVECDbgList*, ZVECDbgID, const char*, uint32_t)> kDbgSetSectionAddr{
    3, "zvecDbgSetSectionAddr",
    "void zvecDbgSetSectionAddr(struct ZVECDbgList *, struct ZVECDbgID, const char *, uint32_t)"};

constinit OptionalLibrary gElfReader("lib_not_support_zvec_elf.so");
constexpr Symbol<ZVECELF*(ZVECELFBin)> kElfLoad{0, "zvecELFLoad", "struct ZVECELF *zvecELFLoad(struct ZVECELFBin)"};
constexpr Symbol<void(ZVECELF*)> kElfFree{1, "zvecELFFree", "void zvecELFFree(struct ZVECELF *)"};

// The kind of ZVECDbgID that names a compilation unit.
constexpr rt_ushort kCompilationUnit = 1;

}  // namespace

ZVECDbgList* zvecDbgAlloc() { return gDebugInfo.call(kDbgAlloc); }

void zvecDbgFree(ZVECDbgList* list) { gDebugInfo.call(kDbgFree, list); }

rt_int zvAddKernelInfoToDbgList(const rt_uchar* elf, rt_size elfSize, ZVECDbgList* list, rt_ushort graphId,
                                rt_uint kernelId, rt_uint textAddress, rt_uint rodataAddress) {
  constexpr auto kSignature =
      "rt_int zvAddKernelInfoToDbgList(const rt_uchar *, rt_size, void *, rt_ushort, rt_uint, rt_uint32, rt_uint32)";
  const ZVECDbgID id{kCompilationUnit, graphId, static_cast<rt_ushort>(kernelId), 0};
  ZVECELF* const parsed = gElfReader.call(kElfLoad, {elf, elfSize});
  const bool added = gDebugInfo.call(kDbgAddForCU, list, parsed, id.graphId, id.kernelId) != nullptr;
  if (added) {
    gDebugInfo.call(kDbgSetSectionAddr, list, id, ".text", textAddress);
    gDebugInfo.call(kDbgSetSectionAddr, list, id, ".rodata", rodataAddress);
  }
  gElfReader.call(kElfFree, parsed);
  return added ? CL_SUCCESS : refuse(CL_INVALID_VALUE, "%s: zvAddKernelInfoToDbgList failed \n", kSignature);
}

void zvUnloadDbg(bool keep) {
  if (!keep) gDebugInfo.unload();
}

void zvUnloadELF(bool keep) {
  if (!keep) gElfReader.unload();
}
