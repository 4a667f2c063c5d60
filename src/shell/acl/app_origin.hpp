#pragma once
// Our pages and our origin, decided in one place from the parsed URL: the
// frame lock, the asset handler and the IPC origin check all ask here.
//
// A URL is addressed to us when its scheme is ours and its authority is
// exactly "localhost": no user info, no port, the host written plainly in
// lower case. The web engine keeps the host of our (non-special) scheme as
// written, so "LOCALHOST" or "local%68ost" is another origin to it, and a URL
// with user info or a port would still get an origin of ours from it; none of
// these is ours.

#include <string_view>

namespace calvex::shell {

inline constexpr std::string_view app_scheme = "calvex";
inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view app_origin = "calvex://localhost";

// Whether `url` names a page of ours, calvex://localhost/<path>.
bool is_app_page(std::string_view url);

// Whether `url` is of our pages' scheme, whatever its authority.
bool has_app_scheme(std::string_view url);

// Whether an Origin header names our pages' origin (the origin alone, no path).
bool is_app_origin(std::string_view origin);

// Whether `url` is addressed to localhost under `scheme` (ipc://localhost/<command>).
bool is_local_address(std::string_view url, std::string_view scheme);

}  // namespace calvex::shell
