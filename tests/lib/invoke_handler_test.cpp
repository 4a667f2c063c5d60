// The program's command handler: exact names only, argument rules of its two
// commands, missing state, and names it leaves to the framework's not-found.
#include <gtest/gtest.h>

#include "host_app.hpp"

namespace calvex::lib {
namespace {

using testing::HostApp;
using Kind = shell::InvokeResponse::Kind;

// Expected boot status under ThinClientMode: compact JSON, fixed key order, error as null.
constexpr const char* thin_client_json =
    R"({"ready":true,"instanceUrl":"","managedByApp":false,)"
    R"("message":"Thin client bereit — Instanz verbinden.","error":null})";

TEST(InvokeHandler, NamesThatAreNoCommandAreNotHandledAndLeftUnanswered) {
  HostApp host;
  using namespace std::string_literals;
  // Near misses: wrong case, a leading or trailing space, a newline, one character short or long,
  // and a trailing NUL that the s suffix keeps inside the string.
  for (const std::string& name :
       {"Get_erp_boot_status"s, "get_erp_boot_status "s, "setup_launch "s, " setup_package_version"s,
        "setup_package_versio"s, "setup_package_version\n"s, "plugin:opener|open_url"s, "short"s, ""s,
        "setup_default_install_dir_"s, "get_erp_boot_status\0"s}) {
    SCOPED_TRACE(name);
    const auto out = host.call(name);
    // An unhandled name gets no reply at all; the framework is left to answer it.
    EXPECT_FALSE(out.handled);
    EXPECT_FALSE(out.reply.has_value());
  }
}

TEST(InvokeHandler, PackageVersionIgnoresWhateverTheCallCarries) {
  HostApp host;
  // An empty object, an object with its own version field, JSON null, and raw bytes all get the
  // same answer.
  const shell::InvokeBody bodies[] = {
      nlohmann::ordered_json::object(),
      nlohmann::ordered_json::parse(R"({"version":"9.9.9","x":[1,2]})"),
      nlohmann::ordered_json(nullptr),
      shell::RawPayload{0xff, 0x00},
  };
  for (const auto& body : bodies) {
    const auto out = host.call("setup_package_version", body);
    ASSERT_TRUE(out.handled);
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->kind, Kind::resolved);
    EXPECT_EQ(out.reply->json, "\"1.1.0\"");
  }
}

TEST(InvokeHandler, BootStatusAnswersTheThinClientStatusWithArgumentsIgnored) {
  testing::ThinClientMode thin;
  HostApp host;
  for (const auto& body : {shell::InvokeBody(nlohmann::ordered_json::parse(R"({"port":1})")),
                           shell::InvokeBody(shell::RawPayload{'x'})}) {
    const auto out = host.call("get_erp_boot_status", body);
    ASSERT_TRUE(out.handled);
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->kind, Kind::resolved);
    EXPECT_EQ(out.reply->json, thin_client_json);
  }
}

TEST(InvokeHandler, BootStatusWithoutManagedStateRejectsWithTheMissingStateText) {
  testing::ThinClientMode thin;
  // Without the sidecar the state the command needs is never managed, which makes the handler
  // reject.
  HostApp host(/*with_erp_sidecar=*/false);
  const auto out = host.call("get_erp_boot_status");
  ASSERT_TRUE(out.handled);
  ASSERT_TRUE(out.reply);
  EXPECT_EQ(out.reply->kind, Kind::rejected);
  EXPECT_EQ(nlohmann::json::parse(out.reply->json).get<std::string>(),
            "state `calvex_desktop_lib::erp_sidecar::ErpSidecar` is not managed for argument "
            "`state` of command `get_erp_boot_status`; register it with manage() before the "
            "command is used");
}

TEST(InvokeHandler, CallOnceEntryBehavesTheSame) {
  HostApp host;
  // A channel with a runtime and a callback that drops the response; the call only has to be
  // accepted.
  shell::ReplyChannel reply(host.runtime, [](shell::InvokeResponse) {});
  EXPECT_TRUE(invoke_handler_once(
      shell::Invocation{"setup_package_version", {}, std::move(reply), {host.app->handle(), "main", "main", {}}, {}}));
  // A wrong-case name is refused even by this entry, and its empty channel is never used.
  EXPECT_FALSE(invoke_handler_once(
      shell::Invocation{"Setup_package_version", {}, shell::ReplyChannel(), {host.app->handle(), "main", "main", {}}, {}}));
}

}  // namespace
}  // namespace calvex::lib
