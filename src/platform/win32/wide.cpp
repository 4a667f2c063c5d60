/*
 * Converts between UTF-8 and UTF-16. to_wide hands the work to MultiByteToWideChar. Both UTF-8
 * results share convert, which pairs surrogates itself; they differ only in the callback for a
 * lone surrogate, which writes U+FFFD and goes on in the lossy form and stops the conversion in
 * the exact form.
 */
#include "platform/win32/wide.hpp"

#include "platform/text.hpp"
#include "platform/win32/windows.hpp"

namespace calvex::platform::win32 {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Converts, calling on_unpaired for each lone surrogate; stops when it returns false.
template <typename OnUnpaired>
bool convert(std::wstring_view in, std::string& out, OnUnpaired on_unpaired) {
    // One byte per unit is a lower bound: exact for ASCII, with growth for anything longer.
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char32_t unit = in[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            append_utf8(out, unit);
        } else if (unit <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // A high and a low surrogate form one code point: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(in[i + 1]) - 0xDC00));
            ++i;
        } else if (!on_unpaired(out)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only measures; the second fills a string of exactly that length.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
    return out;
}

std::string to_utf8_lossy(std::wstring_view utf16) {
    std::string out;
    convert(utf16, out, [](std::string& text) {
        append_utf8(text, replacement_character);
        return true;
    });
    return out;
}

std::optional<std::string> to_utf8_exact(std::wstring_view utf16) {
    std::string out;
    if (!convert(utf16, out, [](std::string&) { return false; })) return std::nullopt;
    return out;
}

}  // namespace calvex::platform::win32
