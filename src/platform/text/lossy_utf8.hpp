#pragma once
// Text from bytes that may not be UTF-8 (file names, paths).
#include <string>
#include <string_view>

namespace install {

// Invalid sequences become U+FFFD, one per maximal invalid prefix.
std::string lossy_utf8(std::string_view bytes);

}  // namespace install
