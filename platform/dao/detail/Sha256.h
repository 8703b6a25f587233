// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256: how a workgroup file keeps its passwords
// (a salted, stretched hash; never the password itself).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dao::detail {

using Digest = std::array<uint8_t, 32>;

Digest sha256(std::span<const uint8_t> data);
Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message);
std::vector<uint8_t> pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                  uint32_t iterations, std::size_t length);

} // namespace dao::detail
