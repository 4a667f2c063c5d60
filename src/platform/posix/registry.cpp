#include "platform/registry.hpp"

namespace calvex::platform {
namespace {

// POSIX hosts have no registry: every key is missing.
class NoRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> open_key(RegistryHive, std::string_view) const override { return nullptr; }
};

}  // namespace

const Registry& system_registry() {
  static const NoRegistry registry;
  return registry;
}

}  // namespace calvex::platform
