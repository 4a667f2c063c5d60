#include "erp_sidecar/local_mode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "erp_sidecar/support/scoped_env.hpp"

namespace calvex::erp_sidecar {
namespace {

using testing::ScopedEnv;

struct SwitchCase {
    std::optional<std::string> value;  // nullopt: unset
    bool local;
};

TEST(LocalErpSwitch, ValuesThatTurnLocalModeOnOrLeaveItOff) {
    const SwitchCase cases[] = {
        {"1", true},
        {"on", true},
        {"On", true},
        {"TRUE", true},
        {"yes", true},
        {"  Yes  ", true},
        {"\t yes\r\n", true},
        {"\xE3\x80\x80yes\xC2\xA0", true},     // U+3000 and U+00A0 are Unicode white space
        {"\xE2\x80\xA8on\xC2\x85", true},      // U+2028 and U+0085 likewise
        {"2", false},
        {"y", false},
        {"enabled", false},
        {"", false},
        {"   ", false},
        {"1\xE2\x80\x8B", false},              // U+200B (zero width space) is no white space
        {"\xEF\xBD\x99\xEF\xBD\x85\xEF\xBD\x93", false},  // full-width "yes" is not lower-cased to ASCII
        {"ye\xFFs", false},                    // not valid UTF-8
        {"\xFF" "1", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        const ScopedEnv env("CALVEX_LOCAL_ERP", c.value);
        EXPECT_EQ(local_erp_enabled(), c.local) << (c.value ? "'" + *c.value + "'" : std::string("unset"));
    }
}

TEST(LocalErpSwitch, IsReadAnewAtEveryCall) {
    const ScopedEnv on("CALVEX_LOCAL_ERP", "1");
    EXPECT_TRUE(local_erp_enabled());
    const ScopedEnv off("CALVEX_LOCAL_ERP", "0");
    EXPECT_FALSE(local_erp_enabled());
}

}  // namespace
}  // namespace calvex::erp_sidecar
