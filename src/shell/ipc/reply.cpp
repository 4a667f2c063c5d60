/*
 * Implements the one-shot reply slot. Every ReplyChannel handle shares one Slot; send takes the
 * responder out under the mutex and runs it outside the lock. The Slot's destructor runs when the
 * last handle goes and rejects a call nobody answered.
 */
#include "shell/ipc/reply.hpp"

namespace calvex::shell {

ReplyChannel::ReplyChannel(std::shared_ptr<MainLoop> loop, Responder responder)
    : slot_(std::make_shared<Slot>()) {
  slot_->responder = std::move(responder);
  slot_->loop = std::move(loop);
}

ReplyChannel::Slot::~Slot() {
  if (!responder) return;
  try {
    InvokeResponse dropped{InvokeResponse::Kind::rejected, json_string(dropped_reply_text)};
    // With no loop, the dropped rejection runs on whichever thread freed the last handle.
    if (!loop) {
      responder(std::move(dropped));
      return;
    }
    loop->post([responder = std::move(responder), dropped = std::move(dropped)]() mutable {
      responder(std::move(dropped));
    });
  } catch (...) {
    // Only an exhausted heap gets here; the call then stays unsettled.
  }
}

bool ReplyChannel::resolve(std::string json_text) {
  return send({InvokeResponse::Kind::resolved, std::move(json_text)});
}

bool ReplyChannel::resolve_bytes(std::string bytes) {
  return send({InvokeResponse::Kind::resolved, std::move(bytes), true});
}

std::string json_string(std::string_view text) {
  return nlohmann::ordered_json(std::string(text))
      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ReplyChannel::reject(const nlohmann::ordered_json& error) {
  return send({InvokeResponse::Kind::rejected,
               error.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
}

bool ReplyChannel::reject_text(std::string_view text) {
  return send({InvokeResponse::Kind::rejected, json_string(text)});
}

bool ReplyChannel::send(InvokeResponse response) {
  if (!slot_) return false;
  Responder responder;
  std::shared_ptr<MainLoop> loop;
  {
    std::lock_guard lock(slot_->mutex);
    if (!slot_->responder) return false;
    responder = std::move(slot_->responder);
    // Set to null explicitly because a moved-from move_only_function is left in an unspecified
    // state; null is what answered() and later sends test.
    slot_->responder = nullptr;
    loop = slot_->loop;
  }
  // The responder runs outside the lock, so a responder that replies again on this channel finds
  // it empty instead of deadlocking.
  if (!loop || loop->on_main_thread()) {
    responder(std::move(response));
  } else {
    loop->post([responder = std::move(responder), response = std::move(response)]() mutable {
      responder(std::move(response));
    });
  }
  return true;
}

bool ReplyChannel::answered() const {
  // A default-constructed or moved-from channel has no slot and reports itself answered.
  if (!slot_) return true;
  std::lock_guard lock(slot_->mutex);
  return !slot_->responder;
}

ReplyChannel ReplyChannel::share() const { return ReplyChannel(slot_); }

}  // namespace calvex::shell
