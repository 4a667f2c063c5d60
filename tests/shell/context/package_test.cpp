#include <gtest/gtest.h>

#include "shell/context/package.hpp"
#include "shell/acl/url.hpp"

namespace calvex::shell {
namespace {

TEST(SemanticVersion, ParsesValidForms) {
  EXPECT_EQ(parse_semantic_version("1.1.0"), (SemanticVersion{1, 1, 0, {}, {}}));
  auto full = parse_semantic_version("2.10.3-rc.1+build.5");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(full->build, (std::vector<std::string>{"build", "5"}));
  EXPECT_EQ(full->to_string(), "2.10.3-rc.1+build.5");
}

TEST(SemanticVersion, RejectsInvalidForms) {
  for (std::string_view bad : {"", "1.1", "1.1.0.0", "v1.1.0", "01.1.0", "1.1.x", "1.1.0-", "1.1.0-01",
                               "1.1.0+", "1..0", "99999999999999999999.0.0", " 1.1.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(ParsedUrl, ReadsPartsTheWayTheClientDoes) {
  auto url = parse_url("HTTP://User@LocalHost:3000/api/health?x=1#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 3000);
  EXPECT_EQ(url->path, "/api/health");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");

  auto v6 = parse_url("http://[::1]:8080/");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->effective_port(), 8080);
  EXPECT_EQ(parse_url("https://example.com")->effective_port(), 443);

  for (std::string_view bad : {"", "not a url", "http://", "http://exa mple.com/", "/relative/path"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

}  // namespace
}  // namespace calvex::shell
