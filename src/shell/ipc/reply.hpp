#pragma once
// The reply channel of one page call: a one-shot slot holding the responder.
// Whoever replies first takes the responder out under the slot's lock; later
// replies find the slot empty and deliver nothing. Replies from other threads
// are handed to the main loop, where the responder always runs. A slot that
// goes unanswered (a job that failed after taking the call, a page's waiting
// call dropped with the page) rejects its call with dropped_reply_text, also
// on the main loop: the call settles, and the engine's request it holds is
// released where the engine expects it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/main_loop.hpp"

namespace calvex::shell {

struct InvokeResponse {
  enum class Kind {
    resolved,   // the command's result
    rejected,   // the command's error value (argument errors included)
    refused,    // the access check turned the call away
    not_found,  // allowed, but no command of that name
  };
  Kind kind = Kind::resolved;
  std::string json;  // JSON text of the result or of the error value
  // A result of raw bytes instead (in `json`), sent as application/octet-stream:
  // a file's contents need no number array four times their size.
  bool bytes = false;
};

// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

using Responder = std::move_only_function<void(InvokeResponse)>;

inline constexpr std::string_view dropped_reply_text = "the command ended without an answer";

class ReplyChannel {
 public:
  ReplyChannel() = default;  // answers nothing
  ReplyChannel(std::shared_ptr<MainLoop> loop, Responder responder);

  ReplyChannel(ReplyChannel&&) noexcept = default;
  ReplyChannel& operator=(ReplyChannel&&) noexcept = default;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;

  // Each returns false when the call had already been answered.
  bool resolve(std::string json_text);
  bool resolve_bytes(std::string bytes);
  bool reject(const nlohmann::ordered_json& error);
  bool reject_text(std::string_view text);  // the text as a JSON string
  bool send(InvokeResponse response);

  bool answered() const;

  // A second handle on the same slot: the framework keeps one while the
  // handler owns the invocation, so that it can answer a name nobody handled.
  ReplyChannel share() const;

 private:
  struct Slot {
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();
    std::mutex mutex;
    Responder responder;
    std::shared_ptr<MainLoop> loop;
  };
  explicit ReplyChannel(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

  std::shared_ptr<Slot> slot_;
};

}  // namespace calvex::shell
