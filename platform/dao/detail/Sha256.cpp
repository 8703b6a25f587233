#include "platform/dao/detail/Sha256.h"

#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace dao::detail {

namespace {

alignas(16) constexpr uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using BlockFunction = void (*)(uint32_t state[8], const uint8_t block[64]);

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

void compressPortable(uint32_t state[8], const uint8_t block[64]) {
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

#if defined(__x86_64__)

bool processorHasShaInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_SSE4_1))
        return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_SHA);
}

// The instructions keep the eight words in two registers, A, B, E, F in one and C, D, G, H in the
// other (A and C in the highest lane). SHA256RNDS2 does two rounds with the low two words of its
// third operand (message words plus round constants) and gives the new A, B, E, F; the old A, B,
// E, F are the new C, D, G, H. SHA256MSG1 and SHA256MSG2 extend the message four words at a time.
__attribute__((target("sha,sse4.1"))) void compressShaInstructions(uint32_t state[8],
                                                                   const uint8_t block[64]) {
    const __m128i bigEndian = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    const __m128i abefStart = _mm_alignr_epi8(cdab, efgh, 8);
    const __m128i cdghStart = _mm_blend_epi16(efgh, cdab, 0xf0);
    __m128i abef = abefStart;
    __m128i cdgh = cdghStart;

    // w0 holds the message words of the four rounds at hand, w1 to w3 those of the twelve after.
    __m128i w0 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), bigEndian);
    __m128i w1 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)), bigEndian);
    __m128i w2 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32)), bigEndian);
    __m128i w3 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48)), bigEndian);
    for (int i = 0; i < 64; i += 4) {
        const __m128i kw =
            _mm_add_epi32(w0, _mm_load_si128(reinterpret_cast<const __m128i*>(RoundConstants + i)));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(kw, 0x0e));
        // w[t] = w[t-16] + s0(w[t-15]) + w[t-7] + s1(w[t-2]) for the four words after w3, while
        // the message has words left to extend.
        __m128i next = w3;
        if (i < 48)
            next = _mm_sha256msg2_epu32(
                _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4)), w3);
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = next;
    }

    abef = _mm_add_epi32(abef, abefStart);
    cdgh = _mm_add_epi32(cdgh, cdghStart);
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

BlockFunction blockFunction(BlockForm form) {
    if (!hasBlockForm(form))
        throw std::invalid_argument("this processor lacks the SHA instructions");
#if defined(__x86_64__)
    if (form == BlockForm::ShaInstructions)
        return compressShaInstructions;
#endif
    return compressPortable;
}

BlockFunction fastestBlockFunction() {
    static const BlockFunction fastest =
        blockFunction(hasBlockForm(BlockForm::ShaInstructions) ? BlockForm::ShaInstructions
                                                               : BlockForm::Portable);
    return fastest;
}

void digestOf(const uint32_t state[8], uint8_t out[32]) {
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(state[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(state[i]);
    }
}

// Takes the message and the padding into the state, which has taken `before` bytes already.
void hashRest(BlockFunction compress, uint32_t state[8], std::span<const uint8_t> message,
              uint64_t before) {
    std::size_t offset = 0;
    for (; offset + 64 <= message.size(); offset += 64)
        compress(state, message.data() + offset);
    uint8_t tail[128] = {};
    const std::size_t rest = message.size() - offset;
    if (rest)
        std::memcpy(tail, message.data() + offset, rest);
    tail[rest] = 0x80;
    const std::size_t blocks = rest + 9 > 64 ? 2 : 1;
    const uint64_t bits = (before + message.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (std::size_t b = 0; b < blocks; ++b)
        compress(state, tail + 64 * b);
}

Digest sha256With(BlockFunction compress, std::span<const uint8_t> data) {
    uint32_t state[8];
    std::memcpy(state, InitialState, sizeof state);
    hashRest(compress, state, data, 0);
    Digest out;
    digestOf(state, out.data());
    return out;
}

// A key's two padded blocks, each taken through the hash once: every message under the key
// starts from these states.
class HmacKey {
public:
    HmacKey(BlockFunction compress, std::span<const uint8_t> key) : m_compress(compress) {
        uint8_t block[64] = {};
        if (key.size() > 64) {
            const Digest hashed = sha256With(compress, key);
            std::memcpy(block, hashed.data(), hashed.size());
        } else if (!key.empty()) {
            std::memcpy(block, key.data(), key.size());
        }
        uint8_t pad[64];
        std::memcpy(m_inner, InitialState, sizeof m_inner);
        std::memcpy(m_outer, InitialState, sizeof m_outer);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x36;
        m_compress(m_inner, pad);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x5c;
        m_compress(m_outer, pad);
    }

    // The code of a 32-byte message, as the general form gives it.
    void ofDigest(const uint8_t message[32], uint8_t out[32]) const {
        uint8_t innerHash[32];
        finishDigest(m_inner, message, innerHash);
        finishDigest(m_outer, innerHash, out);
    }

    Digest of(std::span<const uint8_t> message) const {
        uint32_t state[8];
        std::memcpy(state, m_inner, sizeof state);
        hashRest(m_compress, state, message, 64);
        uint8_t innerHash[32];
        digestOf(state, innerHash);
        Digest out;
        finishDigest(m_outer, innerHash, out.data());
        return out;
    }

private:
    // The hash of a padded block and a 32-byte digest, from the state after the block.
    void finishDigest(const uint32_t from[8], const uint8_t digest[32], uint8_t out[32]) const {
        uint8_t block[64] = {};
        std::memcpy(block, digest, 32);
        block[32] = 0x80;
        block[62] = 0x03; // (64 + 32) * 8 bits
        uint32_t state[8];
        std::memcpy(state, from, sizeof state);
        m_compress(state, block);
        digestOf(state, out);
    }

    BlockFunction m_compress;
    uint32_t m_inner[8];
    uint32_t m_outer[8];
};

std::vector<uint8_t> pbkdf2With(BlockFunction compress, std::span<const uint8_t> password,
                                std::span<const uint8_t> salt, uint32_t iterations,
                                std::size_t length) {
    const HmacKey key(compress, password);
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

} // namespace

bool hasBlockForm(BlockForm form) {
    switch (form) {
    case BlockForm::Portable:
        return true;
    case BlockForm::ShaInstructions:
#if defined(__x86_64__)
    {
        static const bool has = processorHasShaInstructions();
        return has;
    }
#else
        return false;
#endif
    }
    return false;
}

Digest sha256(std::span<const uint8_t> data) {
    return sha256With(fastestBlockFunction(), data);
}

Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message) {
    return HmacKey(fastestBlockFunction(), key).of(message);
}

std::vector<uint8_t> pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                  uint32_t iterations, std::size_t length) {
    return pbkdf2With(fastestBlockFunction(), password, salt, iterations, length);
}

Digest sha256(std::span<const uint8_t> data, BlockForm form) {
    return sha256With(blockFunction(form), data);
}

Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message, BlockForm form) {
    return HmacKey(blockFunction(form), key).of(message);
}

std::vector<uint8_t> pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                  uint32_t iterations, std::size_t length, BlockForm form) {
    return pbkdf2With(blockFunction(form), password, salt, iterations, length);
}

} // namespace dao::detail
