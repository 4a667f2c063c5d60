// The error document of a frame that could not load: which errors count as a
// failure to reach the page, what the document names, and that it carries
// nothing the frame could run or fetch.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "shell/gtk/frame/frame_error_page.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {
namespace {

std::optional<FrameFailure> failure_of(GQuark domain, int code) {
  const GError error{domain, code, const_cast<char*>("message")};
  return frame_failure_of(error);
}

TEST(FrameErrorPage, LoadErrorsMapToTheCauseAUserIsShown) {
  struct Case {
    GQuark domain;
    int code;
    std::optional<FrameFailure> failure;
  };
  const Case cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, FrameFailure::refused},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, FrameFailure::closed},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, FrameFailure::closed},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, FrameFailure::timed_out},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, FrameFailure::unreachable},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, FrameFailure::unknown_host},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, FrameFailure::unreachable},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, FrameFailure::untrusted_certificate},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, FrameFailure::unreachable},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, FrameFailure::unreachable},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, FrameFailure::unreachable},
      // Stopped on purpose: a newer navigation, the navigation lock, a download.
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(c.domain, c.code), c.failure) << g_quark_to_string(c.domain) << " " << c.code;
  }
}

TEST(FrameErrorPage, NamesHostAndPortAsInTheAddress) {
  EXPECT_EQ(frame_error_host("http://127.0.0.1:8080/"), "127.0.0.1:8080");
  EXPECT_EQ(frame_error_host("https://erp.example.com/?_ts=1"), "erp.example.com");
  EXPECT_EQ(frame_error_host("http://[::1]:3000/logout"), "[::1]:3000");
  EXPECT_EQ(frame_error_host("not a url"), "not a url");
}

TEST(FrameErrorPage, TellsWhyACertificateWasRefused) {
  EXPECT_EQ(certificate_problem(G_TLS_CERTIFICATE_UNKNOWN_CA),
            "Das Zertifikat ist von keiner bekannten Stelle ausgestellt.");
  EXPECT_EQ(certificate_problem(GTlsCertificateFlags(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED)),
            "Das Zertifikat ist von keiner bekannten Stelle ausgestellt, abgelaufen.");
  EXPECT_EQ(certificate_problem(G_TLS_CERTIFICATE_GENERIC_ERROR), "Das Zertifikat ist ungültig.");
}

// What an address or an engine message carries stays text: a host the URL
// parser lets through and a message with markup cannot open an element.
TEST(FrameErrorPage, HostAndDetailAreTextNotMarkup) {
  const std::string page = frame_error_page(FrameFailure::refused, "http://a%3Cb%3E.example/",
                                            "<script>alert(1)</script> & \"quoted\" \xff");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;quoted&quot; \xef\xbf\xbd"),
            std::string::npos);
  EXPECT_NE(page.find("Verbindung abgelehnt."), std::string::npos);
  const std::regex markup_from_host("<b>|<b&gt;|&lt;b>");
  EXPECT_FALSE(std::regex_search(page, markup_from_host));
}

// The policy admits exactly the page's own style sheet, by its hash, and no
// source of anything else; the page names nothing to fetch.
TEST(FrameErrorPage, ItsPolicyAdmitsOnlyItsOwnStyleSheet) {
  const std::string page = frame_error_page(FrameFailure::timed_out, "http://127.0.0.1:1/", "");
  std::smatch policy;
  ASSERT_TRUE(std::regex_search(
      page, policy, std::regex("content=\"default-src 'none'; style-src 'sha256-([A-Za-z0-9+/=]+)'\"")));
  std::smatch style;
  ASSERT_TRUE(std::regex_search(page, style, std::regex("<style>([^<]*)</style>")));
  const std::string sheet = style[1].str();
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256),
                                                            &g_checksum_free);
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(sheet.data()), static_cast<gssize>(sheet.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum.get(), digest, &length);
  EXPECT_EQ(policy[1].str(), GCharPtr(g_base64_encode(digest, length)).get());
  EXPECT_FALSE(std::regex_search(page, std::regex("src=|href=|url\\(|@import")));
  EXPECT_NE(page.find("Keine Antwort."), std::string::npos);
  EXPECT_EQ(page.find("class=\"detail\""), std::string::npos) << "no empty detail line";
}

}  // namespace
}  // namespace calvex::shell::gtk
