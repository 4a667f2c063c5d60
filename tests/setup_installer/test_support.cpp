/*
 * Helpers for the installer tests: scoped temporary folders and environment variables, raw file
 * reads and writes, an in-memory registry, and the harness around the fake powershell in
 * CALVEX_FAKE_POWERSHELL_DIR. FakePowerShell owns two temporary folders and a stack of ScopedEnv
 * overrides. calls() reads the fake's log back as call-0.json, call-1.json and so on, and
 * script_of decodes the script recorded in a call. Restoring the environment depends on destroying
 * the overrides newest first.
 */
#include "test_support.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>

#include <unistd.h>

#ifndef CALVEX_FAKE_POWERSHELL_DIR
#error "CALVEX_FAKE_POWERSHELL_DIR must name the folder of the fake powershell"
#endif

namespace calvex::setup_installer::test {

TempFolder::TempFolder(const std::string& stem) {
  // The process id plus a counter shared by all instances keeps folder names apart within one run
  // and between test processes running at the same time.
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() / (stem + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears any leftover from an earlier run that had the same process id and count.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // A variable that exists but is empty is saved as "" and set again later; an absent one is unset
  // again by the destructor.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  // Missing parent folders are created first, and binary mode writes the bytes without newline
  // translation.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  // Sorted because directory_iterator has no defined order, so tests can compare against a fixed
  // vector.
  std::sort(entries.begin(), entries.end());
  return entries;
}

namespace {

class FakeKey final : public platform::RegistryKey {
 public:
  // Holds its own copy of the key's values, taken when the key is opened, so later set_value calls
  // do not reach a key that is already open.
  explicit FakeKey(std::map<std::string, platform::RegistryValue> values) : values_(std::move(values)) {}
  std::optional<platform::RegistryValue> value(std::string_view name) const override {
    const auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, platform::RegistryValue> values_;
};

}  // namespace

void FakeRegistry::set_text(platform::RegistryHive hive, const std::string& key, const std::string& name,
                            const std::string& text, platform::RegistryType type) {
  // Stores the type as its number and the text as the bytes from platform::utf16le_bytes.
  set_value(hive, key, name, {static_cast<std::uint32_t>(type), platform::utf16le_bytes(text)});
}

void FakeRegistry::set_value(platform::RegistryHive hive, const std::string& key, const std::string& name,
                             platform::RegistryValue value) {
  // A key is the pair of hive and exact path text; setting a name twice replaces the earlier
  // value.
  keys_[{hive, key}][name] = std::move(value);
}

std::unique_ptr<platform::RegistryKey> FakeRegistry::open_key(platform::RegistryHive hive,
                                                              std::string_view path) const {
  const auto it = keys_.find({hive, std::string(path)});
  if (it == keys_.end()) return nullptr;
  // An unknown hive and path pair gives nullptr.
  return std::make_unique<FakeKey>(it->second);
}

FakePowerShell::FakePowerShell() {
  const char* path = std::getenv("PATH");
  // The fake's folder comes first, so its powershell is found before any other; when PATH is
  // unset, /usr/bin:/bin follows it.
  env_.push_back(std::make_unique<ScopedEnv>(
      "PATH", std::string(CALVEX_FAKE_POWERSHELL_DIR) + ":" + (path != nullptr ? path : "/usr/bin:/bin")));
  env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", temp_.path().string()));
  // TEMP is removed so that only TMPDIR names the temporary folder.
  env_.push_back(std::make_unique<ScopedEnv>("TEMP", std::nullopt));
  env_.push_back(std::make_unique<ScopedEnv>("CALVEX_FAKE_PS_LOG", log_.path().string()));
  // Each outcome variable is unset, so a value from the surrounding environment cannot steer the
  // fake.
  for (const char* name : {"EXIT", "STDOUT", "STDERR", "STDOUT_B64", "STDERR_B64", "CREATE", "CREATE_DELAY_MS",
                           "PLAY", "CLEANUP", "DELAY_MS", "WAIT_FOR"}) {
    env_.push_back(std::make_unique<ScopedEnv>(std::string("CALVEX_FAKE_PS_") + name, std::nullopt));
  }
}

FakePowerShell::~FakePowerShell() {
  // Newest first, so that a variable set twice gets its original value back.
  while (!env_.empty()) env_.pop_back();
}

// Each call pushes a new override on top; playing a variable twice stacks two overrides, and the
// destructor undoes them in reverse order.
void FakePowerShell::play(const std::string& variable, const std::string& value) {
  env_.push_back(std::make_unique<ScopedEnv>("CALVEX_FAKE_PS_" + variable, value));
}

std::vector<nlohmann::json> FakePowerShell::calls() const {
  std::vector<nlohmann::json> calls;
  // Stops at the first missing number, so the calls come oldest first and without gaps.
  for (int n = 0;; ++n) {
    const fs::path file = log_.path() / ("call-" + std::to_string(n) + ".json");
    if (!fs::exists(file)) break;
    calls.push_back(nlohmann::json::parse(read_bytes(file)));
  }
  return calls;
}

std::string FakePowerShell::script_of(const nlohmann::json& call) const {
  // A call without a recorded script gives an empty string.
  if (call["scriptBase64"].is_null()) return {};
  const std::string encoded = call["scriptBase64"];
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string decoded;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : encoded) {
    const auto index = alphabet.find(c);
    // Characters outside the standard Base64 alphabet, the padding "=" included, are skipped.
    if (index == std::string_view::npos) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(index);
    bits += 6;
    // Each character adds six bits, and a byte is emitted once eight are pending. Example: "TWE="
    // gives 'M' (77) after the second character and 'a' (97) after the third.
    if (bits >= 8) {
      bits -= 8;
      decoded.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return decoded;
}

std::string path_without_powershell() { return "/usr/bin:/bin"; }

}  // namespace calvex::setup_installer::test
