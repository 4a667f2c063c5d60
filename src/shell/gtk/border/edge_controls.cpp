/*
 * Watches, through a script in its own script world, which page controls reach the window's edges,
 * and turns each report into window rectangles for the resize border. follow_edge_controls
 * installs the script with on_report as its handler, bound to the border. on_report takes the zoom
 * from the border's web view and passes the text to parse_edge_controls. The resulting rectangles
 * replace the border's openings through open_resize_border_over, and a refused report leaves the
 * previous openings in place.
 */
#include "shell/gtk/border/edge_controls.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/border/resize_border.hpp"
#include "shell/gtk/world/world_script.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* world = "calvex-edge-controls";
constexpr const char* channel = "calvexEdgeControls";
// Checked before any parsing, so an oversized report costs no JSON work.
constexpr std::size_t max_report_bytes = 16 * 1024;
// Scaled coordinates beyond this are refused, which keeps them well inside int range for the casts
// below.
constexpr double max_coordinate = 1e6;

// Runs once the top document has been parsed. Layout changes without a DOM
// change (a resize, a scroll, a transition, fonts arriving) are watched too;
// each batch of changes is measured once, in the next frame, and only a
// changed list is sent. The control selector is the drag region's.
constexpr const char* script = R"JS((function () {
  'use strict';
  const controls = 'a, button, input, select, textarea, label, [contenteditable], [role="button"]';
  const reach = 8;
  const limit = 64;
  let sent = null;
  let queued = false;
  function measure() {
    queued = false;
    const width = window.innerWidth, height = window.innerHeight;
    const found = [];
    for (const element of document.querySelectorAll(controls)) {
      const r = element.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) continue;
      if (r.left >= reach && r.top >= reach && r.right <= width - reach && r.bottom <= height - reach) continue;
      if (element.checkVisibility && !element.checkVisibility({ visibilityProperty: true })) continue;
      found.push([r.left, r.top, r.right, r.bottom]);
      if (found.length === limit) break;
    }
    const report = JSON.stringify(found);
    if (report === sent) return;
    sent = report;
    window.webkit.messageHandlers.calvexEdgeControls.postMessage(report);
  }
  function queue() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(measure);
  }
  new MutationObserver(queue).observe(document, { childList: true, subtree: true, attributes: true });
  for (const type of ['resize', 'load', 'scroll', 'transitionend', 'animationend']) {
    window.addEventListener(type, queue, true);
  }
  if (document.fonts) document.fonts.ready.then(queue);
  queue();
})();)JS";

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer border) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(border));
  if (!text || !WEBKIT_IS_WEB_VIEW(content)) return;
  // The script measures in CSS pixels, and the zoom level converts them to window pixels: a left
  // edge of 10 at zoom 1.5 becomes 15.
  const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(content));
  if (auto controls = parse_edge_controls(text.get(), zoom)) {
    open_resize_border_over(static_cast<GtkWidget*>(border), std::move(*controls));
  }
}

}  // namespace

std::optional<std::vector<GdkRectangle>> parse_edge_controls(std::string_view report, double zoom) {
  // !(zoom > 0) also refuses a NaN zoom, because every comparison with NaN is false.
  if (report.size() > max_report_bytes || !(zoom > 0) || !std::isfinite(zoom)) return std::nullopt;
  // With exceptions turned off, invalid JSON gives a discarded value, which is not an array and is
  // refused on the next line.
  const auto list = nlohmann::json::parse(report, nullptr, false);
  if (!list.is_array() || list.size() > max_edge_controls) return std::nullopt;
  std::vector<GdkRectangle> controls;
  controls.reserve(list.size());
  for (const auto& entry : list) {
    // One bad entry refuses the whole report.
    if (!entry.is_array() || entry.size() != 4) return std::nullopt;
    double edges[4];
    for (std::size_t i = 0; i < 4; ++i) {
      if (!entry[i].is_number()) return std::nullopt;
      edges[i] = entry[i].get<double>() * zoom;
      if (!std::isfinite(edges[i]) || std::abs(edges[i]) > max_coordinate) return std::nullopt;
    }
    // Rounding outwards keeps the whole control inside its rectangle: left 10.4 and right 20.2
    // become 10 and 21, a width of 11.
    const int left = static_cast<int>(std::floor(edges[0])), top = static_cast<int>(std::floor(edges[1]));
    const int right = static_cast<int>(std::ceil(edges[2])), bottom = static_cast<int>(std::ceil(edges[3]));
    // A reversed entry is refused, so width and height are never negative; an entry with zero size
    // is kept.
    if (right < left || bottom < top) return std::nullopt;
    controls.push_back({left, top, right - left, bottom - top});
  }
  return controls;
}

void follow_edge_controls(WebKitWebView* view, GtkWidget* border) {
  // A null border means the window got no band from add_content_with_resize_border, so there is
  // nothing to report to.
  if (!border) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Without the reports the band lies over the whole edge, as it does before the first one.
  if (auto added = add_world_script(manager,
                                    {world, channel, script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END},
                                    on_report, G_OBJECT(border));
      !added) {
    g_warning("edge controls: %s", added.error().c_str());
  }
}

}  // namespace calvex::shell::gtk
