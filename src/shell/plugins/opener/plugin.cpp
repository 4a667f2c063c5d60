/*
 * Provides the opener plugin. Its one command, open_url, checks a {url} string against the URL
 * scope taken from the call's access and hands it to the launcher given at construction. Its page
 * script diverts new-tab link clicks to that command.
 */
#include "shell/plugins/opener/plugin.hpp"

#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"
#include "shell/acl/url_scope.hpp"

namespace calvex::shell {

namespace {

// The steps run in order and the first failure rejects with its own text, so the launcher runs
// only for a string URL that the scope accepts.
void open_url(const UrlLauncher& launcher, Invocation call) {
  auto url = string_arg(call, "url");
  if (!url) return void(call.reply.reject_text(url.error()));
  auto scope = UrlScope::from(call.access);
  if (!scope) return void(call.reply.reject_text(scope.error()));
  if (auto allowed = scope->check(*url); !allowed) return void(call.reply.reject_text(allowed.error()));
  if (auto opened = launcher(*url); !opened) return void(call.reply.reject_text(opened.error()));
  call.reply.resolve("null");
}

class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(UrlLauncher launcher) {
    // The launcher moves into the command, which lends it to open_url by reference on each call.
    commands_.add("open_url", [launcher = std::move(launcher)](Invocation call) {
      open_url(launcher, std::move(call));
    });
  }
  std::string_view name() const override { return "opener"; }
  const CommandTable& commands() const override { return commands_; }
  std::string page_script() const override { return std::string(opener_page_script()); }

 private:
  CommandTable commands_;
};

}  // namespace

std::string_view opener_page_script() {
  // The listener sits on window and skips events already prevented, so page handlers can cancel
  // it. Only _blank targets or Ctrl or Shift clicks with http, https, mailto or tel URLs are
  // diverted, and a rejected call is dropped silently.
  return R"js((function () {
  'use strict';
  const internals = window.__CALVEX_INTERNALS__;
  if (!internals) return;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  // A plain left click on a link that would open a new tab goes to the
  // system's handler instead; the page's own handlers run first and may cancel it.
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    if (!(e.target instanceof Element)) return;
    const link = e.target.closest('a[href], area[href]');
    if (!link || typeof link.href !== 'string') return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (_) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    e.preventDefault();
    internals.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();)js";
}

std::unique_ptr<Plugin> make_opener_plugin(UrlLauncher launcher) {
  return std::make_unique<OpenerPlugin>(std::move(launcher));
}

}  // namespace calvex::shell
