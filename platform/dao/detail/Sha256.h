// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256: how a workgroup file keeps its passwords
// (a salted, stretched hash; never the password itself).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dao::detail {

using Digest = std::array<uint8_t, 32>;

// The block function, which takes one 64-byte block into the hash's state, has two forms: portable
// code, and the SHA instructions of the x86-64 processors that have them. The functions without a
// form use the instructions where this processor has them, and the portable code otherwise; those
// with a form let the tests take each form through the same cases.
enum class BlockForm { Portable, ShaInstructions };

// Whether this processor runs the form.
bool hasBlockForm(BlockForm form);

Digest sha256(std::span<const uint8_t> data);
Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message);
std::vector<uint8_t> pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                  uint32_t iterations, std::size_t length);

// The same through the given form; std::invalid_argument where this processor lacks it.
Digest sha256(std::span<const uint8_t> data, BlockForm form);
Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message, BlockForm form);
std::vector<uint8_t> pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                  uint32_t iterations, std::size_t length, BlockForm form);

} // namespace dao::detail
