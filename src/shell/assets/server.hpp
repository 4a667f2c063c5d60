#pragma once
// The custom-scheme asset server's rules: path normalisation, lookup order and
// the content-security policy completed with nonces and script hashes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/provider.hpp"
#include "shell/context/security.hpp"

namespace calvex::shell {

// Placeholders a page may carry; each is replaced by a fresh number per response.
inline constexpr std::string_view script_nonce_placeholder = "__CALVEX_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__CALVEX_STYLE_NONCE__";

struct AssetResponse {
  int status = 200;                // 200, or 404 when nothing matched
  std::string mime;                // e.g. "text/html"
  std::optional<std::string> csp;  // Content-Security-Policy header, HTML only
  std::string key;                 // the table key served ("/index.html")
  std::vector<std::uint8_t> body;
};

// MIME type by the key's extension; "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view key);

// The request path (the URL's path, query and fragment ignored) to the
// candidate keys in lookup order: P, P.html, P/index.html, /index.html.
std::vector<std::string> asset_lookup_candidates(std::string_view request_path);

// Sources the platform layer needs in the page's frame-src beside the
// configured ones (the GTK layer's frame downloads); empty for none.
using FrameSources = std::span<const std::string_view>;

// `policy` as served with a page: for script-src and style-src (unless
// switched off) ensure the directive, add 'self' when missing, then the
// nonces, then the hashes in list order; a frame-src that frames anything
// gains those of `frame_sources` it does not list yet.
ContentSecurityPolicy complete_policy(const ContentSecurityPolicy& policy,
                                      const SecuritySettings& security,
                                      const std::vector<PolicyHash>& hashes,
                                      const std::vector<std::string>& script_nonces,
                                      const std::vector<std::string>& style_nonces,
                                      FrameSources frame_sources = {});

AssetResponse serve_asset(const AssetProvider& assets, const SecuritySettings& security,
                          std::string_view request_path, FrameSources frame_sources = {});

}  // namespace calvex::shell
