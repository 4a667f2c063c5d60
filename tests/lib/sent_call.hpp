#pragma once
// A command sent straight to the host's handler, as the framework does after
// the access check, from a local page of window `main`. The reply may come
// later from a pool job; it is kept for the test to wait on.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "lib/invoke_handler.hpp"
#include "shell/ipc/invocation.hpp"

namespace calvex::lib::testing {

struct Reply {
  shell::InvokeResponse::Kind kind;
  std::string json;
};

struct SentCall {
  bool handled = false;
  std::shared_future<Reply> reply;

  bool answered() const { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // The reply, once it comes; none after `limit`.
  std::optional<Reply> await(std::chrono::seconds limit = std::chrono::seconds(60)) const {
    if (reply.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return reply.get();
  }
};

inline SentCall send_call(const shell::AppHandle& app, std::string command,
                          nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
  auto promise = std::make_shared<std::promise<Reply>>();
  SentCall call;
  call.reply = promise->get_future().share();
  shell::Invocation invocation{
      std::move(command), std::move(args),
      shell::ReplyChannel(nullptr,
                          [promise](shell::InvokeResponse response) {
                            promise->set_value({response.kind, response.json});
                          }),
      shell::InvokeCaller{app, "main", "main", shell::CallerOrigin::local()}, shell::CommandScope{}};
  call.handled = invoke_handler(std::move(invocation));
  return call;
}

}  // namespace calvex::lib::testing
