#include "shell/gtk/dialogs/script_dialog_source.hpp"

#include <glib.h>

#include "shell/acl/app_origin.hpp"
#include "shell/glib_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// Longer addresses are reported as having no origin; the report stays bounded.
constexpr std::size_t max_url_bytes = 16 * 1024;

std::optional<std::string> origin_of_parsed(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (!scheme || !host || !*host) return std::nullopt;
  std::string origin = std::string(scheme) + "://";
  const std::string_view name = host;
  // The parser drops an IPv6 address's brackets.
  if (name.find(':') != std::string_view::npos) {
    origin += "[" + std::string(name) + "]";
  } else {
    origin += name;
  }
  if (const int port = g_uri_get_port(uri); port >= 0) origin += ":" + std::to_string(port);
  return origin;
}

bool is_about_url(const std::string& url) {
  // The scheme in lower case, interned by GLib.
  const char* scheme = g_uri_peek_scheme(url.c_str());
  return scheme && std::string_view(scheme) == "about";
}

}  // namespace

std::optional<std::string> page_origin(std::string_view url) {
  if (url.empty() || url.size() > max_url_bytes || url.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string text(url);
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return std::nullopt;
  if (g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "blob") == 0) {
    // blob:https://host:port/uuid holds its origin's address as its path.
    GUriPtr inner(g_uri_parse(g_uri_get_path(uri.get()), G_URI_FLAGS_ENCODED, nullptr));
    if (!inner || g_ascii_strcasecmp(g_uri_get_scheme(inner.get()), "blob") == 0) return std::nullopt;
    return origin_of_parsed(inner.get());
  }
  return origin_of_parsed(uri.get());
}

void LiveDocuments::opened(std::string_view id, std::string_view url, std::string_view origin, bool top) {
  if (id.empty() || id.size() > max_id_bytes) {
    // A report this code did not write: nothing can be told from here on.
    lost_track_ = true;
    return;
  }
  if (!documents_.contains(std::string(id)) && documents_.size() >= max_documents) {
    lost_track_ = true;
    return;
  }
  // An about: document's content comes from the page whose origin it took.
  const bool inherits = url.size() <= max_url_bytes && is_about_url(std::string(url));
  const bool own = inherits ? is_app_origin(origin) : is_app_page(url);
  const std::string_view address = inherits ? origin : url;
  // Our scheme names no page but ours: never a source in a foreign page's name.
  auto named = has_app_scheme(address) ? std::nullopt : page_origin(address);
  documents_.insert_or_assign(std::string(id), Document{own, top, std::move(named)});
}

void LiveDocuments::closed(std::string_view id) { documents_.erase(std::string(id)); }

void LiveDocuments::clear() {
  documents_.clear();
  lost_track_ = false;
}

DialogSource LiveDocuments::source() const {
  if (lost_track_) return {};
  const std::string* origin = nullptr;
  bool embedded = true;
  for (const auto& [id, document] : documents_) {
    if (document.own) continue;
    if (!document.origin) return {};
    if (origin && *origin != *document.origin) return {};
    origin = &*document.origin;
    if (document.top) embedded = false;
  }
  if (origin) return {DialogSource::Kind::page, *origin, embedded};
  return {};
}

}  // namespace calvex::shell::gtk
