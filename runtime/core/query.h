// The answer to a clGet...Info call.
#pragma once

#include <iterator>
#include <string_view>
#include <type_traits>

#include "core/types.h"

// The caller's three reply parameters. Each with...() delivers the answer and returns the result of the query: a value
// buffer that is too small gives CL_INVALID_VALUE and nothing is written; a null one receives only the size.
struct QueryReply {
  rt_size size;
  void* value;
  rt_size* sizeRet;

  // The type is the type of the answer; name it wherever the argument does not.
  template <typename T>
  cl_int with(const T& answer) const {
    static_assert(std::is_scalar_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, const char*>);
    return withBytes(&answer, sizeof answer);
  }

  template <typename Contiguous>
  cl_int withArray(const Contiguous& items) const {
    return withBytes(std::data(items), std::size(items) * sizeof(*std::data(items)));
  }

  // With a terminating zero.
  cl_int withText(std::string_view text) const;

  cl_int withBytes(const void* bytes, rt_size count) const;
};

// Logs that the function does not know `param`, and returns CL_INVALID_VALUE.
cl_int refuseQuery(const char* signature, cl_uint param);
