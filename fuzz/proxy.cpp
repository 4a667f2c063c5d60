// The proxy settings of the environment. Whatever http_proxy, https_proxy, all_proxy and
// no_proxy say, loopback addresses in every spelling are reached directly, never through a
// proxy; any other address gets an answer.
//
// Input: lines; the first four are the values of http_proxy, https_proxy, all_proxy and
// no_proxy, the rest addresses to look up.

#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include "property.hpp"
#include "shell/plugins/http/env_proxy.hpp"

using calvex::fuzz::holds;

namespace {

constexpr const char* variables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"};
constexpr const char* others[] = {"HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "HTTP_PROXY"};

std::string first_proxy(GProxyResolver* resolver, const std::string& uri) {
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  std::string first = proxies && proxies[0] ? proxies[0] : "";
  g_strfreev(proxies);
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = calvex::fuzz::lines_of(calvex::fuzz::as_text(data, size));
  for (const char* name : others) unsetenv(name);
  for (std::size_t i = 0; i < std::size(variables); ++i) {
    // The environment holds C strings: a value ends at its first NUL.
    const std::string value = i < lines.size() ? std::string(lines[i].substr(0, lines[i].find('\0'))) : "";
    setenv(variables[i], value.c_str(), 1);
  }
  GProxyResolver* resolver = calvex::shell::proxy_resolver_from_environment();
  if (resolver) {
    for (const char* loopback : {"http://127.0.0.1:3000/", "https://127.0.0.1/", "http://localhost/",
                                 "http://localhost:5173/x", "http://[::1]:8080/", "http://127.5.6.7/",
                                 "http://[::ffff:127.0.0.1]/", "https://api.localhost/"}) {
      const std::string proxy = first_proxy(resolver, loopback);
      holds(proxy == "direct://", "loopback is reached directly", std::string(loopback) + " via " + proxy);
    }
    for (std::size_t i = std::size(variables); i < lines.size(); ++i) {
      first_proxy(resolver, std::string(lines[i].substr(0, lines[i].find('\0'))));
    }
    g_object_unref(resolver);
  }
  for (const char* name : variables) unsetenv(name);
  return 0;
}
