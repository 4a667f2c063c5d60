// Managed state by type and the fatal texts that name the type.
#include <gtest/gtest.h>

#include "shell/support/fake_runtime.hpp"
#include "shell/core/builder.hpp"
#include "shell/plugins/core_plugins.hpp"

namespace calvex::shell {
namespace {

struct Counter {
  int value = 0;
};

struct Named {
  static constexpr std::string_view state_type_name = "calvex_desktop_lib::erp_sidecar::ErpSidecar";
};

TEST(ManagedState, OneValuePerTypeSharedByEveryHandle) {
  Builder builder = default_builder();
  builder.manage(Counter{5});
  auto runtime = std::make_shared<testing::FakeRuntime>();
  const auto app = std::move(builder).build(AppContext{}, testing::fake_factory(runtime)).value();
  const AppHandle clone = app.handle();
  ASSERT_NE(clone.state<Counter>(), nullptr);
  clone.state<Counter>()->value = 9;
  EXPECT_EQ(app.handle().state<Counter>()->value, 9);
  EXPECT_EQ(app.handle().state<Named>(), nullptr);
}

TEST(ManagedState, SecondValueOfATypeIsFatalAndNamesTheType) {
  Builder builder = default_builder();
  builder.manage(std::make_shared<Named>());
  try {
    builder.manage(std::make_shared<Named>());
    FAIL() << "expected a fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "state for type 'calvex_desktop_lib::erp_sidecar::ErpSidecar' is already being managed");
  }
}

TEST(ManagedState, TypeNamesComeFromTheTypeOrTheCompiler) {
  EXPECT_EQ(StateTypeName<Named>::get(), "calvex_desktop_lib::erp_sidecar::ErpSidecar");
  EXPECT_EQ(StateTypeName<Counter>::get(), "calvex::shell::{anonymous}::Counter");
}

TEST(ManagedState, MissingStateTextNamesTypeArgumentAndCommand) {
  const auto text = missing_state_text("a::B", "state", "get_erp_boot_status");
  EXPECT_NE(text.find("`a::B`"), std::string::npos);
  EXPECT_NE(text.find("argument `state`"), std::string::npos);
  EXPECT_NE(text.find("command `get_erp_boot_status`"), std::string::npos);
  EXPECT_NE(text.find("manage()"), std::string::npos);
}

}  // namespace
}  // namespace calvex::shell
