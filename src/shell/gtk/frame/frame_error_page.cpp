/*
 * Builds the document a frame shows after a failed load, and classifies the load's error.
 * frame_failure_of maps a GError by domain and code to a FrameFailure or to none, and wording_of
 * turns that into a cause and an explanation. frame_error_page assembles the page from these, the
 * host from frame_error_host and an escaped detail such as certificate_problem's sentence. The
 * page carries its own policy, which admits only the embedded style sheet by a SHA-256 hash of the
 * same bytes.
 */
#include "shell/gtk/frame/frame_error_page.hpp"

#include <memory>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// Text for HTML content and attribute values; broken UTF-8 becomes U+FFFD first.
std::string escaped(std::string_view text) {
  // Given an explicit length, the view need not end in a NUL; g_markup_escape_text also escapes
  // both kinds of quote, so the result fits inside attribute values too.
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  GCharPtr markup(g_markup_escape_text(valid.get(), -1));
  return markup.get();
}

// A cancelled load was stopped, not out of reach, so it yields none; any code not listed counts as
// unreachable.
std::optional<FrameFailure> io_failure(int code) {
  switch (code) {
    case G_IO_ERROR_CANCELLED:
      return std::nullopt;
    case G_IO_ERROR_CONNECTION_REFUSED:
      return FrameFailure::refused;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_PARTIAL_INPUT:      // closed before the answer was complete
      return FrameFailure::closed;
    case G_IO_ERROR_TIMED_OUT:
      return FrameFailure::timed_out;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return FrameFailure::unknown_host;
    default:
      return FrameFailure::unreachable;
  }
}

struct Wording {
  const char* cause;
  const char* explanation;
};

// Unreachable breaks out to the common wording after the switch, which also answers any value
// outside the enumerators.
Wording wording_of(FrameFailure failure) {
  switch (failure) {
    case FrameFailure::refused:
      return {"Verbindung abgelehnt.",
              "Unter dieser Adresse nimmt kein Server Verbindungen an. Läuft die Instanz?"};
    case FrameFailure::closed:
      return {"Verbindung abgebrochen.",
              "Der Server hat die Verbindung geschlossen, ohne zu antworten."};
    case FrameFailure::unknown_host:
      return {"Adresse unbekannt.",
              "Zu diesem Namen ist kein Server bekannt. Stimmt die Adresse, und besteht eine "
              "Netzwerkverbindung?"};
    case FrameFailure::untrusted_certificate:
      return {"Zertifikat nicht vertrauenswürdig.",
              "Die Instanz weist sich mit einem Zertifikat aus, dem dieses System nicht "
              "vertraut. Deshalb wurde keine Verbindung aufgebaut."};
    case FrameFailure::timed_out:
      return {"Keine Antwort.", "Die Instanz hat nicht rechtzeitig geantwortet."};
    case FrameFailure::unreachable:
      break;
  }
  return {"Keine Verbindung.", "Die Verbindung zur Instanz ist fehlgeschlagen."};
}

constexpr std::string_view style_sheet =
    "html{color-scheme:dark}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:#09090b;color:#e4e4e7;font:14px/1.5 system-ui,-apple-system,'Segoe UI',sans-serif}"
    "main{max-width:30rem;margin:24px;padding:28px 32px;border:1px solid rgba(255,255,255,.06);"
    "border-radius:12px;background:#0c0c0e}"
    "svg{display:block;color:#f59e0b;margin-bottom:12px}"
    "h1{margin:0 0 4px;font-size:16px;font-weight:600;color:#f4f4f5}"
    ".host{margin:0 0 16px;font:12px ui-monospace,'SFMono-Regular',Menlo,monospace;color:#a1a1aa;"
    "overflow-wrap:anywhere}"
    ".cause{margin:0 0 12px;color:#d4d4d8}.cause strong{color:#f4f4f5}"
    ".retry{margin:0;color:#a1a1aa}"
    ".detail{margin:16px 0 0;font:11px ui-monospace,monospace;color:#52525b;overflow-wrap:anywhere}";

// The policy admits the style sheet above by its hash and nothing else.
const std::string& style_source_hash() {
  // Built once on first use from exactly the bytes later placed inside the style element, so
  // editing style_sheet updates the policy by itself; any change to those bytes on insertion would
  // make the engine refuse the sheet.
  static const std::string hash = [] {
    guint8 digest[32];
    gsize length = sizeof digest;
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256),
                                                              &g_checksum_free);
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(style_sheet.data()),
                      static_cast<gssize>(style_sheet.size()));
    g_checksum_get_digest(sum.get(), digest, &length);
    GCharPtr base64(g_base64_encode(digest, length));
    return "'sha256-" + std::string(base64.get()) + "'";
  }();
  return hash;
}

}  // namespace

// A temporary resolver failure means the name could not be looked up now, not that it does not
// exist, so it counts as unreachable; every other resolver code means an unknown host.
std::optional<FrameFailure> frame_failure_of(const GError& error) {
  if (error.domain == G_IO_ERROR) return io_failure(error.code);
  if (error.domain == G_RESOLVER_ERROR) {
    return error.code == G_RESOLVER_ERROR_TEMPORARY_FAILURE ? FrameFailure::unreachable
                                                            : FrameFailure::unknown_host;
  }
  // Only a bad certificate is named as such; other TLS errors and all session errors fall into the
  // general unreachable case.
  if (error.domain == G_TLS_ERROR) {
    return error.code == G_TLS_ERROR_BAD_CERTIFICATE ? FrameFailure::untrusted_certificate
                                                     : FrameFailure::unreachable;
  }
  if (error.domain == SOUP_SESSION_ERROR) return FrameFailure::unreachable;
  if (error.domain == WEBKIT_NETWORK_ERROR) {
    if (error.code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
    return FrameFailure::unreachable;
  }
  // Policy, download and plug-in errors: the load was stopped on purpose.
  return std::nullopt;
}

// Joins every recognised flag in table order: UNKNOWN_CA with EXPIRED gives "Das Zertifikat ist
// von keiner bekannten Stelle ausgestellt, abgelaufen." Flags outside the table, or none, give the
// general sentence.
std::string certificate_problem(GTlsCertificateFlags errors) {
  struct Problem {
    GTlsCertificateFlags flag;
    const char* text;
  };
  static constexpr Problem problems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "von keiner bekannten Stelle ausgestellt"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "nicht für diese Adresse ausgestellt"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "noch nicht gültig"},
      {G_TLS_CERTIFICATE_EXPIRED, "abgelaufen"},
      {G_TLS_CERTIFICATE_REVOKED, "widerrufen"},
      {G_TLS_CERTIFICATE_INSECURE, "mit einem unsicheren Verfahren signiert"},
  };
  std::string text;
  for (const auto& problem : problems) {
    if (!(errors & problem.flag)) continue;
    text += text.empty() ? "Das Zertifikat ist " : ", ";
    text += problem.text;
  }
  return text.empty() ? "Das Zertifikat ist ungültig." : text + ".";
}

// GLib returns an IPv6 host without brackets, so they are put back: host ::1 with port 8443 yields
// "[::1]:8443". Without an explicit port, g_uri_get_port gives -1 and only the host is shown; an
// address that does not parse or has no host is shown as given.
std::string frame_error_host(std::string_view url) {
  const std::string text(url);
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  if (!host || !*host) return text;
  std::string place = std::string_view(host).contains(':') ? "[" + std::string(host) + "]" : host;
  if (const int port = g_uri_get_port(parsed.get()); port > 0) place += ":" + std::to_string(port);
  return place;
}

std::string frame_error_page(FrameFailure failure, std::string_view url, std::string_view detail) {
  const Wording words = wording_of(failure);
  // default-src 'none' bars scripts, images, fonts and requests, and the style element applies
  // only because its hash matches; apart from the escaped host and detail, all text comes from
  // fixed literals.
  std::string page =
      "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src " +
      style_source_hash() +
      "\">"
      "<meta name=\"referrer\" content=\"no-referrer\">"
      "<title>Instanz nicht erreichbar</title><style>" +
      std::string(style_sheet) +
      "</style></head><body><main>"
      // Circle with an exclamation mark, drawn in place: the page loads nothing.
      "<svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
      "stroke-width=\"2\" stroke-linecap=\"round\" aria-hidden=\"true\"><circle cx=\"12\" cy=\"12\" "
      "r=\"10\"/><path d=\"M12 8v4M12 16h.01\"/></svg>"
      "<h1>Instanz nicht erreichbar</h1>"
      "<p class=\"host\">" +
      escaped(frame_error_host(url)) + "</p><p class=\"cause\"><strong>" + words.cause +
      "</strong> " + words.explanation +
      "</p><p class=\"retry\">Mit „Neu laden“ in der Titelleiste versuchst du es erneut.</p>";
  // An empty detail leaves out the paragraph; the engine's message is escaped like the host.
  if (!detail.empty()) page += "<p class=\"detail\">" + escaped(detail) + "</p>";
  page += "</main></body></html>";
  return page;
}

}  // namespace calvex::shell::gtk
