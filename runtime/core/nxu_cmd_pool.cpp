#include "core/nxu_cmd_pool.h"

#include "core/logging.h"

rtNxuCmdPool::Loan rtNxuCmdPool::initNxuCmd(const rtBatchGroup* group) {
  std::unique_lock lock(mMutex);
  if (const auto kept = mCommands.find(group); kept != mCommands.end()) {
    mIdle.remove(group);
    return {*kept->second, true};
  }
  if (mCommands.size() >= kMaxCommands) makeRoom(lock);
  DeviceCmd& cmd = *mCommands.emplace(group, std::make_unique<DeviceCmd>(mSession)).first->second;
  RT_INFO("[NxuCmd][initNxuCmd] BG %p: initCmd %p\n", group, &cmd);
  return {cmd, false};
}

void rtNxuCmdPool::makeRoom(std::unique_lock<std::mutex>& lock) {
  RT_WARNING("Reach limit amount of nxu command per session, waiting for available nxu command released...");
  mHandedBack.wait(lock, [this] { return mCommands.size() < kMaxCommands || !mIdle.empty(); });
  if (mCommands.size() < kMaxCommands) return;
  const rtBatchGroup* oldest = mIdle.front();
  RT_WARNING(
      "Destroy nxu cmd: %p of batch group %p due to limitation of cmd per session which might cause some performance "
      "drop\n",
      mCommands.at(oldest).get(), oldest);
  destroyNxuCmdWithoutLock(oldest);
}

void rtNxuCmdPool::pushReuseNxuCmd(const rtBatchGroup* group) {
  std::scoped_lock lock(mMutex);
  mIdle.push_back(group);
  mHandedBack.notifyOne();
}

void rtNxuCmdPool::destroyNxuCmd(const rtBatchGroup* group) noexcept {
  std::scoped_lock lock(mMutex);
  destroyNxuCmdWithoutLock(group);
}

void rtNxuCmdPool::destroyNxuCmdWithoutLock(const rtBatchGroup* group) noexcept {
  const auto entry = mCommands.extract(group);
  if (entry.empty()) return;
  RT_INFO("[NxuCmd][destroyNxuCmd] BG %p: destroyCmd %p\n", group, entry.mapped().get());
  mIdle.remove(group);
  mHandedBack.notifyOne();
}

bool rtNxuCmdPool::runNxuCmdAsync(DeviceCmd& cmd) {
  constexpr auto kSignature = "rt_bool rtContext::runNxuCmdAsync(DeviceCmd *)";
  const bool started = cmd.runAsync();
  if (!started) RT_ERROR("%s: Failed to runCmdAsync\n", kSignature);
  return started;
}

bool rtNxuCmdPool::waitNxuCmd(DeviceCmd& cmd) {
  constexpr auto kSignature = "rt_bool rtContext::waitNxuCmd(DeviceCmd *)";
  const bool succeeded = cmd.wait();
  if (!succeeded) RT_ERROR("%s: Failed to waitCmd\n", kSignature);
  return succeeded;
}
