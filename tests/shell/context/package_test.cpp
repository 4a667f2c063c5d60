/*
 * Drives `parse_semantic_version` and `parse_url` through tables of accepted and rejected inputs.
 * Each URL case checks the parsed parts or the normalised `text`, which is the form the URL takes
 * once serialised.
 */
#include <gtest/gtest.h>

#include "shell/context/package.hpp"
#include "shell/acl/url.hpp"

namespace calvex::shell {
namespace {

TEST(SemanticVersion, ParsesValidForms) {
  // A bare version parses to three numbers with empty pre-release and build lists.
  EXPECT_EQ(parse_semantic_version("1.1.0"), (SemanticVersion{1, 1, 0, {}, {}}));
  auto full = parse_semantic_version("2.10.3-rc.1+build.5");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(full->build, (std::vector<std::string>{"build", "5"}));
  // `to_string` rebuilds the input exactly, joining the identifiers with dots after the "-" and
  // "+" separators.
  EXPECT_EQ(full->to_string(), "2.10.3-rc.1+build.5");
}

TEST(SemanticVersion, RejectsInvalidForms) {
  // Rejected forms include missing or extra parts, a leading "v" or space, leading zeros in a
  // number or numeric pre-release identifier, an empty list after "-" or "+", and a part too large
  // for the number type.
  for (std::string_view bad : {"", "1.1", "1.1.0.0", "v1.1.0", "01.1.0", "1.1.x", "1.1.0-", "1.1.0-01",
                               "1.1.0+", "1..0", "99999999999999999999.0.0", " 1.1.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(ParsedUrl, ReadsPartsTheWayTheClientDoes) {
  // The scheme and host come back lower-cased, the user part is kept out of `host`, and the path,
  // query and fragment are split at "?" and "#".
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
  // An IPv6 host keeps its brackets, and `effective_port` returns the explicit port when one is
  // given.
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->effective_port(), 8080);
  // With no port in the URL, `effective_port` falls back to the scheme's default, 443 for https.
  EXPECT_EQ(parse_url("https://example.com")->effective_port(), 443);

  for (std::string_view bad : {"", "not a url", "http://", "http://exa mple.com/", "/relative/path"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

TEST(ParsedUrl, NormalisedTextIsWhatGoesOnTheWire) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"HTTP://a.example:0080", "http://a.example:80/"},
      {"http://a.example?x=1#top", "http://a.example/?x=1#top"},
      {"https://a.example/?#", "https://a.example/"},
      {"http://u:p@a.example/a/../b/./c", "http://u:p@a.example/b/c"},
      {"http://127.1:3000/", "http://127.0.0.1:3000/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://256.1.1.1/", "http://256.1.1.1/"},  // no address: a name for the resolver
      {"http://[::1%25lo]:8080/", "http://[::1%25lo]:8080/"},
      {"http://[0:0::1]/", "http://[::1]/"},
      {"http://[::FFFF:127.0.0.1]:3000/", "http://127.0.0.1:3000/"},
      {"http://B\u00fccher.Example./", "http://xn--bcher-kva.example/"},
      {"http://\uff25\uff36\uff29\uff2c\u3002example/", "http://evil.example/"},
      {"http://a.example/100%/x", "http://a.example/100%25/x"},
  };
  for (const auto& [input, text] : cases) {
    auto url = parse_url(input);
    // `error()` is only printed when the parse failed, so the message shows why an expected URL
    // was refused.
    ASSERT_TRUE(url) << input << ": " << url.error();
    EXPECT_EQ(url->text, text) << input;
  }
  // A zone id stays in the normalised text but is stripped from `host`.
  EXPECT_EQ(parse_url("http://[::1%25lo]/")->host, "[::1]");
  // Rejected inputs include control characters, invalid or percent-encoded host characters, a
  // backslash, an empty host, a scheme without "//", a full-width slash, a zone id that is
  // double-encoded or attached to a mapped address, and empty labels.
  for (std::string_view bad : {"http://a.example/x\ty", "http://exa$mple.com/", "http://ex%2fample.com/",
                               "http://a.example\\b/", "http://user@:80/", "mailto:info@example.com",
                               "http://%ff.example/", "http://a\uff0fb.example/", "http://\u3002/",
                               "http://[::1%25%2541]/", "http://[::ffff:127.0.0.1%25lo]/", "http://a..example/",
                               "http://a.example../", "http://.example/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

}  // namespace
}  // namespace calvex::shell
