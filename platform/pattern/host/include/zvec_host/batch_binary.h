#pragma once

#include <cstdint>
#include <span>

namespace zvec_host {

// Makes the length and the checksum of a batch binary right again after it was changed, so that a test or a fuzzer
// reaches the checks behind them. Bytes too few for a header are left alone.
void resealBatchBinary(std::span<uint8_t> binary);

}  // namespace zvec_host
