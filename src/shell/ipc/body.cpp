#include "shell/ipc/body.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <vector>

namespace calvex::shell {

std::string body_too_large_text() {
  return "request body too large (more than " + std::to_string(max_call_body_bytes) + " bytes)";
}

std::string body_too_deep_text() {
  return "request body nested too deeply (more than " + std::to_string(max_call_body_depth) +
         " levels)";
}

bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

namespace {

using nlohmann::ordered_json;

// Builds the tree the JSON reader builds, in time about linear in the body. The reader's own
// builder looks each key up in its object's list of members (kept in order), which is
// quadratic in their number; here members are appended as they come and an object's repeated
// keys are settled once it closes, by sorting: the last value takes the first one's place, as
// with the reader. Nesting is bounded before, and nothing here recurses.
class OrderedTreeBuilder final : public nlohmann::json_sax<ordered_json> {
 public:
  ordered_json take() { return std::move(root_); }

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(std::move(value)); }
  bool start_object(std::size_t) override { return open(ordered_json::object()); }
  bool start_array(std::size_t) override { return open(ordered_json::array()); }
  bool key(string_t& key) override {
    auto& members = open_.back()->get_ref<ordered_json::object_t&>();
    members.Container::emplace_back(std::move(key), nullptr);
    member_ = &members.back().second;
    return true;
  }
  bool end_object() override {
    settle_repeated_keys(open_.back()->get_ref<ordered_json::object_t&>());
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Where the next value goes. A container stays where it was put while it is open: values
  // are only ever appended to the innermost open one.
  ordered_json* place() {
    if (open_.empty()) return &root_;
    if (auto* elements = open_.back()->get_ptr<ordered_json::array_t*>()) return &elements->emplace_back();
    return member_;
  }
  bool put(ordered_json value) {
    *place() = std::move(value);
    return true;
  }
  bool open(ordered_json container) {
    ordered_json* at = place();
    *at = std::move(container);
    open_.push_back(at);
    return true;
  }

  static void settle_repeated_keys(ordered_json::object_t& object) {
    auto& members = static_cast<ordered_json::object_t::Container&>(object);
    const std::size_t count = members.size();
    constexpr std::size_t few = 16;  // compared pairwise, no allocation
    if (count < 2) return;
    if (count <= few) {
      bool repeated = false;
      for (std::size_t i = 1; i < count && !repeated; ++i) {
        for (std::size_t j = 0; j < i && !repeated; ++j) repeated = members[i].first == members[j].first;
      }
      if (!repeated) return;
    }
    std::vector<std::size_t> by_key(count);
    std::iota(by_key.begin(), by_key.end(), std::size_t{0});
    std::ranges::stable_sort(by_key, [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    std::vector<bool> dropped(count, false);
    bool any = false;
    for (std::size_t run = 0; run < count;) {
      std::size_t end = run + 1;
      while (end < count && members[by_key[end]].first == members[by_key[run]].first) ++end;
      if (end - run > 1) {
        any = true;
        members[by_key[run]].second = std::move(members[by_key[end - 1]].second);
        for (std::size_t k = run + 1; k < end; ++k) dropped[by_key[k]] = true;
      }
      run = end;
    }
    if (!any) return;
    ordered_json::object_t kept;
    kept.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!dropped[i]) kept.Container::emplace_back(members[i].first, std::move(members[i].second));
    }
    object = std::move(kept);
  }

  ordered_json root_;
  std::vector<ordered_json*> open_;
  ordered_json* member_ = nullptr;
};

// JSON text as a whole, or nothing: the reader takes a NUL byte for the end of its input,
// and JSON text never holds one.
std::optional<ordered_json> parse_json(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  OrderedTreeBuilder builder;
  if (!ordered_json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false)) {
    return std::nullopt;
  }
  return builder.take();
}

bool is_json(const std::optional<std::string>& content_type) {
  if (!content_type) return false;
  std::string type = content_type->substr(0, content_type->find(';'));
  std::erase_if(type, [](unsigned char c) { return std::isspace(c); });
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return type == "application/json";
}

}  // namespace

std::expected<InvokeBody, std::string> read_call_body(std::span<const std::uint8_t> body,
                                                      const std::optional<std::string>& content_type) {
  if (body.empty()) return nlohmann::ordered_json::object();
  if (body.size() > max_call_body_bytes) return std::unexpected(body_too_large_text());
  if (is_json(content_type)) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (json_nesting_exceeds(text, max_call_body_depth)) {
      return std::unexpected(body_too_deep_text());
    }
    if (auto parsed = parse_json(text)) return std::move(*parsed);
  }
  return RawPayload(body.begin(), body.end());
}

}  // namespace calvex::shell
