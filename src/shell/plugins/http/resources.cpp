/*
 * Keeps the id table behind the fetch commands under one mutex. An id names a Request until its
 * head is answered, and the answer carries a new id that names a Body until it is read or dropped.
 * The head and fetch_send may arrive in either order, and whichever comes second settles the
 * entry: the Request is erased and its transfer moves under a fresh body id. Reply channels are
 * moved out and answered only after the lock is released. Every page-facing call checks the owner,
 * except end_read, which gets an id that begin_read already matched.
 */
#include "shell/plugins/http/resources.hpp"

#include <vector>

#include "shell/ipc/invocation.hpp"

namespace calvex::shell {

using nlohmann::ordered_json;

ordered_json fetch_send_answer(const HttpResponse& response, ResourceId body_rid) {
  ordered_json headers = ordered_json::array();
  // Headers keep the response's order, duplicates included, as [name, value] pairs.
  for (const auto& [name, value] : response.headers) headers.push_back({name, value});
  return {{"status", response.status},
          {"statusText", response.status_text},
          {"url", response.url},
          {"headers", std::move(headers)},
          {"rid", body_rid}};
}

std::optional<ResourceId> HttpResources::add_request(std::string owner) {
  std::lock_guard lock(mutex_);
  // Requests and bodies both count: with the default of 256, the 257th open entry of any kind is
  // refused.
  if (entries_.size() >= max_open_) return std::nullopt;
  // next_ only grows, so an id is never reused even after its entry is gone.
  const ResourceId rid = next_++;
  entries_.emplace(rid, Entry{std::move(owner), Request{}});
  return rid;
}

bool HttpResources::attach(ResourceId rid, Transfer transfer) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(rid);
  // No owner check here: attach is called with the id that fetch just created.
  auto* request = found == entries_.end() ? nullptr : std::get_if<Request>(&found->second.value);
  if (!request) return false;
  request->transfer = std::move(transfer);
  return true;
}

HttpResources::Entries::iterator HttpResources::find(std::string_view owner, ResourceId rid) {
  const auto found = entries_.find(rid);
  // An entry of another page looks the same as a missing id, so a page cannot tell that the entry
  // exists.
  return found != entries_.end() && found->second.owner == owner ? found : entries_.end();
}

HttpResources::Entries::iterator HttpResources::erase(Entries::iterator entry) {
  const auto& value = entry->second.value;
  const auto* request = std::get_if<Request>(&value);
  const Transfer& transfer = request ? request->transfer : std::get<Body>(value).transfer;
  // cancel only posts a stop to the transfer loop, so holding the lock here does not wait on the
  // transfer.
  if (transfer) transfer->cancel();
  return entries_.erase(entry);
}

std::expected<std::string, std::string> HttpResources::settle(std::string owner, Transfer transfer,
                                                              HttpOutcome outcome) {
  // An error creates no body entry. The request is already erased, so its id is simply gone.
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // The body takes the request's place in the table, so this never overflows it.
  const ResourceId body_rid = next_++;
  // With the replace handler, invalid UTF-8 in a header value or status text is replaced instead
  // of throwing while the lock is held.
  auto answer = fetch_send_answer(*outcome, body_rid).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  entries_.emplace(body_rid, Entry{std::move(owner), Body{std::move(transfer)}});
  return answer;
}

void HttpResources::complete(ResourceId rid, HttpOutcome outcome) {
  std::optional<ReplyChannel> reply;
  std::expected<std::string, std::string> answer;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(rid);
    if (found == entries_.end()) return;  // cancelled meanwhile
    auto& request = std::get<Request>(found->second.value);
    // No fetch_send is waiting yet, so the outcome is stored and the entry stays a Request until
    // send arrives.
    if (!request.waiting) {
      request.outcome = std::move(outcome);
      return;
    }
    reply = std::move(request.waiting);
    auto owner = std::move(found->second.owner);
    auto transfer = std::move(request.transfer);
    entries_.erase(found);
    answer = settle(std::move(owner), std::move(transfer), std::move(outcome));
  }
  if (answer) {
    reply->resolve(std::move(*answer));
  } else {
    reply->reject_text(answer.error());
  }
}

void HttpResources::send(std::string_view owner, ResourceId rid, ReplyChannel reply) {
  std::expected<std::string, std::string> answer;
  {
    std::lock_guard lock(mutex_);
    const auto found = find(owner, rid);
    auto* request = found == entries_.end() ? nullptr : std::get_if<Request>(&found->second.value);
    // A second fetch_send while one already waits is rejected, and the waiting one is left
    // untouched; the same rejection covers body ids and other pages' ids.
    if (!request || request->waiting) {
      answer = std::unexpected(std::string(invalid_rid_text));
    } else if (!request->outcome) {
      // The reply is kept; complete answers it once the head or its error arrives.
      request->waiting = std::move(reply);
      return;
    } else {
      auto outcome = std::move(*request->outcome);
      auto transfer = std::move(request->transfer);
      entries_.erase(found);
      answer = settle(std::string(owner), std::move(transfer), std::move(outcome));
    }
  }
  if (answer) {
    reply.resolve(std::move(*answer));
  } else {
    reply.reject_text(answer.error());
  }
}

bool HttpResources::cancel(std::string_view owner, ResourceId rid) {
  std::optional<ReplyChannel> waiting;
  {
    std::lock_guard lock(mutex_);
    const auto found = find(owner, rid);
    auto* request = found == entries_.end() ? nullptr : std::get_if<Request>(&found->second.value);
    if (!request) return false;
    waiting = std::move(request->waiting);
    // Any head that arrives later finds no entry, and complete drops it.
    erase(found);
  }
  if (waiting) waiting->reject_text(request_cancelled_text);
  return true;
}

HttpResources::Transfer HttpResources::begin_read(std::string_view owner, ResourceId rid) {
  std::lock_guard lock(mutex_);
  const auto found = find(owner, rid);
  auto* body = found == entries_.end() ? nullptr : std::get_if<Body>(&found->second.value);
  // The entry stays in the table while the body is read, so drop_body and release can still stop
  // the transfer.
  if (!body || body->reading || !body->transfer) return nullptr;
  body->reading = true;
  return body->transfer;
}

void HttpResources::end_read(ResourceId rid) {
  std::lock_guard lock(mutex_);
  // Erasing by key does nothing if release or drop_body already removed the entry, and no cancel
  // is needed because the read has ended.
  entries_.erase(rid);
}

bool HttpResources::drop_body(std::string_view owner, ResourceId rid) {
  std::lock_guard lock(mutex_);
  const auto found = find(owner, rid);
  if (found == entries_.end() || !std::holds_alternative<Body>(found->second.value)) return false;
  erase(found);
  return true;
}

void HttpResources::release(std::string_view owner) {
  std::vector<ReplyChannel> orphaned;  // answered outside the lock
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner != owner) {
        ++it;
        continue;
      }
      // Only a request with a waiting fetch_send has a reply to reject; every other entry just
      // stops its transfer.
      if (auto* request = std::get_if<Request>(&it->second.value); request && request->waiting) {
        orphaned.push_back(std::move(*request->waiting));
      }
      it = erase(it);
    }
  }
  for (auto& reply : orphaned) reply.reject_text(page_gone_text);
}

void HttpResources::release_all() {
  std::lock_guard lock(mutex_);
  // Replies still waiting are dropped along with their entries, not rejected.
  for (auto it = entries_.begin(); it != entries_.end();) it = erase(it);
}

std::size_t HttpResources::open_count() const {
  std::lock_guard lock(mutex_);
  // The count covers requests and bodies alike.
  return entries_.size();
}

}  // namespace calvex::shell
