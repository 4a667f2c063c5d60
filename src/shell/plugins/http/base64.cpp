/*
 * Encodes bytes as padded Base64, alone or already wrapped in the JSON answer, writing into a
 * string sized in advance so it never grows.
 */
#include "shell/plugins/http/base64.hpp"

#include <string_view>

namespace calvex::shell {

namespace {

// Each started group of three bytes becomes four characters: 4 bytes give (4+2)/3*4 = 8.
std::size_t encoded_size(std::size_t size) { return (size + 2) / 3 * 4; }

// Writes encoded_size(bytes.size()) characters at `out`.
void encode_into(std::span<const std::uint8_t> bytes, char* out) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes packed into 24 bits, cut into four 6-bit alphabet indexes.
    const std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    *out++ = alphabet[n >> 18 & 63];
    *out++ = alphabet[n >> 12 & 63];
    *out++ = alphabet[n >> 6 & 63];
    *out++ = alphabet[n & 63];
  }
  // One leftover byte gives two characters and "==", two give three and "=": the single byte 0x4D
  // encodes as "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = bytes[i] << 16;
    if (rest == 2) n |= bytes[i + 1] << 8;
    *out++ = alphabet[n >> 18 & 63];
    *out++ = alphabet[n >> 12 & 63];
    *out++ = rest == 2 ? alphabet[n >> 6 & 63] : '=';
    *out++ = '=';
  }
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out(encoded_size(bytes.size()), '\0');
  encode_into(bytes, out.data());
  return out;
}

std::string base64_body_answer(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view head = R"({"base64":")", tail = R"("})";
  // Exact size up front: the encoded text goes between head and tail, and the tail is copied to
  // the very end.
  std::string out(head.size() + encoded_size(bytes.size()) + tail.size(), '\0');
  head.copy(out.data(), head.size());
  encode_into(bytes, out.data() + head.size());
  tail.copy(out.data() + out.size() - tail.size(), tail.size());
  return out;
}

}  // namespace calvex::shell
