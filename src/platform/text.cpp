/*
 * Checks, trims, repairs and writes UTF-8 text. Every reader goes through decode_at, which takes
 * one code point or one invalid stretch at a time, so validation, trimming and lossy copying all
 * split the bytes in the same places. The result never covers less than one byte, so each scan
 * always moves forward.
 */
#include "platform/text.hpp"

#include <cstddef>

namespace calvex::platform {
namespace {

// One step of a scan. On failure, length tells the caller how many bytes to skip.
struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed; for an invalid sequence its maximal valid prefix, at least 1
    bool valid;
};

// Decodes the UTF-8 sequence at `at` with the well-formedness rules of Unicode
// (no overlongs, no surrogates, nothing above U+10FFFF).
Decoded decode_at(std::string_view text, std::size_t at) noexcept {
    // Plain ASCII takes one byte and needs no further checks.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t continuation_bytes = 0;
    char32_t code_point = 0;
    // Only the second byte gets a narrower range. For E0 it must be A0..BF, so the overlong E0 80
    // 80 fails there with length 1.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 would only start overlong two-byte forms, so 2-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_bytes = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_bytes = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        // ED A0..BF would encode the surrogates D800..DFFF.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_bytes = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        // F4 90 and above would pass U+10FFFF. Leads F5..FF fall to the else branch.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }

    std::size_t length = 1;
    for (std::size_t k = 0; k < continuation_bytes; ++k) {
        // Text that ends in the middle of a sequence is invalid, and covers the bytes read so far.
        if (at + length >= text.size()) return {0, length, false};
        const auto byte = static_cast<unsigned char>(text[at + length]);
        // The bad byte is not counted, so the next decode starts at it. For E2 82 41, length is 2
        // and 'A' is decoded next.
        if (byte < low || byte > high) return {0, length, false};
        // From the third byte on, any 80..BF is allowed.
        low = 0x80;
        high = 0xBF;
        // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code_point = (code_point << 6) | (byte & 0x3F);
        ++length;
    }
    return {code_point, length, true};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode_at(text, at);
        if (!d.valid) return false;
        at += d.length;
    }
    return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
    // begin == size means no text has been found yet.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode_at(text, at);
        // Invalid bytes count as text, so they are never trimmed away.
        if (!d.valid || !is_white_space(d.code_point)) {
            if (begin == text.size()) begin = at;
            // end moves past the last non-space seen. For " a " this gives begin 1, end 2, and the
            // result is "a".
            end = at + d.length;
        }
        at += d.length;
    }
    // Empty or all white space gives an empty view at the start.
    if (begin == text.size()) return text.substr(0, 0);
    return text.substr(begin, end - begin);
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_at(bytes, at);
        if (d.valid) {
            out.append(bytes.substr(at, d.length));
        } else {
            // One replacement for each invalid stretch. E2 82 41 becomes U+FFFD followed by 'A'.
            out.append("\xEF\xBF\xBD");  // U+FFFD
        }
        at += d.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto cp = code_point;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Example: U+00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace calvex::platform
