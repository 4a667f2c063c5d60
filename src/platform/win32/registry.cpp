/*
 * Reads registry values through the RegistryKey and Registry interfaces. system_registry hands out
 * one shared Win32Registry, whose open_key opens a key for reading. Each key object owns its open
 * handle until it is destroyed, and value reads a value's type and raw bytes.
 */
#include "platform/registry.hpp"

#include "platform/win32/wide.hpp"
#include "platform/win32/windows.hpp"

namespace calvex::platform {
namespace {

class Win32RegistryKey final : public RegistryKey {
public:
    explicit Win32RegistryKey(HKEY key) noexcept : key_(key) {}
    Win32RegistryKey(const Win32RegistryKey&) = delete;
    Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;
    // The key object owns the handle. Copying is deleted, so it is closed exactly once.
    ~Win32RegistryKey() override { ::RegCloseKey(key_); }

    std::optional<RegistryValue> value(std::string_view name) const override {
        const std::wstring wide_name = win32::to_wide(name);
        RegistryValue value;
        // The value can grow between the size query and the read: ask again until it fits.
        DWORD size = 256;
        // On ERROR_MORE_DATA, size now holds the needed byte count, and the next pass resizes to
        // it.
        for (;;) {
            value.data.resize(size);
            DWORD type = 0;
            const LSTATUS status =
                ::RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type, value.data.data(), &size);
            if (status == ERROR_SUCCESS) {
                value.type = type;
                // Shrink to the bytes actually written.
                value.data.resize(size);
                return value;
            }
            // A missing value, or any other failure, gives none.
            if (status != ERROR_MORE_DATA) return std::nullopt;
        }
    }

private:
    HKEY key_;
};

class Win32Registry final : public Registry {
public:
    std::unique_ptr<RegistryKey> open_key(RegistryHive hive, std::string_view path) const override {
        // Every hive other than local_machine opens under HKEY_CURRENT_USER.
        const HKEY root = hive == RegistryHive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        HKEY key = nullptr;
        // KEY_READ without a view flag: a 64-bit program sees the 64-bit view.
        if (::RegOpenKeyExW(root, win32::to_wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            // A key that cannot be opened gives null, not an error.
            return nullptr;
        }
        return std::make_unique<Win32RegistryKey>(key);
    }
};

}  // namespace

const Registry& system_registry() {
    static const Win32Registry registry;
    return registry;
}

}  // namespace calvex::platform
