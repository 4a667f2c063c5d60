#pragma once
// Reading values of the Windows registry. Behind an interface so that tests can supply the
// keys; on hosts without a registry every key is missing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::platform {

enum class RegistryHive { local_machine, current_user };

// Registry value types as the system numbers them.
enum class RegistryType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  multi_sz = 7,
};

// A value as RegQueryValueExW hands it over: its type and its raw bytes (UTF-16LE for the
// string types).
struct RegistryValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

// An open key; closed when destroyed.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // nullopt when the value is missing or cannot be read.
  virtual std::optional<RegistryValue> value(std::string_view name) const = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens `path` below `hive` for reading (the 64-bit view); nullptr when there is no such
  // key or no right to read it.
  virtual std::unique_ptr<RegistryKey> open_key(RegistryHive hive, std::string_view path) const = 0;
};

// The machine's registry.
const Registry& system_registry();

// A value as text: only REG_SZ, REG_EXPAND_SZ (not expanded) and REG_MULTI_SZ (its strings
// joined with line feeds) count. UTF-16 becomes UTF-8 with unpaired surrogates as U+FFFD,
// and trailing NULs are dropped.
std::optional<std::string> registry_value_text(const RegistryValue& value);

// Reads the value and converts it; nullopt when it is missing, unreadable or no text.
std::optional<std::string> read_registry_text(const RegistryKey& key, std::string_view name);

// Text as the UTF-16LE bytes a string value holds, with its terminating NUL (for fakes and
// the Windows implementation).
std::vector<std::uint8_t> utf16le_bytes(std::string_view utf8, bool terminate = true);

}  // namespace calvex::platform
