#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>

#include <openssl/evp.h>

#include "shell/support/context_generated.hpp"
#include "shell/assets/server.hpp"

namespace calvex::shell {
namespace {
namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Independent of the generator: OpenSSL's digest and Base64 of the plain bytes.
std::string expected_hash(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[64] = {};
  EVP_EncodeBlock(base64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const fs::path fixture_dir = CALVEX_ASSET_FIXTURE_DIR;

class FixtureAssets : public ::testing::Test {
 protected:
  AssetProvider provider{calvex::test_fixture::fixture_web_assets()};
  SecuritySettings security = testing::app_context().configuration.app.security;
};

TEST_F(FixtureAssets, EveryFileRoundTrips) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fixture_dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + entry.path().lexically_relative(fixture_dir).generic_string();
    auto bytes = provider.get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, read_file(entry.path())) << key;
  }
  EXPECT_EQ(provider.assets().entries.size(), files);
  EXPECT_FALSE(provider.get("/missing.js"));
  EXPECT_FALSE(provider.get("index.html"));  // keys carry their leading slash
  EXPECT_FALSE(provider.get("/INDEX.HTML"));
}

TEST_F(FixtureAssets, ScriptHashesSortedOverPlainBytes) {
  std::vector<std::string> expected;
  for (auto name : {"app-A1b2C3d4.js", "setup-Z9y8X7w6.js"}) {
    expected.push_back(expected_hash(read_file(fixture_dir / "assets" / name)));
  }
  std::ranges::sort(expected);
  std::vector<std::string> actual;
  for (const auto& hash : provider.assets().global_script_hashes) {
    EXPECT_EQ(hash.kind, PolicyHash::Kind::script);
    actual.emplace_back(hash.text);
  }
  EXPECT_EQ(actual, expected);
  // Each page has its own, empty, list.
  for (auto page : {"/index.html", "/setup.html", "/about.html", "/guide/index.html"}) {
    EXPECT_EQ(provider.page_hashes(page).size(), 2u) << page;
  }
  EXPECT_TRUE(provider.assets().hashes_of_page("/index.html").empty());
}

TEST(AssetLookup, CandidatesInOrder) {
  EXPECT_EQ(asset_lookup_candidates("/"),
            (std::vector<std::string>{"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}));
  EXPECT_EQ(asset_lookup_candidates(""), asset_lookup_candidates("/"));
  EXPECT_EQ(asset_lookup_candidates("/guide/"),
            (std::vector<std::string>{"/guide", "/guide.html", "/guide/index.html", "/index.html"}));
  EXPECT_EQ(asset_lookup_candidates("/a%20b.js?v=1#x").front(), "/a b.js");
}

TEST_F(FixtureAssets, FallBackOrder) {
  struct Case {
    std::string_view request, key;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/setup.html", "/setup.html"},
      {"/about", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/unknown/route", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/assets/app-A1b2C3d4.js?cache=1", "/assets/app-A1b2C3d4.js"},
  };
  for (const auto& c : cases) {
    const AssetResponse response = serve_asset(provider, security, c.request);
    EXPECT_EQ(response.status, 200) << c.request;
    EXPECT_EQ(response.key, c.key) << c.request;
  }
}

TEST_F(FixtureAssets, PolicyOnlyOnHtmlWithHashesAfterSelf) {
  const AssetResponse page = serve_asset(provider, security, "/");
  EXPECT_EQ(page.mime, "text/html");
  ASSERT_TRUE(page.csp);
  std::string script_src = "script-src 'self'";
  for (const auto& hash : provider.assets().global_script_hashes) script_src += " " + std::string(hash.text);
  EXPECT_NE(page.csp->find(script_src + ";"), std::string::npos) << *page.csp;
  EXPECT_TRUE(page.csp->starts_with("default-src 'self'; script-src 'self' 'sha256-"));
  EXPECT_NE(page.csp->find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  EXPECT_EQ(text(page.body), text(read_file(fixture_dir / "index.html")));

  // Same policy for every page of the build.
  EXPECT_EQ(serve_asset(provider, security, "/setup.html").csp, page.csp);

  for (auto [path, mime] : {std::pair{"/assets/app-A1b2C3d4.js", "text/javascript"},
                            std::pair{"/assets/style-E5f6G7h8.css", "text/css"},
                            std::pair{"/assets/logo.svg", "image/svg+xml"},
                            std::pair{"/assets/blob.bin", "application/octet-stream"}}) {
    const AssetResponse response = serve_asset(provider, security, path);
    EXPECT_EQ(response.mime, mime) << path;
    EXPECT_FALSE(response.csp) << path;
  }
}

TEST_F(FixtureAssets, NoncePlaceholdersBecomeFreshSources) {
  const AssetResponse first = serve_asset(provider, security, "/about");
  const AssetResponse second = serve_asset(provider, security, "/about");
  ASSERT_TRUE(first.csp && second.csp);
  std::smatch match;
  const std::string body = text(first.body);
  ASSERT_TRUE(std::regex_search(body, match, std::regex("About ([0-9]+)")));
  const std::string nonce = match[1];
  EXPECT_NE(first.csp->find("script-src 'self' 'nonce-" + nonce + "' 'sha256-"), std::string::npos) << *first.csp;
  EXPECT_NE(first.csp, second.csp);
  EXPECT_EQ(body.find(script_nonce_placeholder), std::string::npos);
}

TEST_F(FixtureAssets, SwitchedOffModificationKeepsThePolicy) {
  security.dangerous_disable_asset_csp_modification = std::vector<std::string>{"script-src"};
  const AssetResponse page = serve_asset(provider, security, "/index.html");
  EXPECT_EQ(page.csp, security.csp->to_string());
  security.csp.reset();
  EXPECT_FALSE(serve_asset(provider, security, "/index.html").csp);
}

TEST(CompletePolicy, AddsMissingDirectiveAndSelf) {
  SecuritySettings security;
  ContentSecurityPolicy policy{{{"default-src", {"'self'"}}, {"style-src", {"'unsafe-inline'"}}}};
  const std::vector<PolicyHash> hashes{{PolicyHash::Kind::script, "'sha256-A'"},
                                       {PolicyHash::Kind::style, "'sha256-B'"}};
  EXPECT_EQ(complete_policy(policy, security, hashes, {"'nonce-1'"}, {}).to_string(),
            "default-src 'self'; style-src 'unsafe-inline' 'self' 'sha256-B'; "
            "script-src 'self' 'nonce-1' 'sha256-A'");
  EXPECT_EQ(complete_policy(policy, security, {}, {}, {}).to_string(), policy.to_string());
}

// The platform's frame sources join frame-src whatever the nonce switches say,
// spelled as configured and listed once; a policy that frames nothing keeps
// framing nothing.
TEST(CompletePolicy, FrameSrcGainsThePlatformsFrameSources) {
  struct Case {
    ContentSecurityPolicy policy;
    const char* served;
  };
  const Case cases[] = {
      {{{{"default-src", {"'self'"}}, {"img-src", {"'self'", "data:", "blob:"}}, {"frame-src", {"http:", "https:"}},
         {"worker-src", {"'self'", "blob:"}}}},
       "default-src 'self'; img-src 'self' data: blob:; frame-src http: https: blob: data:; worker-src 'self' blob:"},
      {{{{"FRAME-SRC", {"https:", "DATA:"}}}}, "FRAME-SRC https: DATA: blob:"},
      {{{{"frame-src", {"blob:", "data:", "https:"}}}}, "frame-src blob: data: https:"},
      {{{{"frame-src", {"'none'"}}}}, "frame-src 'none'"},
      {{{{"frame-src", {"'NONE'"}}}}, "frame-src 'NONE'"},
      {{{{"default-src", {"'self'"}}}}, "default-src 'self'"},
      {{{{"frame-srcx", {"https:"}}, {"child-src", {"https:"}}}}, "frame-srcx https:; child-src https:"},
      {{}, ""},
  };
  constexpr std::array<std::string_view, 2> frame_sources{"blob:", "data:"};
  SecuritySettings switched_off;
  switched_off.dangerous_disable_asset_csp_modification = true;
  for (const auto& c : cases) {
    EXPECT_EQ(complete_policy(c.policy, SecuritySettings{}, {}, {}, {}, frame_sources).to_string(), c.served);
    EXPECT_EQ(complete_policy(c.policy, switched_off, {}, {}, {}, frame_sources).to_string(), c.served);
    EXPECT_EQ(complete_policy(c.policy, SecuritySettings{}, {}, {}, {}).to_string(), c.policy.to_string());
  }
}

TEST_F(FixtureAssets, ServedPageCarriesTheFrameSources) {
  ASSERT_TRUE(security.csp && security.csp->find("frame-src"));
  constexpr std::array<std::string_view, 2> frame_sources{"blob:", "data:"};
  const AssetResponse page = serve_asset(provider, security, "/", frame_sources);
  ASSERT_TRUE(page.csp);
  EXPECT_NE(page.csp->find("frame-src http: https: blob: data:"), std::string::npos) << *page.csp;
  EXPECT_FALSE(serve_asset(provider, security, "/assets/app-A1b2C3d4.js", frame_sources).csp);
}

TEST(AssetServer, EmptyTableAnswersNotFound) {
  AssetProvider empty{WebAssets{}};
  const AssetResponse response = serve_asset(empty, SecuritySettings{}, "/");
  EXPECT_EQ(response.status, 404);
  EXPECT_TRUE(response.body.empty());
  EXPECT_FALSE(response.csp);
}

// The table built from the real front end: every entry decodes to its recorded
// size, and both pages carry one hash per script.
TEST(EmbeddedAssets, RealFrontEndTable) {
  const WebAssets assets = calvex::context::web_assets();
  ASSERT_FALSE(assets.entries.empty()) << "the table holds no front end: web/package.json or its build is missing";
  AssetProvider provider(assets);
  std::size_t scripts = 0;
  for (const auto& entry : assets.entries) {
    auto bytes = provider.get(entry.key);
    ASSERT_TRUE(bytes) << entry.key;
    EXPECT_EQ(bytes->size(), entry.plain_size);
    EXPECT_LT(entry.compressed.size(), entry.plain_size + 16);
    if (entry.key.ends_with(".js")) ++scripts;
  }
  EXPECT_EQ(assets.global_script_hashes.size(), scripts);
  EXPECT_TRUE(std::ranges::is_sorted(assets.global_script_hashes, {}, &PolicyHash::text));
  EXPECT_TRUE(provider.contains("/index.html"));
  EXPECT_TRUE(provider.contains("/setup.html"));
  const SecuritySettings& security = testing::setup_context().configuration.app.security;
  const AssetResponse page = serve_asset(provider, security, "/setup.html");
  ASSERT_TRUE(page.csp);
  EXPECT_TRUE(page.csp->starts_with("default-src 'self'; script-src 'self' 'sha256-"));

  // The setup policy admits exactly the outside hosts the setup page links.
  const std::string html = text(page.body);
  const std::regex outside("https://[A-Za-z0-9.-]+");
  std::size_t linked = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), outside); it != std::sregex_iterator(); ++it) {
    ++linked;
    EXPECT_NE(page.csp->find(it->str()), std::string::npos) << it->str();
  }
  EXPECT_GT(linked, 0u);
}

}  // namespace
}  // namespace calvex::shell
