/*
 * Checks a JSON build configuration and a JSON package file, then turns them into C++ source text:
 * the body of a function that builds AppConfiguration and the body of one that builds
 * PackageRecord. emit_configuration reads the top-level sections in a fixed order and appends one
 * assignment statement for each accepted setting to a string stream. Window entries go through
 * emit_window, which looks up each key in window_keys and has window_value render it by its Kind;
 * the security section is handed to emit_security. Every rejection throws through Where::fail, so
 * the first bad entry stops generation with its file and key path. The package file is read only
 * after the whole configuration is accepted, and its record reuses the configuration's product
 * name and version.
 */
#include "config_emit.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "cpp_text.hpp"
#include "security_emit.hpp"

namespace calvex::tools {
namespace {

// Selects how window_value checks a value and which C++ expression it writes; optional_kind uses
// it to decide whether a JSON null is allowed.
enum class Kind {
  text, boolean, number, opt_text, opt_number, opt_bool, url, prevent_overflow, theme,
  title_bar_style, position, effects, color, throttling, path, data_store_id, scroll_bar_style
};

// Pairs a JSON key of a window entry with the WindowSettings field it assigns; for example
// "userAgent" is written as w.user_agent.
struct WindowKey {
  std::string_view key;
  std::string_view field;
  Kind kind;
};

// Every key of the window configuration, in its key order.
constexpr WindowKey window_keys[] = {
    {"label", "label", Kind::text},
    {"create", "create", Kind::boolean},
    {"url", "url", Kind::url},
    {"userAgent", "user_agent", Kind::opt_text},
    {"dragDropEnabled", "drag_drop_enabled", Kind::boolean},
    {"center", "center", Kind::boolean},
    {"x", "x", Kind::opt_number},
    {"y", "y", Kind::opt_number},
    {"width", "width", Kind::number},
    {"height", "height", Kind::number},
    {"minWidth", "min_width", Kind::opt_number},
    {"minHeight", "min_height", Kind::opt_number},
    {"maxWidth", "max_width", Kind::opt_number},
    {"maxHeight", "max_height", Kind::opt_number},
    {"preventOverflow", "prevent_overflow", Kind::prevent_overflow},
    {"resizable", "resizable", Kind::boolean},
    {"maximizable", "maximizable", Kind::boolean},
    {"minimizable", "minimizable", Kind::boolean},
    {"closable", "closable", Kind::boolean},
    {"title", "title", Kind::text},
    {"fullscreen", "fullscreen", Kind::boolean},
    {"focus", "focus", Kind::boolean},
    {"focusable", "focusable", Kind::boolean},
    {"transparent", "transparent", Kind::boolean},
    {"maximized", "maximized", Kind::boolean},
    {"visible", "visible", Kind::boolean},
    {"decorations", "decorations", Kind::boolean},
    {"alwaysOnBottom", "always_on_bottom", Kind::boolean},
    {"alwaysOnTop", "always_on_top", Kind::boolean},
    {"visibleOnAllWorkspaces", "visible_on_all_workspaces", Kind::boolean},
    {"contentProtected", "content_protected", Kind::boolean},
    {"skipTaskbar", "skip_taskbar", Kind::boolean},
    {"windowClassname", "window_classname", Kind::opt_text},
    {"noRedirectionBitmap", "no_redirection_bitmap", Kind::boolean},
    {"theme", "theme", Kind::theme},
    {"titleBarStyle", "title_bar_style", Kind::title_bar_style},
    {"trafficLightPosition", "traffic_light_position", Kind::position},
    {"hiddenTitle", "hidden_title", Kind::boolean},
    {"acceptFirstMouse", "accept_first_mouse", Kind::boolean},
    {"tabbingIdentifier", "tabbing_identifier", Kind::opt_text},
    {"additionalBrowserArgs", "additional_browser_args", Kind::opt_text},
    {"shadow", "shadow", Kind::boolean},
    {"windowEffects", "window_effects", Kind::effects},
    {"incognito", "incognito", Kind::boolean},
    {"parent", "parent", Kind::opt_text},
    {"proxyUrl", "proxy_url", Kind::opt_text},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", Kind::boolean},
    {"browserExtensionsEnabled", "browser_extensions_enabled", Kind::boolean},
    {"useHttpsScheme", "use_https_scheme", Kind::boolean},
    {"devtools", "devtools", Kind::opt_bool},
    {"backgroundColor", "background_color", Kind::color},
    {"backgroundThrottling", "background_throttling", Kind::throttling},
    {"javascriptDisabled", "javascript_disabled", Kind::boolean},
    {"allowLinkPreview", "allow_link_preview", Kind::boolean},
    {"disableInputAccessoryView", "disable_input_accessory_view", Kind::boolean},
    {"dataDirectory", "data_directory", Kind::path},
    {"dataStoreIdentifier", "data_store_identifier", Kind::data_store_id},
    {"scrollBarStyle", "scroll_bar_style", Kind::scroll_bar_style},
    {"limitNavigationsToAppBoundDomains", "limit_navigations_to_app_bound_domains", Kind::boolean},
    {"activityName", "activity_name", Kind::opt_text},
    {"createdByActivityName", "created_by_activity_name", Kind::opt_text},
    {"requestedBySceneIdentifier", "requested_by_scene_identifier", Kind::opt_text},
    {"generalAutofillEnabled", "general_autofill_enabled", Kind::boolean},
};

// Matches the JSON string exactly and case-sensitively against the given pairs and returns the
// paired C++ text; for theme, "dark" yields Theme::dark, while "Dark" fails with unknown value.
std::string enum_value(const json& value, const Where& where,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> choices) {
  const std::string text = get_string(value, where);
  for (auto [name, cpp] : choices) {
    if (name == text) return std::string(cpp);
  }
  where.fail("unknown value \"" + text + "\"");
}

std::uint8_t byte_value(const json& value, const Where& where) {
  // Only non-negative JSON integers pass, so 1.0 or -1 fails even though it lies in range, because
  // nlohmann reports neither as number_unsigned.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) where.fail("expected 0 to 255");
  return static_cast<std::uint8_t>(value.get<std::uint64_t>());
}

std::string color_value(const json& value, const Where& where) {
  // Accepts exactly three or four elements; each element is then checked by byte_value with its
  // own index in the error path.
  if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
    where.fail("expected [red, green, blue] or [red, green, blue, alpha]");
  }
  std::string out = "Color{";
  // Always writes four components, and a missing alpha becomes 255, so [10, 20, 30] becomes
  // Color{10, 20, 30, 255}.
  for (std::size_t i = 0; i < 4; ++i) {
    out += std::to_string(i < value.size() ? byte_value(value[i], where.index(i)) : 255);
    out += i < 3 ? ", " : "}";
  }
  return out;
}

double finite_number(const json& value, const Where& where) {
  // Rejects infinity and NaN so that only finite values reach cpp_double.
  double number = get_number(value, where);
  if (!std::isfinite(number)) where.fail("expected a finite number");
  return number;
}

// Returns the C++ expression for one non-null window value; its checks depend only on key.kind,
// and every error is reported at the key's own path.
std::string window_value(const WindowKey& key, const json& value, const Where& where) {
  switch (key.kind) {
    case Kind::text:
      return cpp_string(get_string(value, where));
    case Kind::boolean:
    // Both booleans are written the same way because emit_window has already handled null for
    // opt_bool.
    case Kind::opt_bool:
      return get_bool(value, where) ? "true" : "false";
    case Kind::number:
    case Kind::opt_number:
      return cpp_double(finite_number(value, where));
    case Kind::opt_text:
      // Unlike Kind::text, the literal is wrapped in std::string(...), so the assigned expression
      // is a std::string rather than a string literal.
      return "std::string(" + cpp_string(get_string(value, where)) + ")";
    case Kind::url: {
      const std::string text = get_string(value, where);
      const bool external = text.find("://") != std::string::npos;
      return std::string("WindowUrl{WindowUrl::Kind::") + (external ? "external" : "app") + ", " +
             cpp_string(text) + "}";
    }
    case Kind::prevent_overflow:
      // A boolean gives PreventOverflow(true) or PreventOverflow(false); otherwise the value must
      // be an object with exactly width and height, e.g. {"width": 100, "height": 50} gives
      // PreventOverflow(LogicalSize{100u, 50u}).
      if (value.is_boolean()) return std::string("PreventOverflow(") + (value.get<bool>() ? "true" : "false") + ")";
      expect_keys(value, where, {"width", "height"});
      for (const char* side : {"width", "height"}) {
        const json& v = require(value, where, side);
        // Both sides are checked before either is read, so the u-suffixed literals below always
        // fit in 32 bits.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffu) where.at(side).fail("expected an unsigned 32-bit number");
      }
      return "PreventOverflow(LogicalSize{" + std::to_string(value["width"].get<std::uint64_t>()) + "u, " +
             std::to_string(value["height"].get<std::uint64_t>()) + "u})";
    case Kind::theme:
      return enum_value(value, where, {{"light", "Theme::light"}, {"dark", "Theme::dark"}});
    case Kind::title_bar_style:
      return enum_value(value, where, {{"Visible", "TitleBarStyle::visible"},
                                       {"Transparent", "TitleBarStyle::transparent"},
                                       {"Overlay", "TitleBarStyle::overlay"}});
    case Kind::position:
      expect_keys(value, where, {"x", "y"});
      // Both coordinates are required and finite; {"x": 12, "y": 20} gives LogicalPosition{12.0,
      // 20.0}.
      return "LogicalPosition{" + cpp_double(finite_number(require(value, where, "x"), where.at("x"))) + ", " +
             cpp_double(finite_number(require(value, where, "y"), where.at("y"))) + "}";
    case Kind::effects: {
      // Only "effects" is required; each other member that is absent becomes std::nullopt, so
      // {"effects": ["blur"], "radius": 4} gives WindowEffects{{"blur"}, std::nullopt, 4.0,
      // std::nullopt}.
      expect_keys(value, where, {"effects", "state", "radius", "color"});
      std::string out = "WindowEffects{{";
      const auto effects = get_strings(require(value, where, "effects"), where.at("effects"));
      for (std::size_t i = 0; i < effects.size(); ++i) out += (i ? ", " : "") + cpp_string(effects[i]);
      out += "}, ";
      out += value.contains("state") ? "std::string(" + cpp_string(get_string(value["state"], where.at("state"))) + ")" : "std::nullopt";
      out += ", ";
      out += value.contains("radius") ? cpp_double(finite_number(value["radius"], where.at("radius"))) : "std::nullopt";
      out += ", ";
      out += value.contains("color") ? color_value(value["color"], where.at("color")) : "std::nullopt";
      return out + "}";
    }
    case Kind::color:
      return color_value(value, where);
    case Kind::throttling:
      return enum_value(value, where, {{"disabled", "BackgroundThrottling::disabled"},
                                       {"suspend", "BackgroundThrottling::suspend"},
                                       {"throttle", "BackgroundThrottling::throttle"}});
    case Kind::path:
      return "std::filesystem::path(" + cpp_string(get_string(value, where)) + ")";
    case Kind::data_store_id: {
      // Needs exactly sixteen elements, each checked by byte_value as 0 to 255.
      if (!value.is_array() || value.size() != 16) where.fail("expected 16 bytes");
      std::string out = "std::array<std::uint8_t, 16>{";
      for (std::size_t i = 0; i < 16; ++i) out += (i ? ", " : "") + std::to_string(byte_value(value[i], where.index(i)));
      return out + "}";
    }
    case Kind::scroll_bar_style:
      // The JSON name "default" maps to ScrollBarStyle::standard.
      return enum_value(value, where, {{"default", "ScrollBarStyle::standard"},
                                       {"fluentOverlay", "ScrollBarStyle::fluent_overlay"}});
  }
  where.fail("unsupported setting");
}

// Kinds for which null is accepted and simply skipped: the opt_ kinds and also prevent_overflow,
// theme, position, effects, color, throttling, path and data_store_id.
bool optional_kind(Kind kind) {
  return kind != Kind::text && kind != Kind::boolean && kind != Kind::number && kind != Kind::url &&
         kind != Kind::title_bar_style && kind != Kind::scroll_bar_style;
}

// Writes one "w.field = expression;" line per present key of a window object, keeping the key
// order of the file because json is nlohmann::ordered_json.
void emit_window(std::ostringstream& out, const json& window, const Where& where) {
  if (!window.is_object()) where.fail("expected an object");
  for (const auto& [key, value] : window.items()) {
    // Looks the key up by exact name among window_keys; a key that is not listed stops generation.
    auto it = std::ranges::find(window_keys, std::string_view(key), &WindowKey::key);
    if (it == std::end(window_keys)) where.at(key).fail("unknown window setting");
    // A null for an optional kind writes nothing, so the field keeps whatever WindowSettings sets
    // by default.
    if (value.is_null()) {
      if (!optional_kind(it->kind)) where.at(key).fail("cannot be null");
      continue;
    }
    // For example "width": 800 produces the line "    w.width = 800.0;".
    out << "    w." << it->field << " = " << window_value(*it, value, where.at(key)) << ";\n";
  }
}

// Accepts three dot-separated runs of digits before any "-" or "+" suffix, for example
// "1.2.3-beta+7"; the suffix itself is not checked.
bool valid_version(const std::string& text) {
  // The run-time parser is strict; reject obvious mistakes here, at the source.
  const auto core = text.substr(0, text.find_first_of("-+"));
  // Counts dots while rejecting any other non-digit, so "1.2.x" fails at once.
  int dots = 0;
  for (char c : core) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  // "1.2" fails on the dot count, while "1..3" and "1.2." each have two dots but fail on the empty
  // run; a text starting with "-" leaves an empty core and also fails.
  return dots == 2 && !core.empty() && core.front() != '.' && core.back() != '.' &&
         core.find("..") == std::string::npos;
}

}  // namespace

// Identifier, app, app.windows, build, build.devUrl and build.frontendDist are required;
// productName and version are optional here but needed later for the package record.
ConfigSource emit_configuration(const std::filesystem::path& conf_file, const std::string& conf_display,
                                const std::filesystem::path& package_file, const std::string& package_display,
                                const std::string& program_version) {
  const json conf = read_json_file(conf_file, conf_display);
  // An empty entry path makes a failure here read "(top level)" and lets at() start paths without
  // a leading dot.
  const Where top{conf_display, ""};
  expect_keys(conf, top, {"productName", "version", "identifier", "app", "build", "bundle", "plugins"});
  std::ostringstream out;
  out << "  AppConfiguration c;\n";
  std::string product_name;
  if (conf.contains("productName")) {
    product_name = get_string(conf["productName"], top.at("productName"));
    out << "  c.product_name = std::string(" << cpp_string(product_name) << ");\n";
  }
  std::string version;
  if (conf.contains("version")) {
    version = get_string(conf["version"], top.at("version"));
    // The syntax check runs first, so a malformed version is reported as such before the
    // comparison with program_version.
    if (!valid_version(version)) top.at("version").fail("not a semantic version");
    if (version != program_version) {
      top.at("version").fail("\"" + version + "\" differs from the program version \"" + program_version +
                             "\" (the project version in CMakeLists.txt)");
    }
    out << "  c.version = std::string(" << cpp_string(version) << ");\n";
  }
  // The identifier must be a non-empty string; an empty one is rejected.
  const std::string identifier = get_string(require(conf, top, "identifier"), top.at("identifier"));
  if (identifier.empty()) top.at("identifier").fail("empty identifier");
  out << "  c.identifier = " << cpp_string(identifier) << ";\n";

  const json& app = require(conf, top, "app");
  const Where aw = top.at("app");
  expect_keys(app, aw, {"windows", "security", "trayIcon", "appDirectoriesOverride", "macOSPrivateApi",
                        "withGlobalApi", "enableGTKAppId"});
  const json& windows = require(app, aw, "windows");
  if (!windows.is_array()) aw.at("windows").fail("expected a list");
  // Collects window labels to reject duplicates across the whole list.
  std::set<std::string> labels;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Where ww = aw.at("windows").index(i);
    // A window without a string label counts as "main", so two unlabelled windows collide, as do
    // an unlabelled window and one labelled "main".
    const std::string label = windows[i].is_object() && windows[i].contains("label") && windows[i]["label"].is_string()
                                  ? windows[i]["label"].get<std::string>() : "main";
    // The duplicate check runs before emit_window, so for a repeated label it is reported even
    // when that window has other errors.
    if (!labels.insert(label).second) ww.fail("window label \"" + label + "\" is used twice");
    out << "  {\n    WindowSettings w;\n";
    emit_window(out, windows[i], ww);
    out << "    c.app.windows.push_back(std::move(w));\n  }\n";
  }
  if (app.contains("security")) emit_security(out, app["security"], aw.at("security"));
  // trayIcon is accepted only when it is absent or null.
  if (app.contains("trayIcon") && !app["trayIcon"].is_null()) aw.at("trayIcon").fail("this program has no tray icon");
  if (app.contains("appDirectoriesOverride") && !app["appDirectoriesOverride"].is_null()) {
    out << "  c.app.app_directories_override = std::string("
        << cpp_string(get_string(app["appDirectoriesOverride"], aw.at("appDirectoriesOverride"))) << ");\n";
  }
  // Each of these two flags is written only when present, and must then be a boolean.
  for (auto [key, field] : {std::pair{"macOSPrivateApi", "macos_private_api"}, std::pair{"enableGTKAppId", "enable_gtk_app_id"}}) {
    if (app.contains(key)) out << "  c.app." << field << " = " << (get_bool(app[key], aw.at(key)) ? "true" : "false") << ";\n";
  }
  // The pages reach the host only through the bridge; there is no global script object to inject.
  if (app.contains("withGlobalApi") && get_bool(app["withGlobalApi"], aw.at("withGlobalApi"))) {
    aw.at("withGlobalApi").fail("the global script object is not implemented by this program; only false is accepted");
  }

  const json& build = require(conf, top, "build");
  const Where bw = top.at("build");
  expect_keys(build, bw, {"devUrl", "frontendDist"});
  const std::string dev_url = get_string(require(build, bw, "devUrl"), bw.at("devUrl"));
  // Only the presence of "://" is checked here; the text itself is passed on to config_url.
  if (dev_url.find("://") == std::string::npos) bw.at("devUrl").fail("not an absolute URL");
  out << "  c.build.dev_url = config_url(" << cpp_string(dev_url) << ");\n";
  out << "  c.build.frontend_dist = " << cpp_string(get_string(require(build, bw, "frontendDist"), bw.at("frontendDist"))) << ";\n";

  if (conf.contains("bundle")) {
    const json& bundle = conf["bundle"];
    const Where uw = top.at("bundle");
    expect_keys(bundle, uw, {"icons", "webviewFixedRuntimePath"});
    if (bundle.contains("icons")) {
      // Icons are pushed in list order; a missing or empty list adds none.
      for (const auto& icon : get_strings(bundle["icons"], uw.at("icons"))) {
        out << "  c.bundle.icons.push_back(" << cpp_string(icon) << ");\n";
      }
    }
    // A null webviewFixedRuntimePath is treated like an absent one.
    if (bundle.contains("webviewFixedRuntimePath") && !bundle["webviewFixedRuntimePath"].is_null()) {
      out << "  c.bundle.webview_fixed_runtime_path = std::string("
          << cpp_string(get_string(bundle["webviewFixedRuntimePath"], uw.at("webviewFixedRuntimePath"))) << ");\n";
    }
  }
  if (conf.contains("plugins")) {
    const Where pw = top.at("plugins");
    if (!conf["plugins"].is_object()) pw.fail("expected an object");
    // Each plugin's value is written as a nested ScopeValue expression by cpp_json, in the file's
    // key order.
    for (const auto& [name, value] : conf["plugins"].items()) {
      out << "  c.plugins.emplace(" << cpp_string(name) << ", " << cpp_json(value) << ");\n";
    }
  }
  out << "  return c;\n";

  // The package file is read only after the whole configuration has been accepted.
  const json package = read_json_file(package_file, package_display);
  const Where pkg{package_display, ""};
  expect_keys(package, pkg, {"authors", "description", "packageName"});
  // product_name stays empty both when productName is absent and when it is "", and either case
  // fails here; an empty version can only mean it was absent, since valid_version rejects "".
  if (product_name.empty()) top.at("productName").fail("needed for the package record");
  if (version.empty()) top.at("version").fail("needed for the package record");
  std::ostringstream p;
  p << "  PackageRecord p;\n"
    << "  p.name = std::string(" << cpp_string(product_name) << ");\n"
    << "  p.version = package_version(" << cpp_string(version) << ");\n"
    << "  p.authors = " << cpp_string(get_string(require(package, pkg, "authors"), pkg.at("authors"))) << ";\n"
    << "  p.description = " << cpp_string(get_string(require(package, pkg, "description"), pkg.at("description"))) << ";\n"
    << "  p.package_name = " << cpp_string(get_string(require(package, pkg, "packageName"), pkg.at("packageName"))) << ";\n"
    << "  return p;\n";
  // The first string is the configuration body and the second is the package body, matching the
  // member order of ConfigSource.
  return {out.str(), p.str()};
}

}  // namespace calvex::tools
