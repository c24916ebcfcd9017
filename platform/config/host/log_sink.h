#pragma once

#include <string_view>

namespace zvec_host {

inline constexpr std::string_view kHostLogTag = "zvec_host";
inline constexpr std::string_view kHostErrorPrefix = "[HOST_ERROR] ";

// Writes one whole line, whatever the settings say, and adds the line end if the text has none.
void writeLogLine(std::string_view tag, std::string_view prefix, std::string_view text) noexcept;

}  // namespace zvec_host
