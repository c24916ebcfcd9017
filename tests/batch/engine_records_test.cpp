// What a finalised batch tells a device of its steps. The host engine runs the steps of a subcommand one
// after another and reads none of this, so the records themselves are read.
#include <map>

#include "batch/batch.h"
#include "support/batches.h"
#include "support/kernels.h"
#include "support/semaphores.h"

namespace zvec_test {
namespace {

using zvec_sys::Zvec_CmdInfo;
using zvec_sys::Zvec_CopyInfo;
using zvec_sys::Zvec_KernelInfo;

class EngineRecordsTest : public BatchTest {
 protected:
  // The record of each command's step, by the command's name. Merged copies share the record of their step.
  std::map<std::string, const Zvec_CmdInfo*> recordsByName() {
    std::map<rt_uint, const Zvec_CmdInfo*> byStep;
    // A launch that waits for a semaphore is preceded by a record of that wait, under the launch's step id.
    for (const auto& record : rtBatchBase::get<rtBatch>(mBatch.get())->engineRecords().cmd_infos) {
      byStep[record->instanceId] = record.get();
    }
    std::map<std::string, const Zvec_CmdInfo*> records;
    for (std::string name : queryNames(mBatch, CL_BATCH_COMMAND_NAMES_QBX)) {
      // A copy's is ":<name>:<kernel id>:<step id>", a launch's "<kernel>:<name>:<kernel id>:<step id>".
      const rt_uint step = std::stoul(name.substr(name.rfind(':') + 1));
      name.erase(name.rfind(':', name.rfind(':') - 1));
      records.emplace(name.substr(name.starts_with(':') ? 1 : 0), byStep.at(step));
    }
    return records;
  }
};

// Each copy says whether it waits for the steps before it, and whether the steps after it may start before it ends but
// for the one it names. A copy that ends before a launch takes over the launch's preloads, and the launch then waits.
// A step whose command waits for a semaphore always waits.
TEST_F(EngineRecordsTest, TellADeviceWhichStepsMayOverlap) {
  struct Step {
    bool waits;
    const char* endsBefore;  // the command whose step it must end before, when the next steps need not wait
  };
  const std::map<std::string, Step> inOrder{{"first", {true, nullptr}},
                                            {"second", {true, nullptr}},
                                            {"idle:launch", {false, nullptr}},
                                            {"after", {true, nullptr}},
                                            {"free", {true, nullptr}}};
  const std::map<std::string, Step> outOfOrder{{"first", {false, "idle:launch"}},
                                               {"second", {false, "idle:launch"}},
                                               {"idle:launch", {true, nullptr}},
                                               {"after", {true, nullptr}},
                                               {"free", {false, nullptr}}};
  const auto waiting = [](std::map<std::string, Step> steps, const std::string& name) {
    steps.at(name).waits = true;
    return steps;
  };
  const struct {
    cl_batch_flags_qbx flags;
    const char* waitsOnSemaphore;  // a command linked to wait for a semaphore, if any
    std::map<std::string, Step> steps;
  } kCases[] = {
      {0, nullptr, inOrder},
      {CL_BATCH_OUT_OF_ORDER_EXEC_QBX, nullptr, outOfOrder},
      {0, "launch", waiting(inOrder, "idle:launch")},
      {CL_BATCH_OUT_OF_ORDER_EXEC_QBX, "free", waiting(outOfOrder, "free")},
  };
  const Buffer src = bufferWith(Bytes(16, 3)), dst = buffer(16);
  const Kernel idle = makeKernel(mContext, {.name = "idle"}, [](KernelCall&, const Offsets&) {});
  for (const auto& [flags, waitsOnSemaphore, steps] : kCases) {
    mBatch = makeBatch(mContext, flags);
    std::map<std::string, BatchEvent> events;
    events["first"] = recordCopy(mBatch, src, dst, 8, {.name = "first"});
    events["second"] = recordFill(mBatch, dst, 0, 8, {.name = "second", .dstOffset = 8});
    events["launch"] = recordLaunch(mBatch, idle, 1, {.after = {events["first"], events["second"]}, .name = "launch"});
    events["after"] = recordCopy(mBatch, src, buffer(16), 8, {.after = {events["launch"]}, .name = "after"});
    events["free"] = recordCopy(mBatch, src, buffer(16), 8, {.name = "free"});
    if (waitsOnSemaphore) {
      ASSERT_CL(linkWaitId(mBatch, events.at(waitsOnSemaphore), 3));
    }
    ASSERT_CL(finalize());

    const std::map<std::string, const Zvec_CmdInfo*> records = recordsByName();
    ASSERT_EQ(records.size(), steps.size()) << flags;
    const Zvec_CmdInfo* carrier = nullptr;
    for (const auto& [name, step] : steps) {
      const Zvec_CmdInfo& record = *records.at(name);
      EXPECT_EQ(record.waitFlag, step.waits) << flags << " " << name;
      if (record.infoType != Zvec_CmdInfo::InfoType::kCopy) continue;
      EXPECT_EQ(record.faf, step.endsBefore != nullptr) << flags << " " << name;
      const std::vector<uint32_t> endsBefore =
          step.endsBefore ? std::vector{records.at(step.endsBefore)->instanceId} : std::vector<uint32_t>{};
      EXPECT_EQ(record.finishBefore, endsBefore) << flags << " " << name;
      if (static_cast<const Zvec_CopyInfo&>(record).pldGlsuNext) carrier = &record;
    }
    // The launch's preloads: in its own step, or in that of the copies before it.
    const Zvec_CmdInfo& launchRecord = *records.at("idle:launch");
    EXPECT_EQ(static_cast<const Zvec_KernelInfo&>(launchRecord).kernelName, "idle:launch") << flags;
    const bool carried = flags & CL_BATCH_OUT_OF_ORDER_EXEC_QBX;
    ASSERT_EQ(carrier, carried ? records.at("first") : nullptr) << flags;
    EXPECT_EQ(launchRecord.pldGlsu == nullptr, carried) << flags;
    const auto& preloads = carried ? static_cast<const Zvec_CopyInfo&>(*carrier).pldGlsuNext : launchRecord.pldGlsu;
    ASSERT_NE(preloads, nullptr) << flags;
    EXPECT_GT(preloads->getDescNum(), 0u) << flags;
  }
}

}  // namespace
}  // namespace zvec_test
