/*
 * Turns a request path into an asset response. asset_lookup_candidates normalises the path into
 * keys, and serve_asset serves the first key present and sets the MIME type from its extension.
 * For HTML under a configured policy, it swaps each nonce placeholder for a fresh nonce and builds
 * the CSP header with complete_policy. complete_policy adds the nonces and the page's hashes to
 * script-src and style-src, and adds the platform's sources to frame-src.
 */
#include "shell/assets/server.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <utility>

namespace calvex::shell {
namespace {

// -1 marks a non-hex character, so the caller can keep the escape as literal text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two characters after it. "%41" gives "A", while "%4" at the end or "%zz" is
    // copied as written. Decoding makes a single pass, so "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A CSP nonce must not be guessable: draw it from the system's random source.
std::string fresh_nonce() {
  std::random_device random;
  // Two draws are combined, the first shifted into the high 32 bits, and the result is written out
  // as decimal digits.
  const std::uint64_t value = (std::uint64_t{random()} << 32) ^ random();
  return std::to_string(value);
}

// Replaces every `placeholder` in `body` by a fresh number; returns the sources.
std::vector<std::string> replace_nonces(std::string& body, std::string_view placeholder) {
  std::vector<std::string> sources;
  // The search resumes after the inserted nonce, so an inserted nonce is never scanned again. Each
  // occurrence gets its own nonce, so a page with two placeholders yields two 'nonce-…' sources.
  for (std::size_t at = body.find(placeholder); at != std::string::npos;
       at = body.find(placeholder, at)) {
    std::string nonce = fresh_nonce();
    body.replace(at, placeholder.size(), nonce);
    at += nonce.size();
    sources.push_back("'nonce-" + nonce + "'");
  }
  return sources;
}

void extend_directive(ContentSecurityPolicy& policy, std::string_view name,
                      const std::vector<std::string>& nonces,
                      const std::vector<std::string_view>& hashes) {
  // When there is nothing to add, the directive is neither created nor touched, so a policy
  // without script-src stays without one.
  if (nonces.empty() && hashes.empty()) return;
  CspDirective* directive = policy.find(name);
  if (!directive) {
    policy.directives.push_back(CspDirective{std::string(name), {}});
    directive = &policy.directives.back();
  }
  // 'self' is added at most once, and before the new sources. This check compares exactly, unlike
  // `lists`, which uses same_csp_word.
  if (std::ranges::find(directive->sources, "'self'") == directive->sources.end()) {
    directive->sources.emplace_back("'self'");
  }
  directive->sources.insert(directive->sources.end(), nonces.begin(), nonces.end());
  directive->sources.insert(directive->sources.end(), hashes.begin(), hashes.end());
}

bool lists(const CspDirective& directive, std::string_view source) {
  return std::ranges::any_of(directive.sources, [source](const auto& s) { return same_csp_word(s, source); });
}

// A page that frames nothing downloads nothing through its frames either.
void admit_in_frames(ContentSecurityPolicy& policy, FrameSources sources) {
  CspDirective* frame_src = policy.find("frame-src");
  // With no frame-src, or one listing 'none', the policy is left as it is.
  if (!frame_src || lists(*frame_src, "'none'")) return;
  for (const auto source : sources) {
    if (!lists(*frame_src, source)) frame_src->sources.emplace_back(source);
  }
}

}  // namespace

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // The extension counts only when no '/' follows the last dot. So "/a.b/c" has none and falls to
  // octet-stream, while "/app.JS" matches ".js" after lowercasing.
  const auto dot = key.rfind('.');
  if (dot != std::string_view::npos && key.find('/', dot) == std::string_view::npos) {
    std::string ext(key.substr(dot));
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto [suffix, type] : types) {
      if (suffix == ext) return type;
    }
  }
  return "application/octet-stream";
}

std::vector<std::string> asset_lookup_candidates(std::string_view request_path) {
  // The query and fragment are cut off before decoding, so an encoded "%3F" stays part of the key.
  std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
  std::string path = percent_decode(raw);
  // One trailing slash and one leading slash are dropped. "/docs/" gives "/docs", "/docs.html",
  // "/docs/index.html", "/index.html". "/" becomes "index.html", so its first candidate is
  // "/index.html".
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }
  const std::string key = "/" + path;
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

ContentSecurityPolicy complete_policy(const ContentSecurityPolicy& policy,
                                      const SecuritySettings& security,
                                      const std::vector<PolicyHash>& hashes,
                                      const std::vector<std::string>& script_nonces,
                                      const std::vector<std::string>& style_nonces,
                                      FrameSources frame_sources) {
  ContentSecurityPolicy completed = policy;
  std::vector<std::string_view> script_hashes, style_hashes;
  for (const auto& hash : hashes) {
    (hash.kind == PolicyHash::Kind::script ? script_hashes : style_hashes).push_back(hash.text);
  }
  // Script and style directives change only where the settings allow it, but frame sources are
  // added either way.
  if (security.may_modify("script-src")) {
    extend_directive(completed, "script-src", script_nonces, script_hashes);
  }
  if (security.may_modify("style-src")) {
    extend_directive(completed, "style-src", style_nonces, style_hashes);
  }
  admit_in_frames(completed, frame_sources);
  return completed;
}

AssetResponse serve_asset(const AssetProvider& assets, const SecuritySettings& security,
                          std::string_view request_path, FrameSources frame_sources) {
  AssetResponse response;
  // The last candidate is "/index.html", so an unmatched path falls back to the index page. The
  // response is 404 only when that page is also absent or fails to decode.
  for (auto& candidate : asset_lookup_candidates(request_path)) {
    if (auto body = assets.get(candidate)) {
      response.key = std::move(candidate);
      response.body = std::move(*body);
      break;
    }
  }
  if (response.key.empty()) {
    response.status = 404;
    response.mime = "text/plain";
    return response;
  }
  response.mime = mime_type_for(response.key);
  // A non-HTML asset, or any asset when no policy is configured, gets no CSP header and an
  // untouched body.
  if (!response.key.ends_with(".html") || !security.csp) return response;

  std::vector<std::string> script_nonces, style_nonces;
  if (security.may_modify("script-src") || security.may_modify("style-src")) {
    // The body is copied to text only when a directive may change, and written back only when a
    // placeholder was replaced.
    std::string html(response.body.begin(), response.body.end());
    if (security.may_modify("script-src")) {
      script_nonces = replace_nonces(html, script_nonce_placeholder);
    }
    if (security.may_modify("style-src")) {
      style_nonces = replace_nonces(html, style_nonce_placeholder);
    }
    if (!script_nonces.empty() || !style_nonces.empty()) {
      response.body.assign(html.begin(), html.end());
    }
  }
  // Hashes are looked up by the key actually served, so a fallback to "/index.html" uses that
  // page's hashes.
  response.csp = complete_policy(*security.csp, security, assets.page_hashes(response.key),
                                 script_nonces, style_nonces, frame_sources)
                     .to_string();
  return response;
}

}  // namespace calvex::shell
