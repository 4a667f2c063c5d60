#pragma once
// Host-to-page events. Pages register listeners through `plugin:event|listen`;
// an emitted event is delivered by evaluating a call into the bridge's
// deliverEvent in the main frame of each web view that listens to it. The
// payload travels as data (a JSON string literal parsed by JSON.parse), never
// as code.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace calvex::shell {

// Event names: non-empty, ASCII letters and digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);
std::string invalid_event_name_text(std::string_view name);

// The payload as a JS string literal of its JSON text: made once per emit,
// whatever the number of listeners.
std::string event_payload_literal(const nlohmann::ordered_json& payload);

// The script that hands the payload (its literal) to the listeners `ids` of `event`.
std::string event_delivery_script(std::string_view event, const std::vector<std::uint32_t>& ids,
                                  std::string_view payload_literal);

// Listeners one page may hold at once; far beyond what a page needs, small
// enough that a page cannot grow the host without bound.
inline constexpr std::size_t max_listeners_per_page = 1024;
std::string too_many_listeners_text();

class EventBus {
 public:
  struct Delivery {
    std::string webview_label;
    std::string script;
  };

  // Registers a listener of the web view; returns its event id (never 0), or
  // the error when the page already has as many listeners as it may.
  std::expected<std::uint32_t, std::string> listen(std::string webview_label, std::string event,
                                                   std::uint64_t handler);
  // False when no such listener was registered.
  bool unlisten(std::string_view webview_label, std::string_view event, std::uint32_t id);
  // A page that (re)loads loses its listeners.
  void forget_webview(std::string_view webview_label);

  // One delivery script per web view with listeners of `event`.
  std::vector<Delivery> deliveries(std::string_view event, std::string_view payload_literal) const;

 private:
  struct Listener {
    std::uint32_t id;
    std::string webview_label;
    std::string event;
    std::uint64_t handler;
  };
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace calvex::shell
