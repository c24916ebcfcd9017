#include "core/file_layer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/helpers.h"
#include "core/logging.h"

namespace {

using std::ios_base;

constexpr _rtOpenmode kPlain = ios_base::in | ios_base::out;

constexpr std::pair<std::string_view, _rtOpenmode> kModes[] = {
    {"r", kPlain},
    {"w", kPlain},
    {"r+", kPlain},
    {"a", kPlain | ios_base::app},
    {"a+", kPlain | ios_base::app},
    {"w+", kPlain | ios_base::trunc},
    {"rb", kPlain | ios_base::binary},
    {"wb", kPlain | ios_base::binary},
    {"r+b", kPlain | ios_base::binary},
    {"ab", kPlain | ios_base::binary | ios_base::app},
    {"a+b", kPlain | ios_base::binary | ios_base::app},
    {"w+b", kPlain | ios_base::binary | ios_base::trunc},
};

_rtOpenmode parseMode(std::string_view text) {
  constexpr auto kSignature = "rtFILE *rtOpenBase(const char *, const char *, char **)";
  for (const auto& [name, mode] : kModes) {
    if (name == text) return mode;
  }
  RT_ERROR("%s: Invalid open mode for rtFOpen", kSignature);
  return kPlain;
}

bool takesEarlierBlock(_rtOpenmode mode) { return mode & (ios_base::app | ios_base::trunc); }

// False when there was no memory.
bool deliver(std::string_view text, _rtOpenmode mode, char*& out) {
  const MallocPtr<char> earlier(takesEarlierBlock(mode) ? out : nullptr);
  const std::string_view kept = earlier && (mode & ios_base::app) ? earlier.get() : "";
  out = static_cast<char*>(std::calloc(1, kept.size() + text.size() + 1));
  if (out == nullptr) return false;
  rtMemCpy(out, kept.data(), kept.size());
  rtMemCpy(out, kept.size(), text.data(), text.size());
  return true;
}

}  // namespace

std::unique_ptr<rtFILE> rtFOpenInit(_rtFOpen_Args args) {
  if (args.mode == nullptr) return nullptr;
  return std::make_unique<rtFILE>(rtFILE{.out = args.out, .mode = parseMode(args.mode)});
}

int rtVFPrintf(rtFILE& file, const char* format, va_list arguments) {
  if (file.out == nullptr) return 0;
  const MallocPtr<char> text = createCString(format, arguments);
  if (!text) return -1;
  file.text += text.get();
  return 0;
}

int rtFPrintf(rtFILE& file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = rtVFPrintf(file, format, arguments);
  va_end(arguments);
  return result;
}

int rtFClose(std::unique_ptr<rtFILE> file) {
  constexpr auto kSignature = "rt_int rtFClose(rtFILE *)";
  if (file->out == nullptr || deliver(file->text, file->mode, *file->out)) return 0;
  RT_ERROR(takesEarlierBlock(file->mode) ? "%s: Failed to realloc memory!!\n" : "%s: Failed to alloc memory!!\n",
           kSignature);
  return -1;
}

ZV_ERR_CODE zvFileOpen(std::unique_ptr<rtFILE>& file, const char* path, const char* mode, char** out) {
  file = rtFOpenInit({path, mode, out});
  return file ? ZV_OK : ZV_FILE_OPEN_ERROR;
}

ZV_ERR_CODE zvFilePrintf(rtFILE& file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = rtVFPrintf(file, format, arguments);
  va_end(arguments);
  return result < 0 ? ZV_FILE_PRINTF_ERROR : ZV_OK;
}

ZV_ERR_CODE zvFolderCreate(const char* path) {
  constexpr mode_t kAllowAll = S_IRWXU | S_IRWXG | S_IRWXO;
  return path != nullptr && (mkdir(path, kAllowAll) == 0 || errno == EEXIST) ? ZV_OK : ZV_FILE_OPEN_ERROR;
}

void RtOfstream::open(const char*, _rtOpenmode mode, char** out) {
  mText = std::ostringstream();
  mMode = mode;
  mOut = out;
}

void RtOfstream::close() {
  constexpr auto kSignature = "void RtOfstream::close()";
  if (mOut == nullptr) return;
  if (!deliver(mText.view(), mMode, *mOut)) {
    RT_ERROR(mMode & ios_base::app ? "%s: Error realloc memory!!\n" : "%s: Error alloc memory!!\n", kSignature);
  }
  mText = std::ostringstream();
}

void RtIfstream::open(const char*, _rtOpenmode mode, const char** in) {
  mHasSource = in != nullptr;
  mText = std::istringstream(mHasSource ? *in : "", mode);
}
