#pragma once
// Reading the data files strictly: every failure names the file and the entry.

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace calvex::tools {

using json = nlohmann::ordered_json;

class GenError : public std::runtime_error {
 public:
  GenError(std::string file, std::string entry, const std::string& message)
      : std::runtime_error(file + ": " + entry + ": " + message),
        file_(std::move(file)),
        entry_(std::move(entry)) {}
  const std::string& file() const { return file_; }
  const std::string& entry() const { return entry_; }

 private:
  std::string file_;
  std::string entry_;
};

// Where a value sits: a file and a path of keys inside it ("app.windows[0].width").
struct Where {
  std::string file;
  std::string entry;

  Where at(std::string_view key) const {
    return {file, entry.empty() ? std::string(key) : entry + "." + std::string(key)};
  }
  Where index(std::size_t i) const { return {file, entry + "[" + std::to_string(i) + "]"}; }
  [[noreturn]] void fail(const std::string& message) const {
    throw GenError(file, entry.empty() ? "(top level)" : entry, message);
  }
};

json read_json_file(const std::filesystem::path& path, const std::string& display_name);

// Rejects keys outside `allowed`.
void expect_keys(const json& object, const Where& where, std::initializer_list<std::string_view> allowed);

const json& require(const json& object, const Where& where, std::string_view key);
std::string get_string(const json& value, const Where& where);
bool get_bool(const json& value, const Where& where);
double get_number(const json& value, const Where& where);
std::vector<std::string> get_strings(const json& value, const Where& where);

}  // namespace calvex::tools
