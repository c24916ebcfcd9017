// The files of the debug output. They live in memory and their paths are not used: the text reaches the outside only
// through the `out` pointer given at opening, and is discarded without one. One thread at a time uses a file.
//
// At closing, `*out` receives the text and a terminating zero in a block of the C heap, which the caller frees. In
// append mode the text is added to the block that `*out` already points to, and in truncate mode it replaces that
// block; in any other mode an earlier block is left to the caller. Without memory, `*out` becomes null.
#pragma once

#include <cstdarg>
#include <memory>
#include <sstream>
#include <string>

#include "core/error.h"

using _rtOpenmode = std::ios_base::openmode;

struct _rtFOpen_Args {
  const char* path;
  const char* mode;  // as for fopen
  char** out = nullptr;
};

struct rtFILE {
  std::string text;
  char** out;
  _rtOpenmode mode;
};

// Null when the mode is null. An unknown mode is logged and treated as "w".
std::unique_ptr<rtFILE> rtFOpenInit(_rtFOpen_Args args);

// These return 0, or -1 when text was lost. Nothing is formatted for a file without an out pointer.
[[gnu::format(printf, 2, 0)]] int rtVFPrintf(rtFILE& file, const char* format, va_list arguments);
[[gnu::format(printf, 2, 3)]] int rtFPrintf(rtFILE& file, const char* format, ...);
int rtFClose(std::unique_ptr<rtFILE> file);

// The same with the result codes of the dumps.
ZV_ERR_CODE zvFileOpen(std::unique_ptr<rtFILE>& file, const char* path, const char* mode, char** out = nullptr);
[[gnu::format(printf, 2, 3)]] ZV_ERR_CODE zvFilePrintf(rtFILE& file, const char* format, ...);

// Creates a real folder, unless it exists.
ZV_ERR_CODE zvFolderCreate(const char* path);

// A file as an output stream. It may be opened and closed many times.
class RtOfstream {
 public:
  void open(const char* path, _rtOpenmode mode, char** out = nullptr);
  void close();

  template <typename T>
  RtOfstream& operator<<(const T& item) {
    if (mOut != nullptr) mText << item;
    return *this;
  }

 private:
  std::ostringstream mText;
  char** mOut = nullptr;
  _rtOpenmode mMode = std::ios_base::out;
};

// A file as an input stream, whose content is the text that `*in` points to at opening.
class RtIfstream {
 public:
  void open(const char* path, _rtOpenmode mode, const char** in = nullptr);

  // Null without an `in` pointer. Streaming it into an RtOfstream copies the file.
  std::streambuf* rdbuf() const { return mHasSource ? mText.rdbuf() : nullptr; }

 private:
  std::istringstream mText;
  bool mHasSource = false;
};
