#include "platform/dao/detail/Sha256.h"

#include <cstring>

namespace dao::detail {

namespace {

constexpr uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// One round: d and h take the new values; the caller names the eight words in turn, so that no
// word moves between rounds.
inline void round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f,
                  uint32_t g, uint32_t& h, uint32_t kw) {
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + kw;
    d += t1;
    h = t1 + (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));
}

void compress(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; i += 8) {
        round(a, b, c, d, e, f, g, h, RoundConstants[i] + w[i]);
        round(h, a, b, c, d, e, f, g, RoundConstants[i + 1] + w[i + 1]);
        round(g, h, a, b, c, d, e, f, RoundConstants[i + 2] + w[i + 2]);
        round(f, g, h, a, b, c, d, e, RoundConstants[i + 3] + w[i + 3]);
        round(e, f, g, h, a, b, c, d, RoundConstants[i + 4] + w[i + 4]);
        round(d, e, f, g, h, a, b, c, RoundConstants[i + 5] + w[i + 5]);
        round(c, d, e, f, g, h, a, b, RoundConstants[i + 6] + w[i + 6]);
        round(b, c, d, e, f, g, h, a, RoundConstants[i + 7] + w[i + 7]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

} // namespace

Digest sha256(std::span<const uint8_t> data) {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::size_t offset = 0;
    for (; offset + 64 <= data.size(); offset += 64)
        compress(state, data.data() + offset);
    uint8_t tail[128] = {};
    const std::size_t rest = data.size() - offset;
    if (rest)
        std::memcpy(tail, data.data() + offset, rest);
    tail[rest] = 0x80;
    const std::size_t blocks = rest + 9 > 64 ? 2 : 1;
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (std::size_t b = 0; b < blocks; ++b)
        compress(state, tail + 64 * b);
    Digest out;
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(state[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(state[i]);
    }
    return out;
}

namespace {

constexpr uint32_t InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void digestOf(const uint32_t state[8], uint8_t out[32]) {
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(state[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(state[i]);
    }
}

// A key's two padded blocks, each taken through the hash once: every message under the key
// starts from these states.
struct HmacKey {
    uint32_t inner[8];
    uint32_t outer[8];

    explicit HmacKey(std::span<const uint8_t> key) {
        uint8_t block[64] = {};
        if (key.size() > 64) {
            const Digest hashed = sha256(key);
            std::memcpy(block, hashed.data(), hashed.size());
        } else if (!key.empty()) {
            std::memcpy(block, key.data(), key.size());
        }
        uint8_t pad[64];
        std::memcpy(inner, InitialState, sizeof inner);
        std::memcpy(outer, InitialState, sizeof outer);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x36;
        compress(inner, pad);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x5c;
        compress(outer, pad);
    }

    // The hash of a padded block and a 32-byte digest, from the state after the block.
    static void finishDigest(const uint32_t from[8], const uint8_t digest[32], uint8_t out[32]) {
        uint8_t block[64] = {};
        std::memcpy(block, digest, 32);
        block[32] = 0x80;
        block[62] = 0x03; // (64 + 32) * 8 bits
        uint32_t state[8];
        std::memcpy(state, from, sizeof state);
        compress(state, block);
        digestOf(state, out);
    }

    // The code of a 32-byte message, as the general form gives it.
    void ofDigest(const uint8_t message[32], uint8_t out[32]) const {
        uint8_t innerHash[32];
        finishDigest(inner, message, innerHash);
        finishDigest(outer, innerHash, out);
    }

    Digest of(std::span<const uint8_t> message) const {
        uint32_t state[8];
        std::memcpy(state, inner, sizeof state);
        std::size_t offset = 0;
        for (; offset + 64 <= message.size(); offset += 64)
            compress(state, message.data() + offset);
        uint8_t tail[128] = {};
        const std::size_t rest = message.size() - offset;
        if (rest)
            std::memcpy(tail, message.data() + offset, rest);
        tail[rest] = 0x80;
        const std::size_t blocks = rest + 9 > 64 ? 2 : 1;
        const uint64_t bits = (static_cast<uint64_t>(message.size()) + 64) * 8;
        for (int i = 0; i < 8; ++i)
            tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
        for (std::size_t b = 0; b < blocks; ++b)
            compress(state, tail + 64 * b);
        uint8_t innerHash[32];
        digestOf(state, innerHash);
        Digest out;
        finishDigest(outer, innerHash, out.data());
        return out;
    }
};

} // namespace

Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message) {
    return HmacKey(key).of(message);
}

std::vector<uint8_t> pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                  uint32_t iterations, std::size_t length) {
    const HmacKey key(password);
    std::vector<uint8_t> out;
    std::vector<uint8_t> message(salt.begin(), salt.end());
    message.resize(salt.size() + 4);
    for (uint32_t block = 1; out.size() < length; ++block) {
        for (int i = 0; i < 4; ++i)
            message[salt.size() + i] = static_cast<uint8_t>(block >> (8 * (3 - i)));
        Digest u = key.of(message);
        Digest t = u;
        for (uint32_t i = 1; i < iterations; ++i) {
            uint8_t next[32];
            key.ofDigest(u.data(), next);
            for (std::size_t j = 0; j < t.size(); ++j) {
                u[j] = next[j];
                t[j] ^= next[j];
            }
        }
        for (std::size_t j = 0; j < t.size() && out.size() < length; ++j)
            out.push_back(t[j]);
    }
    return out;
}

} // namespace dao::detail
