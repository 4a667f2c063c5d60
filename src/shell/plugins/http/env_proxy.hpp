#pragma once
// The proxy the environment names, read the way command-line HTTP clients read
// it (http_proxy, https_proxy/HTTPS_PROXY, all_proxy/ALL_PROXY, no_proxy/NO_PROXY),
// and nothing from desktop settings: what the user set for their shell is what
// the client uses, and without such a setting it connects directly. Loopback
// addresses are always reached directly.

#include <gio/gio.h>

namespace calvex::shell {

// A new resolver (caller owns the reference), or nullptr for direct connections.
GProxyResolver* proxy_resolver_from_environment();

}  // namespace calvex::shell
