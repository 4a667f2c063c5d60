#pragma once
// The HTTP client's open resources, by id: requests in flight (from `fetch`
// until `fetch_send` has its answer) and response bodies (from `fetch_send`
// until `fetch_read_body` has read them or `fetch_cancel_body`). Any thread.
//
// The table is bounded: a page that opens requests and never reads them runs
// out of ids instead of memory. Every entry belongs to the web view whose page
// opened it: only that page reaches it, and it goes when that page goes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/ipc/reply.hpp"
#include "shell/plugins/http/transfer.hpp"

namespace calvex::shell {

using ResourceId = std::uint64_t;
using HttpOutcome = std::expected<HttpResponse, std::string>;

// {status, statusText, url, headers: [[name, value], ...], rid}
nlohmann::ordered_json fetch_send_answer(const HttpResponse& response, ResourceId body_rid);

inline constexpr std::string_view invalid_rid_text = "invalid resource id";
inline constexpr std::string_view too_many_requests_text = "too many open HTTP requests";

class HttpResources {
 public:
  using Transfer = std::shared_ptr<TransferControl>;

  explicit HttpResources(std::size_t max_open = 256) : max_open_(max_open) {}

  // A request about to start; nullopt when the table is full.
  std::optional<ResourceId> add_request(std::string owner);
  // The transfer that serves the request. False when the request is gone
  // already (the page cancelled it or went): the caller stops the transfer.
  bool attach(ResourceId rid, Transfer transfer);

  // The transfer's head or error. A `fetch_send` that already waits is
  // answered now; otherwise the outcome waits for it. Dropped when the
  // request was cancelled.
  void complete(ResourceId rid, HttpOutcome outcome);

  // `fetch_send`: answers with the response (its body stored under a new id)
  // or the request's error, now or when the head arrives.
  void send(std::string_view owner, ResourceId rid, ReplyChannel reply);

  // `fetch_cancel`: stops the transfer; a waiting `fetch_send` is rejected.
  // False for an id that names no request.
  bool cancel(std::string_view owner, ResourceId rid);

  // `fetch_read_body`: the transfer whose body the page now reads, once;
  // the body stays in the table (and goes with its page) until end_read.
  Transfer begin_read(std::string_view owner, ResourceId rid);
  void end_read(ResourceId rid);
  // `fetch_cancel_body`: stops the rest of the body.
  bool drop_body(std::string_view owner, ResourceId rid);

  // The page of `owner` went away: its transfers stop, its entries go and a
  // `fetch_send` still waiting is rejected with page_gone_text (no page reads
  // it; the engine's request is settled).
  void release(std::string_view owner);
  // The client goes: every transfer stops.
  void release_all();

  std::size_t open_count() const;

 private:
  struct Request {
    Transfer transfer;
    std::optional<HttpOutcome> outcome;
    std::optional<ReplyChannel> waiting;
  };
  struct Body {
    Transfer transfer;
    bool reading = false;
  };
  struct Entry {
    std::string owner;
    std::variant<Request, Body> value;
  };
  using Entries = std::map<ResourceId, Entry>;

  // Under the lock: the entry of `rid` if `owner` opened it, else end.
  Entries::iterator find(std::string_view owner, ResourceId rid);

  // Under the lock: the answer for a finished request, its body stored.
  std::expected<std::string, std::string> settle(std::string owner, Transfer transfer, HttpOutcome outcome);

  // Under the lock: removes the entry; its transfer stops.
  Entries::iterator erase(Entries::iterator entry);

  const std::size_t max_open_;
  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  Entries entries_;
};

}  // namespace calvex::shell
