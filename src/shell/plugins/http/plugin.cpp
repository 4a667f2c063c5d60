#include "shell/plugins/http/plugin.hpp"

#include "shell/core/handle.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"
#include "shell/plugins/http/base64.hpp"
#include "shell/plugins/http/resources.hpp"

namespace calvex::shell {

namespace {

using Resources = std::shared_ptr<HttpResources>;

void fetch(const Resources& resources, const HttpLimits& limits, Invocation call) {
  auto config = json_arg(call, "clientConfig");
  if (!config) return void(call.reply.reject_text(config.error()));
  auto request = parse_client_config(**config);
  if (!request) return void(call.reply.reject_text(request.error()));
  auto scope = UrlScope::from(call.access);
  if (!scope) return void(call.reply.reject_text(scope.error()));
  // Refused before anything is sent.
  if (auto allowed = scope->check(request->url.text); !allowed) {
    return void(call.reply.reject_text(allowed.error()));
  }

  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  const auto rid = resources->add_request(call.caller.webview_label, cancelled);
  if (!rid) return void(call.reply.reject_text(too_many_requests_text));
  call.app().spawn_blocking([resources, limits, rid = *rid, request = std::move(*request),
                             scope = std::move(*scope), cancelled]() mutable {
    resources->complete(rid, perform_http_request(std::move(request), scope, *cancelled, limits));
  });
  call.reply.resolve(std::to_string(*rid));
}

void fetch_send(const Resources& resources, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  resources->send(call.caller.webview_label, *rid, std::move(call.reply));
}

void fetch_read_body(const Resources& resources, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  auto body = resources->take_body(call.caller.webview_label, *rid);
  if (!body) return void(call.reply.reject_text(invalid_rid_text));
  // A body of tens of MiB takes a while to encode: not on the main loop.
  call.app().spawn_blocking([body = std::move(*body), reply = std::move(call.reply)]() mutable {
    reply.resolve(base64_body_answer(body));
  });
}

void fetch_cancel(const Resources& resources, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  if (!resources->cancel(call.caller.webview_label, *rid)) return void(call.reply.reject_text(invalid_rid_text));
  call.reply.resolve("null");
}

void fetch_cancel_body(const Resources& resources, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  if (!resources->drop_body(call.caller.webview_label, *rid)) return void(call.reply.reject_text(invalid_rid_text));
  call.reply.resolve("null");
}

class HttpPlugin final : public Plugin {
 public:
  explicit HttpPlugin(HttpLimits limits) : resources_(std::make_shared<HttpResources>()) {
    auto resources = resources_;
    commands_
        .add("fetch", [resources, limits](Invocation c) { fetch(resources, limits, std::move(c)); })
        .add("fetch_send", [resources](Invocation c) { fetch_send(resources, std::move(c)); })
        .add("fetch_read_body",
             [resources](Invocation c) { fetch_read_body(resources, std::move(c)); })
        .add("fetch_cancel", [resources](Invocation c) { fetch_cancel(resources, std::move(c)); })
        .add("fetch_cancel_body",
             [resources](Invocation c) { fetch_cancel_body(resources, std::move(c)); });
  }

  std::string_view name() const override { return "http"; }
  const CommandTable& commands() const override { return commands_; }

  void page_gone(std::string_view webview_label) override { resources_->release(webview_label); }

 private:
  Resources resources_;
  CommandTable commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin(HttpLimits limits) {
  return std::make_unique<HttpPlugin>(limits);
}

}  // namespace calvex::shell
