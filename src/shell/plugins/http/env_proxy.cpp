#include "shell/plugins/http/env_proxy.hpp"

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace calvex::shell {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The first of the names that is set and not empty.
std::string first_env(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto value = env(name); !value.empty()) return value;
  }
  return {};
}

// "proxy:3128" means an HTTP proxy.
std::string with_scheme(std::string proxy) {
  if (!proxy.empty() && proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  for (char c : text + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!item.empty()) out.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  return out;
}

// Loopback addresses, in every spelling the resolver matches (names below
// localhost too, and IPv4 loopback written as an IPv6 address), never go
// through a proxy, whatever no_proxy says: as in browsers, what is meant for
// this machine, credentials included, is not handed to another one.
constexpr const char* loopback_hosts[] = {"localhost", "127.0.0.0/8", "::1", "::ffff:127.0.0.0/104"};

}  // namespace

GProxyResolver* proxy_resolver_from_environment() {
  const std::string no_proxy = first_env({"no_proxy", "NO_PROXY"});
  if (no_proxy == "*") return nullptr;
  // Upper-case HTTP_PROXY is ignored: a CGI-style environment sets it from a request header.
  const std::string http = with_scheme(env("http_proxy"));
  const std::string https = with_scheme(first_env({"https_proxy", "HTTPS_PROXY"}));
  const std::string all = with_scheme(first_env({"all_proxy", "ALL_PROXY"}));
  if (http.empty() && https.empty() && all.empty()) return nullptr;

  const auto ignored = split_list(no_proxy);
  std::vector<const char*> ignored_c(std::begin(loopback_hosts), std::end(loopback_hosts));
  for (const auto& host : ignored) ignored_c.push_back(host.c_str());
  ignored_c.push_back(nullptr);
  auto* resolver = G_SIMPLE_PROXY_RESOLVER(g_simple_proxy_resolver_new(
      all.empty() ? nullptr : all.c_str(), const_cast<gchar**>(ignored_c.data())));
  if (!http.empty()) g_simple_proxy_resolver_set_uri_proxy(resolver, "http", http.c_str());
  if (!https.empty()) g_simple_proxy_resolver_set_uri_proxy(resolver, "https", https.c_str());
  return G_PROXY_RESOLVER(resolver);
}

}  // namespace calvex::shell
