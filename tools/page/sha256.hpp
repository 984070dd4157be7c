// SHA-256 (FIPS 180-4), for the page's Content-Security-Policy, which
// allows its inline script and style by their hashes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tools {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

}  // namespace tools
