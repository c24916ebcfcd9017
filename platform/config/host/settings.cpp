#include "zvec_host/settings.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "config/host/log_sink.h"
#include "zvec_common/never_destroyed.h"
#include "zvec_common/text.h"

namespace zvec_host {
namespace {

constexpr std::string_view kHostSystemName = "host";

// The numbered keys fill the first slots of the table, and the host's own settings follow.
constexpr size_t kKeyCount = 128;
constexpr size_t kPoisonSlot = kKeyCount;
constexpr size_t kTimeoutSlot = kKeyCount + 1;
constexpr size_t kSlotCount = kKeyCount + 2;

constexpr uint32_t kDefaultTimeoutMs = 5000;
constexpr std::pair<ConfigKey, uint32_t> kDefaults[] = {
    {ConfigKey::kLogBits, kLogErrors},   {ConfigKey::kConstPoolGrowthKiB, 64},
    {ConfigKey::kArgTableGrowthKiB, 64}, {ConfigKey::kPreload, 1},
    {ConfigKey::kPreloadL1, 1},          {ConfigKey::kUseItcm, 1},
    {ConfigKey::kMergeCopies, 1},        {ConfigKey::kMoveCopiesBehind, 1},
    {ConfigKey::kShareCode, 1},          {ConfigKey::kGlobalMemorySize, 1u << 30},
    {ConfigKey::kEdmaUnits, 2},          {ConfigKey::kZvecUnits, 2},
    {ConfigKey::kKernelInstances, 1},
};

std::string nameOf(ConfigKey key) { return std::to_string(static_cast<uint32_t>(key)); }

// Decimal, or hexadecimal after "0x".
std::optional<uint32_t> parseNumber(std::string_view text) {
  const bool hexadecimal = text.starts_with("0x") || text.starts_with("0X");
  if (hexadecimal) text.remove_prefix(2);
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number, hexadecimal ? 16 : 10);
  if (error != std::errc() || end != text.end()) return std::nullopt;
  return number;
}

bool namesText(std::string_view name) {
  return name == nameOf(ConfigKey::kDumpFolder) || name == nameOf(ConfigKey::kSystemName) ||
         name.find('.') != std::string_view::npos;
}

std::optional<size_t> slotOf(std::string_view name) {
  if (name == "poison") return kPoisonSlot;
  if (name == "timeout_ms") return kTimeoutSlot;
  const auto key = parseNumber(name);
  if (!key || *key >= kKeyCount) return std::nullopt;
  return *key;
}

class Settings {
 public:
  Settings() {
    for (const auto& [key, value] : kDefaults) mNumbers[static_cast<size_t>(key)] = value;
    mNumbers[kTimeoutSlot] = kDefaultTimeoutMs;
    mTexts[nameOf(ConfigKey::kDumpFolder)] = ".";
    mTexts[nameOf(ConfigKey::kSystemName)] = kHostSystemName;
    if (const char* list = std::getenv("ZVEC_CONFIG")) applyList(list);
  }

  uint32_t number(size_t slot) const { return mNumbers[slot].load(std::memory_order_relaxed); }

  std::string text(std::string_view name) const {
    std::scoped_lock lock(mMutex);
    const auto found = mTexts.find(name);
    return found == mTexts.end() ? std::string() : found->second;
  }

  // Sets a value and returns the one it replaced, or nothing for a malformed name or value.
  std::optional<std::string> exchange(std::string_view name, std::string_view value) {
    if (namesText(name)) {
      std::scoped_lock lock(mMutex);
      return std::exchange(mTexts[std::string(name)], value);
    }
    const auto slot = slotOf(name);
    const auto number = parseNumber(value);
    if (!slot || !number) return std::nullopt;
    return std::to_string(mNumbers[*slot].exchange(*number));
  }

 private:
  void applyList(std::string_view list) {
    while (!list.empty()) {
      const std::string_view entry = list.substr(0, list.find(','));
      list.remove_prefix(std::min(entry.size() + 1, list.size()));
      if (!entry.empty()) applyEntry(entry);
    }
  }

  void applyEntry(std::string_view entry) {
    const size_t equals = entry.find('=');
    if (equals != std::string_view::npos && exchange(entry.substr(0, equals), entry.substr(equals + 1))) return;
    writeLogLine(kHostLogTag, kHostErrorPrefix, zvec_common::concat("ZVEC_CONFIG: ignoring \"", entry, '"'));
  }

  std::array<std::atomic<uint32_t>, kSlotCount> mNumbers{};
  mutable std::mutex mMutex;
  std::map<std::string, std::string, std::less<>> mTexts;  // guarded by mMutex
};

Settings& settings() {
  static zvec_common::NeverDestroyed<Settings> instance;
  return *instance;
}

}  // namespace

bool poisonsUnwrittenMemory() { return settings().number(kPoisonSlot) != 0; }

std::chrono::milliseconds semaphoreTimeout() { return std::chrono::milliseconds(settings().number(kTimeoutSlot)); }

std::string systemProperty(std::string_view name) { return settings().text(name); }

ScopedSetting::ScopedSetting(ConfigKey key, uint32_t value) : ScopedSetting(nameOf(key), std::to_string(value)) {}

ScopedSetting::ScopedSetting(std::string name, std::string_view value) : mName(std::move(name)) {
  const auto previous = settings().exchange(mName, value);
  if (!previous) throw std::invalid_argument(zvec_common::concat("malformed setting ", mName, '=', value));
  mPrevious = *previous;
}

ScopedSetting::~ScopedSetting() { settings().exchange(mName, mPrevious); }

}  // namespace zvec_host

uint32_t cfgReadKeyU32(ConfigKey key) { return zvec_host::settings().number(static_cast<size_t>(key)); }

std::string cfgReadKeyStr(ConfigKey key) { return zvec_host::settings().text(zvec_host::nameOf(key)); }

bool zvec_util::v2::zvec_version_checker_31::isLibSupported() {
  return cfgReadKeyStr(ConfigKey::kSystemName) == zvec_host::kHostSystemName;
}
