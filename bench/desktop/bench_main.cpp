// Calvex Desktop with one more scheme, `echo`, that answers a POST with its
// own body, and a second window `plain` showing an empty page of the same
// program: the bare custom-scheme round trip the command path is measured
// against, taken where no front end runs. The policy admits `echo:` for that.
// The plain window may call what the main window may.
#include <memory>
#include <string_view>
#include <vector>

#include "lib/alloc_failure.hpp"
#include "lib/run.hpp"
#include "plain_page.hpp"

namespace {

calvex::shell::IpcResponse echo(const calvex::shell::IpcRequest& request) {
  const std::string origin(calvex::shell::app_origin);
  if (request.method == "OPTIONS") {
    return {204,
            {{"Access-Control-Allow-Origin", origin},
             {"Access-Control-Allow-Methods", "POST, OPTIONS"},
             {"Access-Control-Allow-Headers", "Content-Type"},
             {"Access-Control-Max-Age", "600"}},
            {}};
  }
  return {200,
          {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", origin}},
          std::string(request.body.begin(), request.body.end())};
}

// The program's grants to window `main` given to `plain` as well, so that a
// command can also be timed where no front end runs.
std::shared_ptr<const calvex::shell::AclAuthority> grant_plain_window(
    const calvex::shell::AclAuthority& authority) {
  auto resolution = authority.resolution();
  const auto plain = calvex::shell::GlobPattern::compile("plain");
  for (auto& [command, grants] : resolution.allowed_commands) {
    for (auto& grant : grants) {
      for (const auto& window : std::vector(grant.windows)) {
        if (window.matches("main") && plain) grant.windows.push_back(*plain);
      }
    }
  }
  return std::make_shared<const calvex::shell::AclAuthority>(authority.manifests(),
                                                             std::move(resolution));
}

// The program's own context with `echo:` admitted to connect-src and the
// plain window next to the main one.
calvex::shell::AppContext context_with_echo(calvex::shell::WebAssets assets) {
  auto context = calvex::shell::build_app_context(calvex::bench::with_plain_page(assets));
  if (auto& csp = context.configuration.app.security.csp) {
    if (auto* connect = csp->find("connect-src")) connect->sources.push_back("echo:");
  }
  calvex::shell::WindowSettings plain;
  plain.label = "plain";
  plain.title = "plain";
  plain.url.value = calvex::bench::plain_page_url;
  plain.width = 320;
  plain.height = 240;
  plain.x = 0;
  plain.y = 0;
  plain.focus = false;
  context.configuration.app.windows.push_back(std::move(plain));
  context.authority = grant_plain_window(*context.authority);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  calvex::lib::install_allocation_failure_handler();
  calvex::lib::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  options.build_context = context_with_echo;
  options.extra_schemes.push_back({"echo", echo});
  calvex::lib::run(options);
}
