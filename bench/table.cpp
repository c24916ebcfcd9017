// Runs the benchmarks and prints one Markdown table: each figure, its yardstick from the same run, and its limit.
// Going over a limit is marked, but is no failure, since a busy machine is enough to cause it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kMegabyte = 1e6;

struct Yardstick {
  const char* label;
  const char* benchmark;
};

constexpr Yardstick kHandOff{"H", "handOff"};
constexpr Yardstick kMemcpy{"memcpy", "bareCopy/large"};
constexpr Yardstick kMemset{"memset", "bareFill"};

struct TimeRow {
  const char* work;
  const char* benchmark;
  Yardstick yardstick;
  double limit;  // of the ratio
};

constexpr TimeRow kTimeRows[] = {
    {"blocking write of 4 bytes", "blockingWrite", kHandOff, 1.5},
    {"plain copy of 64 bytes", "plainCopy", kHandOff, 2.5},
    {"plain launch with three arguments", "plainLaunch", kHandOff, 3},
    {"rerun a group of 1,000 copies", "rerunGroup/copies", kHandOff, 10},
    {"change a buffer, enqueue that batch", "changeArgumentAndEnqueue", kHandOff, 25},
    {"rerun a group of 1,000 launches", "rerunGroup/launches", kHandOff, 50},
    {"record 1,000: chain", "record/chain/1000", kHandOff, 400},
    {"record 1,000: layers", "record/layers/1000", kHandOff, 400},
    {"record 1,000: loads, then launches", "record/loads/1000", kHandOff, 400},
    {"record 10,000: chain", "record/chain/10000", {"the 1,000", "record/chain/1000"}, 20},
    {"record 10,000: layers", "record/layers/10000", {"the 1,000", "record/layers/1000"}, 20},
    {"record 10,000: loads, then launches", "record/loads/10000", {"the 1,000", "record/loads/1000"}, 20},
    {"read 64 MiB", "transfer/read", kMemcpy, 1.15},
    {"write 64 MiB", "transfer/write", kMemcpy, 1.15},
    {"EDMA copy of 64 MiB", "largeCopy", kMemcpy, 1.15},
    {"fill 64 MiB, 4-byte pattern (EDMA)", "fill/edma", kMemset, 2},
    {"fill 64 MiB, 1-byte pattern (CPU)", "fill/cpu", kMemset, 2},
    {"first write to a new 64 MiB", "firstWrite", kMemcpy, 5},
    {"quarter turn, 1920 x 1080 x 8 bits", "quarterTurn", {"memcpy", "bareCopy/plane"}, 15},
    {"NV12 to RGBA, 1920 x 1080", "nv12ToRgba", {"memcpy", "bareCopy/rgba"}, 30},
};

struct MemoryRow {
  const char* work;
  const char* benchmark;
  double limit;  // in megabytes
};

constexpr MemoryRow kMemoryRows[] = {
    {"memory of a batch of 10,000", "batchMemory", 60},
    {"growth over 100,000 plain enqueues", "enqueueGrowth", 1},
};

template <typename... Args>
std::string formatted(const char* format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string threeDigits(double value) { return formatted("%.*f", value < 10 ? 2 : value < 100 ? 1 : 0, value); }

std::string duration(double seconds) {
  return seconds < 1e-3 ? threeDigits(seconds * 1e6) + " us" : threeDigits(seconds * 1e3) + " ms";
}

void printRow(const std::string& work, const std::string& figure, const std::string& yardstick,
              const std::string& ratio, const std::string& limit, const std::string& verdict) {
  std::printf("| %-35s | %8s | %17s | %6s | %5s | %-6s |\n", work.c_str(), figure.c_str(), yardstick.c_str(),
              ratio.c_str(), limit.c_str(), verdict.c_str());
}

const char* verdict(double value, double limit) { return value <= limit ? "yes" : "NO"; }

// Rows whose benchmarks were filtered out are left out.
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/") + run.run_name.args;
      const auto bytes = run.counters.find("bytes");
      mSamples[name].push_back(bytes != run.counters.end() ? bytes->second.value
                                                           : run.real_accumulated_time / run.iterations);
    }
  }

  void Finalize() override {
    printRow("work", "measured", "yardstick", "ratio", "limit", "within");
    printRow("---", "--:", "--:", "--:", "--:", "---");
    for (const TimeRow& row : kTimeRows) print(row);
    for (const MemoryRow& row : kMemoryRows) print(row);
  }

 private:
  void print(const TimeRow& row) {
    const auto time = median(row.benchmark), yardstick = median(row.yardstick.benchmark);
    if (!time || !yardstick) return;
    const double ratio = *time / *yardstick;
    printRow(row.work, duration(*time), row.yardstick.label + (" " + duration(*yardstick)), threeDigits(ratio),
             formatted("%g", row.limit), verdict(ratio, row.limit));
  }

  void print(const MemoryRow& row) {
    const auto bytes = median(row.benchmark);
    if (!bytes) return;
    const double megabytes = *bytes / kMegabyte;
    printRow(row.work, threeDigits(megabytes) + " MB", "", "", formatted("%g MB", row.limit),
             verdict(megabytes, row.limit));
  }

  std::optional<double> median(const char* benchmark) {
    std::vector<double>& samples = mSamples[benchmark];
    if (samples.empty()) return std::nullopt;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  }

  std::map<std::string, std::vector<double>> mSamples;  // seconds or bytes, one for each repetition
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  TableReporter table;
  benchmark::RunSpecifiedBenchmarks(&table);
}
