/*
 * Reads JSON data files and checks their shape, turning every failure into a GenError that names
 * the file and the key path.
 */
#include "gen_error.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace calvex::tools {

json read_json_file(const std::filesystem::path& path, const std::string& display_name) {
  // The whole file is read as bytes into memory, and a file that cannot be opened fails with the
  // entry "(file)".
  std::ifstream in(path, std::ios::binary);
  if (!in) throw GenError(display_name, "(file)", "cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  try {
    return json::parse(text.str());
  } catch (const json::parse_error& e) {
    // Parse errors become a GenError, so callers see a single exception type carrying the file
    // name.
    throw GenError(display_name, "(file)", std::string("malformed JSON: ") + e.what());
  }
}

void expect_keys(const json& object, const Where& where,
                 std::initializer_list<std::string_view> allowed) {
  // A value that is not an object fails before any key is checked; otherwise the first key not in
  // allowed stops the check.
  if (!object.is_object()) where.fail("expected an object");
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(allowed, std::string_view(key)) == allowed.end()) {
      where.at(key).fail("unknown key");
    }
  }
}

const json& require(const json& object, const Where& where, std::string_view key) {
  auto it = object.find(key);
  // The returned reference points into object, so it is valid only while object is alive.
  if (it == object.end()) where.at(key).fail("missing");
  return *it;
}

std::string get_string(const json& value, const Where& where) {
  if (!value.is_string()) where.fail("expected a string");
  return value.get<std::string>();
}

bool get_bool(const json& value, const Where& where) {
  if (!value.is_boolean()) where.fail("expected true or false");
  return value.get<bool>();
}

double get_number(const json& value, const Where& where) {
  if (!value.is_number()) where.fail("expected a number");
  // Integers and floats are both accepted and returned as double.
  return value.get<double>();
}

std::vector<std::string> get_strings(const json& value, const Where& where) {
  if (!value.is_array()) where.fail("expected a list of strings");
  std::vector<std::string> out;
  // Each element is checked in turn, and the first non-string fails with its own index in the
  // path.
  for (std::size_t i = 0; i < value.size(); ++i) out.push_back(get_string(value[i], where.index(i)));
  return out;
}

}  // namespace calvex::tools
