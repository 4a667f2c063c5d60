/*
 * Handles event names, payload encoding and listener bookkeeping for page events. Payloads are
 * turned into an ASCII JS string literal once, then wrapped in per-webview delivery scripts. The
 * listener list is guarded by a mutex, capped per page and keyed by webview label. deliveries()
 * groups matching listener ids by webview under the lock and builds the scripts after releasing
 * it.
 */
#include "shell/core/event_bus.hpp"

#include <algorithm>

namespace calvex::shell {

using nlohmann::ordered_json;

// Uses explicit ASCII ranges rather than locale-dependent classification. "app:ready" passes,
// while "my event" fails on the space and "" fails outright.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::string invalid_event_name_text(std::string_view name) {
  return "invalid event name `" + std::string(name) +
         "`: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed";
}

// The inner dump writes compact UTF-8 text, and the outer one re-encodes that text as an
// ASCII-only JSON string. The replace handler swaps invalid UTF-8 for U+FFFD instead of throwing.
// For example, {"a":1} becomes the literal "{\"a\":1}".
std::string event_payload_literal(const ordered_json& payload) {
  // Twice encoded: the payload's JSON text becomes one JS string literal
  // (ASCII only, so U+2028/U+2029 and quotes cannot end it) that the page
  // parses as data.
  return ordered_json(payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace))
      .dump(-1, ' ', true, ordered_json::error_handler_t::replace);
}

std::string event_delivery_script(std::string_view event, const std::vector<std::uint32_t>& ids,
                                  std::string_view payload_literal) {
  // Each listener parses the one shared text for itself, so every handler gets
  // a payload of its own, as if each had been sent alone.
  std::string script =
      "(function(e,ids,s){var b=window.__CALVEX_INTERNALS__;if(!b)return;"
      "for(var i=0;i<ids.length;i++)b.deliverEvent({event:e,id:ids[i],payload:JSON.parse(s)});})(";
  // The event name goes in as a quoted JSON string and the ids as an array such as [3,7], so
  // neither can break the surrounding script.
  script += ordered_json(std::string(event)).dump(-1, ' ', true);
  script += ',';
  script += ordered_json(ids).dump();
  script += ',';
  // Reserves space before appending the payload, which may be large.
  script.reserve(script.size() + payload_literal.size() + 2);
  script += payload_literal;
  script += ");";
  return script;
}

std::string too_many_listeners_text() {
  return "too many event listeners on this page (at most " +
         std::to_string(max_listeners_per_page) + ")";
}

std::expected<std::uint32_t, std::string> EventBus::listen(std::string webview_label,
                                                           std::string event,
                                                           std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  // This count is a linear scan over all listeners. The cap is checked before an id is taken, so a
  // refused listen uses up no id.
  const auto held = std::count_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    return l.webview_label == webview_label;
  });
  if (static_cast<std::size_t>(held) >= max_listeners_per_page) {
    return std::unexpected(too_many_listeners_text());
  }
  const auto id = next_id_++;
  // When the counter wraps, 0 is skipped, so the id after 4294967295 is 1.
  if (next_id_ == 0) next_id_ = 1;
  listeners_.push_back({id, std::move(webview_label), std::move(event), handler});
  return id;
}

bool EventBus::unlisten(std::string_view webview_label, std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Label, event and id must all match. An id held by another page or under another event name
  // removes nothing, and the call returns false.
  return std::erase_if(listeners_, [&](const Listener& l) {
           return l.id == id && l.event == event && l.webview_label == webview_label;
         }) > 0;
}

void EventBus::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  // Drops every listener of the page, whatever its event.
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

std::vector<EventBus::Delivery> EventBus::deliveries(std::string_view event,
                                                     std::string_view payload_literal) const {
  // A vector of pairs keeps webviews in the order their first listener appears.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> by_webview;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : listeners_) {
      if (l.event != event) continue;
      auto slot = std::find_if(by_webview.begin(), by_webview.end(),
                               [&](const auto& e) { return e.first == l.webview_label; });
      if (slot == by_webview.end()) {
        by_webview.push_back({l.webview_label, {}});
        slot = std::prev(by_webview.end());
      }
      slot->second.push_back(l.id);
    }
  }
  // Scripts are built after the lock is released, so payload-sized string work does not hold the
  // mutex. For example, listeners 1 on "main", 2 on "side" and 3 on "main", all for event x, give
  // two deliveries: main with [1,3] and side with [2].
  std::vector<Delivery> out;
  for (auto& [label, ids] : by_webview) {
    out.push_back({label, event_delivery_script(event, ids, payload_literal)});
  }
  return out;
}

}  // namespace calvex::shell
