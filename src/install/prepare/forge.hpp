#pragma once
// Helpers of the loader step that are worth testing on their own.
#include <cstddef>
#include <string>
#include <string_view>

namespace install {

// The last `n` lines of `output` (lossy UTF-8; "\r\n" ends a line like "\n"; a final line
// feed starts no further line), joined with "\n".
std::string last_lines(std::string_view output, std::size_t n);

}  // namespace install
