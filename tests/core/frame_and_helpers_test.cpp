#include <functional>

#include "api/api_entry.h"
#include "core/error.h"
#include "core/globals.h"
#include "support/api.h"

namespace zvec_test {
namespace {

TEST(ApiEntry, TurnsEveryKindOfExceptionIntoItsCode) {
  const struct {
    std::function<void()> operation;
    cl_int code;
    const char* lines;
  } kCases[] = {
      {[] { throw rtException(CL_INVALID_SCHEDULER_QBX, "own"); }, CL_INVALID_SCHEDULER_QBX,
       "f\\(\\): own\n.*CL_INVALID_SCHEDULER_QBX\\(-501\\)"},
      {[] { throw PlatformException("module", "below", false); }, CL_INTERNAL_ERROR_QBX,
       "f\\(\\): below\n.*\\(unknown\\)\\(-888\\)"},
      {[] { throw std::bad_alloc(); }, CL_STANDARD_EXCEPTION_QBX, "CL_STANDARD_EXCEPTION_QBX\\(-777\\)"},
      {[] { throw 1; }, CL_STANDARD_EXCEPTION_QBX, "f\\(\\): Caught an unknown exception"},
  };
  constexpr ApiEntry kEntry{"f", " %s\n", "f()"};
  for (const auto& row : kCases) {
    const zvec_host::LogCapture log;
    EXPECT_EQ(kEntry.call(row.operation), row.code);
    EXPECT_THAT(log.text(), testing::ContainsRegex(row.lines));

    cl_int code = CL_SUCCESS;
    EXPECT_EQ(kEntry.create(&code, [&](cl_int&) { return row.operation(), bogus<cl_mem>(); }), nullptr);
    EXPECT_EQ(code, row.code);
  }
}

// Loading the library builds both records; building one again is refused and changes nothing.
TEST(Globals, AreBuiltOnce) {
  rtClGlobal* const clRecord = pCLGbl;
  rtRtGlobal* const rtRecord = pRtGbl;
  ASSERT_NE(clRecord, nullptr);
  ASSERT_NE(rtRecord, nullptr);
  const size_t devices = rtRecord->devices.size();
  const zvec_host::LogCapture log;
  EXPECT_EQ(rtInitClGlobal(), CL_INVALID_VALUE);
  EXPECT_EQ(rtInitRtGlobal(), CL_INVALID_VALUE);
  EXPECT_EQ(pCLGbl, clRecord);
  EXPECT_EQ(pRtGbl, rtRecord);
  EXPECT_EQ(rtRecord->devices.size(), devices);
  EXPECT_TRUE(log.contains("cl_int rtInitClGlobal(): pCLGbl is not NULL!\n"));
  EXPECT_TRUE(log.contains("cl_int rtInitRtGlobal(): pRtGbl is not NULL!\n"));
}

TEST(HandleTable, DetachesOnceAndUnlocked) {
  struct Object : rtObjectBase {
    Object() : rtObjectBase(HDL_LOMRANGE) {}
    void onUserDetach() override {
      detachments += 1 + rtHandle::instance().getRefCount(handleAddress(), {HDL_LOMRANGE});
    }
    size_t detachments = 0;
  };
  rtHandle& table = rtHandle::instance();
  const auto object = std::make_shared<Object>();
  ASSERT_NE(table.allocate(object), kInvalidHandle);
  EXPECT_EQ(table.allocate(object), kInvalidHandle);
  EXPECT_EQ(table.allocate(nullptr), kInvalidHandle);
  EXPECT_FALSE(table.release(object->handleAddress(), {HDL_MEM}));
  EXPECT_TRUE(table.release(object->handleAddress(), {HDL_MEM, HDL_LOMRANGE}));
  EXPECT_EQ(object->detachments, 1u);
}

TEST(RefCollector, ReportsOnlyWhatIsStillAlive) {
  const zvec_host::LogCapture log;
  const auto survivor = std::make_shared<int>();
  {
    rtRefCollector collector;
    collector.watch(survivor, "Survivor");
    collector.watch(std::make_shared<int>(), "Gone");
  }
  EXPECT_TRUE(log.contains("Reference cycle detected!! Pointer type: Survivor"));
  EXPECT_FALSE(log.contains("Gone"));
}

TEST(Helpers, FormatTexts) {
  EXPECT_EQ(formatDuration({2, 100}, {0, 999'600}), "1000.5ms");
  EXPECT_EQ(formatDuration({2000, 0}, {0, 0}), "2e+06ms");
  EXPECT_EQ(getHashString(rtHash{0xab01}), "01AB000000000000");
  EXPECT_EQ(getSubString("a.b.c", '.'), "b.c");
  EXPECT_EQ(getSubString("abc", '.'), "");
  EXPECT_STREQ(rtGetErrorString(-68), "CL_INVALID_DEVICE_PARTITION_COUNT");
  EXPECT_STREQ(rtGetErrorString(CL_INVALID_SEMAPHORE_QBX), "(unknown)");
  EXPECT_STREQ(zvGetErrorString(static_cast<ZV_ERR_CODE>(0x10105)), "ZV_FILE_END");
}

TEST(Helpers, ANullDestinationIsLoggedAndNotWritten) {
  const zvec_host::LogCapture log;
  rtMemCpy(nullptr, 8, "text", 4);
  rtMemSet(nullptr, 0, 4);
  EXPECT_TRUE(log.contains("memcpy return ptr is NULL!"));
  EXPECT_TRUE(log.contains("memset return ptr is NULL!"));
}

}  // namespace
}  // namespace zvec_test
