#pragma once
// The HTTP client plugin (`plugin:http|...`): lets the program's pages reach
// an ERP instance through a native client instead of the web view's network
// stack. Every address, redirect targets included, must pass the URL scope
// the call runs with; transfers run on the client's own thread.
//
//   fetch             {clientConfig: {method, url, headers, data}} -> rid
//   fetch_send        {rid} -> {status, statusText, url, headers, rid}
//   fetch_read_body   {rid} -> {base64}     (frees the body)
//   fetch_cancel      {rid} -> null
//   fetch_cancel_body {rid} -> null

#include <memory>

#include "shell/plugins/http/transfer.hpp"
#include "shell/core/plugin_registry.hpp"

namespace calvex::shell {

std::unique_ptr<Plugin> make_http_plugin(HttpLimits limits = {});

}  // namespace calvex::shell
