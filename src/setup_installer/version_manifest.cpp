#include "setup_installer/version_manifest.hpp"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/text.hpp"

namespace calvex::setup_installer {
namespace {

using Json = nlohmann::json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// The text with every valid number outside strings written as 0. No number is ever the
// version, but the JSON reader refuses numbers beyond the range of a double (1e400), which
// are valid JSON; a member holding one must be skipped like any other. Invalid number text
// stays as it is, so that the reader still refuses it.
std::string numbers_as_zero(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
      out.append(text.substr(i, end - i));
      i = end;
    } else if (c == '-' || is_digit(c)) {
      std::size_t end = i;
      while (end < text.size() && (is_digit(text[end]) || std::string_view("+-.eE").find(text[end]) != std::string_view::npos)) {
        ++end;
      }
      const std::string_view run = text.substr(i, end - i);
      out.append(is_json_number(run) ? std::string_view("0") : run);
      i = end;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// Follows the events of the reader and keeps only what decides the manifest: the top-level
// form, the `version` members of a top-level object and the elements of a top-level array.
class ManifestEvents final : public nlohmann::json_sax<Json> {
 public:
  std::expected<VersionManifest, std::string> result() const {
    if (!error_.empty()) return std::unexpected(error_);
    if (form_ == Form::object) {
      if (version_keys_ != 1) return std::unexpected("an object needs exactly one version");
      return VersionManifest{*version_};
    }
    if (form_ == Form::array && elements_ == 1) return VersionManifest{*version_};
    return std::unexpected("neither a version object nor a one-string array");
  }

  bool null() override { return value(nullptr); }
  bool boolean(bool) override { return value(nullptr); }
  bool number_integer(number_integer_t) override { return value(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
  bool string(string_t& text) override { return value(&text); }
  bool binary(binary_t&) override { return value(nullptr); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) form_ = Form::object;
    const bool ok = depth_ == 0 || value(nullptr);
    ++depth_;
    return ok;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) form_ = Form::array;
    const bool ok = depth_ == 0 || value(nullptr);
    ++depth_;
    return ok;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1 && name == "version") {
      ++version_keys_;
      version_next_ = true;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

 private:
  enum class Form { none, object, array };

  // A value (or the start of a container) at the current depth; `text` for a string.
  bool value(const string_t* text) {
    if (depth_ == 0) return fail("neither a version object nor a one-string array");
    if (depth_ > 1) return true;
    if (form_ == Form::object) {
      if (!version_next_) return true;
      version_next_ = false;
      if (!text) return fail("version is not a string");
      version_ = *text;
      return true;
    }
    if (++elements_ > 1 || !text) return fail("neither a version object nor a one-string array");
    version_ = *text;
    return true;
  }
  bool fail(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  Form form_ = Form::none;
  std::size_t depth_ = 0;
  int version_keys_ = 0;
  bool version_next_ = false;
  std::size_t elements_ = 0;
  std::optional<std::string> version_;
  std::string error_;
};

}  // namespace

std::expected<VersionManifest, std::string> parse_version_manifest(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the manifest format has none.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("byte-order mark");
  if (text.size() > max_manifest_bytes) return std::unexpected("larger than a version manifest may be");
  if (!platform::is_valid_utf8(text)) return std::unexpected("not UTF-8");
  // The reader takes a NUL byte for the end of its input; JSON text never holds one.
  if (text.find('\0') != std::string_view::npos) return std::unexpected("not JSON");
  ManifestEvents events;
  const std::string neutral = numbers_as_zero(text);
  // The reader keeps its nesting in a bit stack and the events build nothing, so depth costs
  // no recursion; the size bound above keeps it small.
  const bool read = Json::sax_parse(neutral, &events, nlohmann::detail::input_format_t::json, true, false);
  auto outcome = events.result();
  if (!read && outcome) return std::unexpected("not JSON");
  return outcome;
}

}  // namespace calvex::setup_installer
