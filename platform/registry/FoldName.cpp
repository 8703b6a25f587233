#include "platform/registry/FoldName.h"

#include <cstdint>

namespace reg {
namespace {

// Letters in [first, last] whose capital has the same parity as `first`, each followed by its
// small letter.
bool isAlternatingCapital(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last && (c - first) % 2 == 0;
}

char32_t foldCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c < 0x80)
        return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Latin-1 capitals, without the multiplication sign
        return c + 0x20;
    if (isAlternatingCapital(c, 0x100, 0x12E) || isAlternatingCapital(c, 0x132, 0x136) ||
        isAlternatingCapital(c, 0x139, 0x147) || isAlternatingCapital(c, 0x14A, 0x176) ||
        isAlternatingCapital(c, 0x179, 0x17D))
        return c + 1;
    if (c == 0x178) // Y with diaeresis
        return 0xFF;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) // Greek capitals
        return c + 0x20;
    if (c == 0x3C2) // final sigma
        return 0x3C3;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) // Cyrillic capitals
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

// Decodes the UTF-8 sequence at name[i]; returns its length, or 0 when it is not valid UTF-8.
std::size_t decode(std::string_view name, std::size_t i, char32_t* c) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(name[i + k]); };
    const uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > name.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(k) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

// Only code points below U+0800 change, so two bytes always suffice.
void encode(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        return;
    }
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

} // namespace

std::string foldName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = 0;
        const std::size_t length = decode(name, i, &c);
        if (length == 0) {
            folded.push_back(name[i++]);
            continue;
        }
        const char32_t lower = foldCodePoint(c);
        if (lower == c)
            folded.append(name.substr(i, length));
        else
            encode(lower, &folded);
        i += length;
    }
    return folded;
}

} // namespace reg
