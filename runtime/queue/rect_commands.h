// Reading and writing a box of bytes: rows within slices.
#pragma once

#include <array>

#include "queue/host_commands.h"

// The box as the application describes it. Each array is x in bytes, y in rows, z in slices; a pitch of 0 means dense.
struct rtRectArgs {
  const size_t* bufferOrigin;
  const size_t* hostOrigin;
  const size_t* region;
  size_t bufferRowPitch;
  size_t bufferSlicePitch;
  size_t hostRowPitch;
  size_t hostSlicePitch;
};

class rtBufferRectCmd : public rtBufferCmd {
 protected:
  using Triple = std::array<rt_size, 3>;

  // Where the box lies on one side of the copy.
  struct Layout {
    Triple origin;
    rt_size rowPitch;
    rt_size slicePitch;

    // Fills in the pitches that are 0; false when one is too small.
    bool settlePitches(const Triple& region);
    bool fitsIn(rt_size size, const Triple& region) const;
    rt_size rowOffset(rt_size row, rt_size slice) const;
  };

  struct Box {
    Triple region;
    Layout buffer;
    Layout host;
  };

  static bool hasRegion(const rtRectArgs& rect);
  // The checks that reading and writing end with. `rect` has a region.
  static cl_int makeBox(const Target& target, const rtRectArgs& rect, const void* ptr, Box& box);

  rtBufferRectCmd(const Target& target, cl_command_type type, const char* name, const Box& box)
      : rtBufferCmd(target, type, name), mBox(box) {}

  // Brings the buffer up to date and calls copyRow(address in the buffer, offset on the host, width) for each row.
  template <typename CopyRow>
  void copyRows(CopyRow copyRow) const;

 private:
  const Box mBox;
};

class rtReadBufferRectCmd final : public rtBufferRectCmd {
 public:
  static cl_int enqueue(cl_command_queue queue, cl_mem buffer, const rtRectArgs& rect, void* ptr,
                        const rtEnqueueArgs& args);

  rtReadBufferRectCmd(const Target& target, const Box& box, void* ptr)
      : rtBufferRectCmd(target, CL_COMMAND_READ_BUFFER_RECT, "Read buffer rect", box), mPtr(ptr) {}

 private:
  void execute() override;

  void* const mPtr;
};

class rtWriteBufferRectCmd final : public rtBufferRectCmd {
 public:
  static cl_int enqueue(cl_command_queue queue, cl_mem buffer, const rtRectArgs& rect, const void* ptr,
                        const rtEnqueueArgs& args);

  rtWriteBufferRectCmd(const Target& target, const Box& box, const void* ptr)
      : rtBufferRectCmd(target, CL_COMMAND_WRITE_BUFFER_RECT, "Write buffer rect", box), mPtr(ptr) {}

 private:
  void execute() override;

  const void* const mPtr;
};
