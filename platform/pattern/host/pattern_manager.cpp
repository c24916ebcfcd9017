/*
 * Makes a batch binary usable through the PatternTemplate interface. createPatternTemplate parses
 * the binary into a HostTemplate, which answers questions about it from the Pattern and creates
 * PatternInstances that share that Pattern. Arguments go to an instance through setArg and reach
 * its buffers with updateArg, so a caller needs both, in that order.
 */
#include "zvec_pattern/pattern_manager.h"

#include "engine/host/hook_points.h"
#include "pattern/host/pattern_instance.h"
#include "zvec_common/text.h"
#include "zvec_host/log.h"

namespace zvec_pattern::pattern_manager {
namespace {

// Instances keep a reference to mPattern, so the template must outlive them. The pattern in turn
// points into the binary, and the session is held by reference, so both must outlive the template.
class HostTemplate final : public PatternTemplate {
 public:
  HostTemplate(zvec_host::Pattern pattern, Session& session, std::string name)
      : mPattern(std::move(pattern)), mSession(session), mName(std::move(name)) {}

  std::vector<PatternInfo> getPatternInfoList() const override {
    // A local key of 0 stands for no pattern info, so the list is empty instead of holding a blank
    // entry.
    if (mPattern.hseKeys.hseLocalKey == 0) return {};
    return {mPattern.hseKeys};
  }
  std::vector<ArgumentInfo> getArgInfo() const override { return mPattern.arguments; }
  dravix_device_type getDeviceType() const override { return mPattern.deviceType; }
  std::map<dravix_subcmd_param_type, uint64_t> getSubCmdParameter() const override { return mPattern.subCmdParams; }

  std::shared_ptr<PatternInstance> createInstance() const override {
    return PatternInstance::create(mPattern, mSession, mName);
  }
  // Instances are not recycled: the next one starts from the binary's own contents.
  void releaseInstance(std::shared_ptr<PatternInstance>) const override {}

  void setArg(PatternInstance& instance, uint32_t id, const void* data, size_t size) const override {
    // The instance copies the bytes, so `data` may go away after the call. An unknown id or a
    // wrong size is dropped without an error.
    instance.store(id, {static_cast<const uint8_t*>(data), size});
  }
  // Applying the same arguments again changes no byte, so a test can only tell that it happened from the record.
  void updateArg(PatternInstance& instance) const override {
    zvec_host::recordCall("updateArg");
    instance.apply();
  }

  std::vector<ZvecMem> getBuffer(const PatternInstance& instance, BufferType type) const override {
    // Every type other than kCode gets the data buffers.
    return type == BufferType::kCode ? instance.codeBuffers() : instance.dataBuffers();
  }
  std::vector<ZvecMem> getMpuBuffer(const PatternInstance& instance, const std::string&, size_t count) const override {
    // `count` only decides whether there is a buffer at all; its size was fixed when the instance
    // was allocated.
    if (count == 0) return {};
    return {instance.mpuBuffer()};
  }

 private:
  const zvec_host::Pattern mPattern;
  Session& mSession;
  const std::string mName;
};

}  // namespace

std::shared_ptr<PatternTemplate> PatternManager::createPatternTemplate(const void* data, size_t size,
                                                                       const std::string& name) const {
  try {
    // `data` is not copied: the pattern, even after the move, refers to these bytes.
    zvec_host::Pattern pattern = zvec_host::readPattern({static_cast<const uint8_t*>(data), size});
    return std::make_shared<HostTemplate>(std::move(pattern), *mSession, name);
  } catch (const zvec_common::MalformedBytes& flaw) {
    zvec_host::logError(zvec_common::concat("Cannot read the batch binary \"", name, "\": ", flaw.what()));
    return nullptr;
  }
}

}  // namespace zvec_pattern::pattern_manager
