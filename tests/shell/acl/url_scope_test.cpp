#include <gtest/gtest.h>

#include "shell/support/context_generated.hpp"
#include "shell/acl/url_scope.hpp"

namespace calvex::shell {
namespace {

// The HTTP client's scope exactly as window main receives it with plugin:http|fetch.
UrlScope fetch_scope() {
  auto scope = testing::app_context().authority->check(
      "plugin:http|fetch", Caller{"main", "main", CallerOrigin::local()});
  EXPECT_TRUE(scope);
  auto url_scope = UrlScope::from(*scope);
  EXPECT_TRUE(url_scope) << url_scope.error();
  return *url_scope;
}

TEST(UrlScope, FetchScopeOfWindowMain) {
  const UrlScope scope = fetch_scope();
  struct Case {
    std::string_view url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://erp.example.com/api/health", true},
      {"https://erp.example.com:8443/api/gateway", true},
      {"https://10.0.0.5/", true},
      {"HTTPS://Mixed.Case.Example/", true},
      {"http://127.0.0.1:3000/api/health", true},
      {"http://127.0.0.1/", true},
      {"http://localhost:3000/", true},
      {"http://localhost/logout?x=1", true},
      {"http://[::1]:3000/", true},
      {"http://erp.example.com/api/health", false},
      {"http://localhost.evil.example/", false},
      {"http://127.0.0.1.evil.example:3000/", false},
      {"http://127.0.0.1@evil.example/", false},
      {"http://localhost:3000@evil.example/", false},
      {"http://10.0.0.1:3000/", false},
      {"http://[::2]:3000/", false},
      {"ftp://localhost/", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.is_allowed(c.url), c.allowed) << c.url;
  EXPECT_EQ(scope.check("http://erp.example.com/").error(),
            "url not allowed on the configured scope: http://erp.example.com/");
  EXPECT_TRUE(scope.check("https://erp.example.com/"));
}

TEST(UrlPattern, PortsPathsAndDenials) {
  struct Case {
    std::string_view pattern, url;
    bool match;
  };
  const Case cases[] = {
      {"https://example.com", "https://example.com/any/path", true},
      {"https://example.com", "https://example.com:443/", true},
      {"https://example.com", "https://example.com:8443/", false},
      {"https://example.com:8443", "https://example.com:8443/", true},
      {"https://*.example.com", "https://a.example.com/", true},
      {"https://*.example.com", "https://example.com/", false},
      {"https://*.example.com", "https://a.b.example.com/", false},
      {"https://**.example.com", "https://a.b.example.com/", true},
      {"https://trusted.*", "https://trusted.example/", true},
      {"https://trusted.*", "https://trusted.evil.com/", false},
      {"https://trusted.**", "https://trusted.evil.com/", true},
      {"https://b\u00fccher.example", "https://xn--bcher-kva.example/", true},
      {"https://*.b\u00fccher.example", "https://shop.B\u00dcCHER.example/", true},
      {"http://[0:0::1]", "http://[::1]/", true},
      {"http://127.0.0.1", "http://[::ffff:7f00:1]/", true},
      {"https://example.com/api/*", "https://example.com/api/health", true},
      {"https://example.com/api/*", "https://example.com/api/a/b", false},
      {"https://example.com/api/**", "https://example.com/api/a/b", true},
      {"http://*", "http://anything.example:81/x", true},
      {"mailto:*", "mailto:info@example.com", true},
      {"mailto:*", "tel:123", false},
      {"https:*", "https://example.com/", false},  // an address is judged by its host
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.url), c.match) << c.pattern << " ~ " << c.url;
  }
  for (std::string_view bad : {"", "example.com", "https://", "http://[::1", "http://host:99999", "http://u@host",
                               "http://[::*]", "http://[::1%25lo]", "https://b\u00fc*cher.example"}) {
    EXPECT_FALSE(UrlPattern::compile(bad)) << bad;
  }

  auto scope = UrlScope::from({"https://**"}, {"https://blocked.example.com"});
  ASSERT_TRUE(scope);
  EXPECT_TRUE(scope->is_allowed("https://ok.example.com/"));
  EXPECT_FALSE(scope->is_allowed("https://blocked.example.com/x"));
  EXPECT_FALSE(UrlScope::from({"not a pattern"}, {}));
}

// A scope decides on the address the request really reaches: other spellings
// of a denied host or of a path outside the granted folder do not slip past.
TEST(UrlScope, OtherSpellingsOfAnAddressAreJudgedAsTheAddressTheyReach) {
  auto scope = UrlScope::from({"http://**", "https://example.com/api/**"},
                              {"http://127.0.0.1", "http://evil.example", "http://[::1]"});
  ASSERT_TRUE(scope);
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1/", false},
      {"http://127.1/", false},
      {"http://0x7f.0.0.1/", false},
      {"http://2130706433/", false},
      {"http://017700000001/", false},
      {"http://%31%32%37.0.0.1/", false},
      {"http://EVIL.example/", false},
      {"http://ev%69l.example/", false},
      {"http://evil.example./", false},
      {"http://\uff25\uff36\uff29\uff2c.example/", false},  // full-width letters
      {"http://evil\u3002example/", false},                    // ideographic full stop
      {"http://ev\u00adil.example/", false},                   // soft hyphen, dropped by IDNA
      {"http://\uff11\uff12\uff17.0.0.1/", false},            // full-width digits
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://[::ffff:7f00:1]/", false},
      {"http://[0:0::1]/", false},
      {"http://[::0001]/", false},
      {"http://[0:0:0:0:0:0:0:1]/", false},
      {"http://[::2]/", true},
      {"http://b\u00fccher.example/", true},
      {"http://127.0.0.2/", true},
      {"https://example.com/api/health", true},
      {"https://example.com/api/../admin", false},
      {"https://example.com/api/%2e%2e/admin", false},
      {"https://example.com/api/%2E%2E/admin", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(scope->is_allowed(url), allowed) << url;
}

TEST(UrlPattern, HostileTextDoesNotBacktrack) {
  auto pattern = UrlPattern::compile("https://a*a*a*a*a*a*a*a*b.example.com/**");
  ASSERT_TRUE(pattern);
  const std::string host(5000, 'a');
  EXPECT_FALSE(pattern->matches("https://" + host + ".example.com/"));
}

}  // namespace
}  // namespace calvex::shell
