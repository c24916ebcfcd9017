// A copy or fill that was recorded in a batch.
//
// Each class of operation has two layers. Its front end knows one public descriptor: it checks it and converts it to
// the universal form. Its back end knows one engine: it adds that engine's rules and builds its record. An RtDMADevice
// drives the steps. An operation has no lock; its batch never uses it from two threads at once.
#pragma once

#include <memory>

#include "core/logging.h"
#include "ops/desc_dump.h"
#include "ops/universal_desc.h"

class rtBatch;

class RtOpBase {
 public:
  RtOpBase(const RtOpBase&) = delete;
  RtOpBase& operator=(const RtOpBase&) = delete;
  virtual ~RtOpBase() = default;

  // Whether one of the buffers is in L1 memory; known after RtDMADevice::setupEngineDesc.
  bool touchesL1() const { return mTouchesL1; }

  rtCopyDescUniversal& desc() { return mDesc; }
  const rtCopyDescUniversal& desc() const { return mDesc; }

 protected:
  RtOpBase() = default;

  // The two steps of recording, in this order. Only they may read the caller's descriptor.
  virtual cl_int isValid() = 0;
  virtual cl_int fillRtDesc() = 0;

  // Builds the engine's record for the resolved views, as the descriptor's mainDesc. The CPU has none.
  virtual void setEngineInfo() {}
  // Does the work of a CPU operation.
  virtual void execute() const {}

 private:
  friend class RtDMADevice;

  // Resolves the views to device memory.
  void getBufferPA(const rtBatch* batch);

  rtCopyDescUniversal mDesc;
  bool mTouchesL1 = false;
};

// A value of cmd_desc_type, with the words that report a descriptor of another.
struct rtDescKind {
  cl_uint value;
  const char* name;
  const char* owner = "";
};
#define RT_DESC_KIND(constant, ...) (rtDescKind{constant, #constant, __VA_ARGS__})

// The base of the front end for the public descriptor D.
template <typename D>
class RtDMAOp : public RtOpBase {
 public:
  using UserDesc = D;

  explicit RtDMAOp(const D& userDesc) : mUserDesc(userDesc) {}

 protected:
  // Until its cmd_desc_type has been checked, this may be a descriptor of another type, and a shorter one.
  const D& userDesc() const { return mUserDesc; }

  // The first step of every isValid.
  cl_int checkKind(const char* signature, rtDescKind kind) const {
    if (mUserDesc.cmd_desc_type == kind.value) return CL_SUCCESS;
    return refuse(CL_INVALID_VALUE, "%s: %scmd_desc_type != %s \n", signature, kind.owner, kind.name);
  }

  cl_int checkKindAndDump(const char* signature, rtDescKind kind) const {
    if (const cl_int err = checkKind(signature, kind)) return err;
    dumpUserDesc();
    return CL_SUCCESS;
  }

  // Every command is recorded through here, so the log switch is asked once and not for each line.
  void dumpUserDesc() const {
    if (rt_logger::isOn(LogType::kInfo)) [[unlikely]]
      rtDumpDesc(mUserDesc);
  }

 private:
  const D& mUserDesc;
};
