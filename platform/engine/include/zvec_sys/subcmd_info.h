#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zvec_sys/memory.h"

// Everything that belongs to one subcommand. The run-time fills in the memories, the engines write into them, and the
// pattern encoder reads it all. One thread at a time.
struct SubCmdInfo {
  struct MemInfo {
    ZvecMem memory;
    uint32_t addrBits;  // the width of the narrowest slot that holds its address
    uint32_t memAttr;   // the alignment that a replacement for it needs
  };

  // Where `size` bytes of a value argument go.
  struct ArgCopyInfo {
    uint64_t sourceOffset;
    ZvecMem table;
    uint32_t tableOffset;
    uint64_t size;
  };

  struct ArgInfo {
    std::string name;
    uint64_t size;
    uint64_t usedSize;  // the bytes at its start that count; a slot that reaches further widens them
    bool isSigned;
    std::vector<ArgCopyInfo> copies;
  };

  // A slot of an argument table that holds `bitCount` bits, from `firstBit` up, of an address in `target`.
  struct AddrInfo {
    ZvecMem target;
    uint64_t targetOffset;
    uint32_t firstBit;
    ZvecMem table;
    uint32_t tableOffset;
    uint32_t slotBit;  // where in the slot they begin
    uint32_t bitCount;
  };

  void addMemInfo(const ZvecMem& memory, uint32_t addrBits, uint32_t memAttr) {
    memInfos.push_back({memory, addrBits, memAttr});
  }

  // Returns the index that addArgCopyInfo takes.
  size_t addArgInfo(const std::string& commandPrefix, const std::string& argName, uint64_t size, uint64_t usedSize,
                    bool isSigned) {
    argInfos.push_back({commandPrefix + argName, size, usedSize, isSigned, {}});
    return argInfos.size() - 1;
  }

  void addArgCopyInfo(size_t argument, uint64_t sourceOffset, const ZvecMem& table, uint32_t tableOffset,
                      uint64_t size) {
    argInfos.at(argument).copies.push_back({sourceOffset, table, tableOffset, size});
  }

  void addAddrInfo(const ZvecMem& target, uint64_t targetOffset, uint32_t firstBit, const ZvecMem& table,
                   uint32_t tableOffset, uint32_t slotBit, uint32_t bitCount) {
    addrInfos.push_back({target, targetOffset, firstBit, table, tableOffset, slotBit, bitCount});
  }

  bool hasGlsuIndexTable = false;
  bool hasEdpaIndexTable = false;
  ZvecMem mpuBuffer;
  ZvecMem edpaIndexTable;
  ZvecMem glsuIndexTable;
  uint64_t subCmdNumber = 0;

  // One for each request of querySubCmdInfo, in its order.
  std::vector<ZvecMem> cmdBuffers;
  std::vector<ZvecMem> dataBuffers;

  std::vector<ZvecMem> inputOutputBuffers;  // the arguments of a batch binary
  std::vector<ZvecMem> embeddedBuffers;     // a binary holds their contents: other buffers, and code
  std::vector<ZvecMem> pooledBuffers;       // argument tables and constant pools
  std::vector<ZvecMem> allocateOnlyBuffers;
  std::vector<ZvecMem> normalTcmBuffers;
  std::vector<ZvecMem> sharedTcmBuffers;

  std::vector<MemInfo> memInfos;
  std::vector<ArgInfo> argInfos;
  std::vector<AddrInfo> addrInfos;

  // Written by fillDesc: the memory behind each address in the command buffers. Valid until the records change.
  std::vector<const zvec_sys::memory::Memory*> referencedMemories;
};
