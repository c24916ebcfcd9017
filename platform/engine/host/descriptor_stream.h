// How the copy engines' records become bytes in a command buffer, and what they are given when those bytes are run.
//
// A serialised descriptor holds no address. It names each range of memory by its index in the subcommand's operand
// table, which is the only part that depends on where things lie. Both may have come from a batch binary, so whoever
// runs a descriptor trusts none of its fields and stays inside the bytes that its operands give.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "zvec_common/byte_reader.h"
#include "zvec_common/checked.h"
#include "zvec_sys/memory.h"

namespace zvec_host {

// Work that cannot be carried out. The message is the cause alone: whoever catches it adds the subcommand and the step.
class Violation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using OperandIndex = uint32_t;

}  // namespace zvec_host

namespace zvec_sys::engine30 {

// Receives one descriptor from its record's fillDesc.
class DescSink {
 public:
  // Enters the `extent` bytes at `offset` in `memory` in the operand table. Throws a Violation that names `role` when
  // the memory is null or the range does not lie in it.
  virtual zvec_host::OperandIndex addOperand(const ZvecMem& memory, zvec_common::Checked offset,
                                             zvec_common::Checked extent, const char* role) = 0;

  // The bytes end up in batch binaries, so T has no padding.
  template <typename T>
  void write(const T& value) {
    static_assert(std::has_unique_object_representations_v<T>);
    writeBytes({reinterpret_cast<const uint8_t*>(&value), sizeof value});
  }

  virtual void writeBytes(zvec_common::ByteSpan bytes) = 0;

 protected:
  ~DescSink() = default;
};

}  // namespace zvec_sys::engine30

namespace zvec_host {

// The device as a running descriptor sees it. Each operation throws a Violation when it fails.
class DescriptorPort {
 public:
  // Exactly the bytes of an operand. They stay valid until the run ends, and may overlap those of another.
  virtual std::span<uint8_t> operand(OperandIndex index) = 0;

  virtual void waitSemaphore(uint32_t id) = 0;
  virtual void wakeSemaphore(uint32_t id) = 0;

 protected:
  ~DescriptorPort() = default;
};

// Reads one descriptor, as a record's fillDesc wrote it, and carries it out. Throws Violation or MalformedBytes, in
// which case it has written nothing.
void runDescriptor(zvec_common::ByteReader& stream, DescriptorPort& port);

}  // namespace zvec_host
