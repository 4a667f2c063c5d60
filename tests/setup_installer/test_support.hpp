#pragma once
// Shared pieces of the installer tests: temporary folders, environment overrides, a fake
// registry and the fake PowerShell on PATH.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/registry.hpp"

namespace calvex::setup_installer::test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  explicit TempFolder(const std::string& stem = "calvex-inst-test-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets (or unsets) one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void write_bytes(const fs::path& path, const std::string& bytes);
std::string read_bytes(const fs::path& path);
std::vector<fs::path> entries_of(const fs::path& folder);

// TEST FAKE of the Windows registry: keys and values as a test sets them.
class FakeRegistry final : public platform::Registry {
 public:
  void set_text(platform::RegistryHive hive, const std::string& key, const std::string& name,
                const std::string& text, platform::RegistryType type = platform::RegistryType::sz);
  void set_value(platform::RegistryHive hive, const std::string& key, const std::string& name,
                 platform::RegistryValue value);
  std::unique_ptr<platform::RegistryKey> open_key(platform::RegistryHive hive, std::string_view path) const override;

 private:
  using Values = std::map<std::string, platform::RegistryValue>;
  std::map<std::tuple<platform::RegistryHive, std::string>, Values> keys_;
};

// Puts the fake `powershell` first on PATH, points TMPDIR at a fresh folder whose name holds
// a blank (as a Windows profile folder such as C:\Users\Max Mustermann often does) and clears
// the outcome variables; each test then says what the fake plays.
class FakePowerShell {
 public:
  FakePowerShell();
  ~FakePowerShell();
  FakePowerShell(const FakePowerShell&) = delete;
  FakePowerShell& operator=(const FakePowerShell&) = delete;
  void play(const std::string& variable, const std::string& value);  // CALVEX_FAKE_PS_<variable>
  // The recorded calls, oldest first.
  std::vector<nlohmann::json> calls() const;
  // The bytes of the script file of a recorded call.
  std::string script_of(const nlohmann::json& call) const;
  const fs::path& temp() const { return temp_.path(); }

 private:
  TempFolder temp_{"calvex inst temp "};
  TempFolder log_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// PATH without the fake, with nothing named powershell on it.
std::string path_without_powershell();

inline constexpr std::string_view bom = "\xEF\xBB\xBF";

}  // namespace calvex::setup_installer::test
