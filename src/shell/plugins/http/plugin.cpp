/*
 * Routes the five fetch commands to one client shared by every command lambda; the client holds
 * the transfer loop, the id table and one body budget per page. `fetch` parses and scope-checks
 * the request, reserves an id, starts the transfer and answers with that id at once. The head
 * later reaches the table through `complete`, where `fetch_send` picks it up. The other commands
 * act only on ids that the calling web view owns. When a page goes its entries are released, and
 * when the client goes every transfer is stopped.
 */
#include "shell/plugins/http/plugin.hpp"

#include <map>
#include <mutex>

#include "shell/core/handle.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"
#include "shell/plugins/http/base64.hpp"
#include "shell/plugins/http/resources.hpp"

namespace calvex::shell {

namespace {

// The client behind the commands: its transfer loop, its table and the body
// budget of each page.
class HttpClient {
 public:
  explicit HttpClient(const HttpLimits& limits) : limits(limits) {}
  // Every transfer stops; the loop then waits for them to end.
  ~HttpClient() { resources->release_all(); }

  // All live transfers of one page share a single budget. The map holds only weak references, so a
  // budget lives only while some transfer holds it, and expired slots are swept on every call. For
  // example, two fetches from the same label while the first still runs get the same budget; once
  // both transfers are gone, the next fetch gets a fresh one with the full page_body_budget.
  std::shared_ptr<BodyBudget> budget_for(const std::string& owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(budgets_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = budgets_[owner];
    auto budget = slot.lock();
    if (!budget) slot = budget = std::make_shared<BodyBudget>(limits.page_body_budget);
    return budget;
  }

  const HttpLimits limits;
  TransferLoop loop;  // before the table: it outlives every transfer the table holds
  // The head callback in `fetch` captures a copy of this pointer, so the table stays alive for a
  // callback that runs after the client is gone.
  const std::shared_ptr<HttpResources> resources = std::make_shared<HttpResources>();

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<BodyBudget>, std::less<>> budgets_;
};

using Client = std::shared_ptr<HttpClient>;

void fetch(const Client& client, Invocation call) {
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

  const auto& owner = call.caller.webview_label;
  // The id is taken before the transfer starts, so the head callback always has an entry to
  // complete. When the table is full, nothing is sent.
  const auto rid = client->resources->add_request(owner);
  if (!rid) return void(call.reply.reject_text(too_many_requests_text));
  auto transfer = start_http_transfer(
      client->loop, std::move(*request), std::move(*scope), client->limits, client->budget_for(owner),
      [resources = client->resources, rid = *rid](HttpOutcome head) { resources->complete(rid, std::move(head)); });
  // Attaching fails when the entry already went, for example because the page went between
  // add_request and here. The new transfer is then stopped.
  if (!client->resources->attach(*rid, transfer)) transfer->cancel();
  call.reply.resolve(std::to_string(*rid));
}

void fetch_send(const Client& client, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  client->resources->send(call.caller.webview_label, *rid, std::move(call.reply));
}

void fetch_read_body(const Client& client, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  // begin_read hands out a body once, so a second read of the same id, a request id or another
  // page's id all get invalid_rid_text.
  auto transfer = client->resources->begin_read(call.caller.webview_label, *rid);
  if (!transfer) return void(call.reply.reject_text(invalid_rid_text));
  transfer->read_body([resources = client->resources, rid = *rid, app = call.app(),
                       reply = std::move(call.reply)](std::expected<ReadBody, std::string> body) mutable {
    // The entry goes whether the read ended with bytes or with an error, so a body id serves
    // exactly one read.
    resources->end_read(rid);
    if (!body) return void(reply.reject_text(body.error()));
    // A body of tens of MiB takes a while to encode: neither on the main
    // loop nor on the transfer loop.
    app.spawn_blocking([body = std::move(*body), reply = std::move(reply)]() mutable {
      reply.resolve(base64_body_answer(body.bytes));
    });
  });
}

void fetch_cancel(const Client& client, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  // Only request ids can be cancelled here; body ids go through fetch_cancel_body.
  if (!client->resources->cancel(call.caller.webview_label, *rid)) {
    return void(call.reply.reject_text(invalid_rid_text));
  }
  call.reply.resolve("null");
}

void fetch_cancel_body(const Client& client, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  if (!client->resources->drop_body(call.caller.webview_label, *rid)) {
    return void(call.reply.reject_text(invalid_rid_text));
  }
  call.reply.resolve("null");
}

class HttpPlugin final : public Plugin {
 public:
  explicit HttpPlugin(const HttpLimits& limits) : client_(std::make_shared<HttpClient>(limits)) {
    // Each command lambda holds its own copy of the client pointer.
    auto client = client_;
    commands_.add("fetch", [client](Invocation c) { fetch(client, std::move(c)); })
        .add("fetch_send", [client](Invocation c) { fetch_send(client, std::move(c)); })
        .add("fetch_read_body", [client](Invocation c) { fetch_read_body(client, std::move(c)); })
        .add("fetch_cancel", [client](Invocation c) { fetch_cancel(client, std::move(c)); })
        .add("fetch_cancel_body", [client](Invocation c) { fetch_cancel_body(client, std::move(c)); });
  }

  std::string_view name() const override { return "http"; }
  const CommandTable& commands() const override { return commands_; }

  // Rejects any fetch_send still waiting for this page and stops all of its transfers.
  void page_gone(std::string_view webview_label) override { client_->resources->release(webview_label); }

 private:
  Client client_;
  CommandTable commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin(HttpLimits limits) {
  return std::make_unique<HttpPlugin>(limits);
}

}  // namespace calvex::shell
