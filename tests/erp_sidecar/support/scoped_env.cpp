/*
 * Swaps an environment variable for the lifetime of a ScopedEnv. The constructor remembers the old
 * value, or that there was none, and the destructor puts it back through the same apply step.
 */
#include "erp_sidecar/support/scoped_env.hpp"

#include <cstdlib>

namespace calvex::erp_sidecar::testing {
namespace {

void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // A variable set to an empty string is kept as an empty value and restored as such, not unset.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    apply(name_, value);
}

ScopedEnv::~ScopedEnv() { apply(name_, previous_); }

}  // namespace calvex::erp_sidecar::testing
