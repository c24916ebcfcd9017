#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include "support/random.h"

namespace zvec_test {

// A shared-memory file for a buffer to import.
class SharedFile {
 public:
  explicit SharedFile(const Bytes& contents) : mSize(contents.size()) {
    EXPECT_EQ(pwrite(mFd, contents.data(), mSize, 0), static_cast<ssize_t>(mSize));
  }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile() { close(mFd); }

  // The `host_ptr` of an import.
  int* fd() { return &mFd; }

  Bytes contents() const {
    Bytes bytes(mSize);
    EXPECT_EQ(pread(mFd, bytes.data(), mSize, 0), static_cast<ssize_t>(mSize));
    return bytes;
  }

 private:
  const size_t mSize;
  int mFd = memfd_create("zvec_test", MFD_CLOEXEC);
};

}  // namespace zvec_test
