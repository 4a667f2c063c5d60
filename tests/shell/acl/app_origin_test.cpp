/*
 * Tests the URL checks that decide whether a request comes from the app's own pages: is_app_page
 * on a full page address, has_app_scheme on the scheme alone, is_app_origin on an Origin header
 * value, and is_local_address on IPC requests. The tables accept the scheme in any letter case,
 * but the authority must be exactly lowercase localhost with no user part, no port (not even an
 * empty one), no percent escape, no trailing dot and no IP literal. Control characters, blanks and
 * embedded NULs anywhere make a URL foreign.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "shell/acl/app_origin.hpp"

namespace calvex::shell {
namespace {

// Spellings a page can write for what looks like one of our pages. Only the
// first group is ours: every other one either reaches another origin in the
// web engine or would give a page of ours that origin from elsewhere.
TEST(AppOrigin, OnlyThePlainAuthorityIsOurPage) {
  // ours is the expected result of is_app_page for that exact byte string.
  struct Case {
    std::string_view url;
    bool ours;
  };
  const Case cases[] = {
      {"calvex://localhost/index.html", true},
      {"calvex://localhost/setup.html?x=1#top", true},
      {"calvex://localhost/", true},
      {"calvex://localhost", true},
      {"CALVEX://localhost/index.html", true},  // schemes are case-blind
      {"calvex://x@localhost/index.html", false},
      {"calvex://@localhost/index.html", false},
      {"calvex://x:y@localhost/index.html", false},
      {"calvex://localhost:1/setup.html", false},
      {"calvex://localhost:0/", false},
      {"calvex://localhost:/index.html", false},
      {"calvex://LOCALHOST/index.html", false},
      {"CALVEX://LOCALHOST/index.html", false},
      {"calvex://local%68ost/index.html", false},
      {"calvex://localhost%2E/index.html", false},
      {"calvex://localhost./index.html", false},
      {"calvex://127.0.0.1/index.html", false},
      {"calvex://[::1]/index.html", false},
      {"calvex://localhost.evil.example/", false},
      {"calvex://evil.example/calvex://localhost/", false},
      {"calvex://localhost\\@evil.example/", false},
      {"calvex:///index.html", false},
      {"calvex:/index.html", false},
      {"calvex:index.html", false},
      {"calvexx://localhost/", false},
      {"ipc://localhost/index.html", false},
      {"http://localhost/index.html", false},
      {"calvex://local host/", false},
      {"calvex://localhost/\n", false},
      {std::string_view("calvex://localhost/\0x", 21), false},
      {"", false},
      {"about:blank", false},
  };
  // Every case runs even after a failure, and the message shows the offending URL.
  for (const auto& c : cases) EXPECT_EQ(is_app_page(c.url), c.ours) << c.url;
}

// Only the scheme and its colon are checked, case-blind; the rest may be anything, while a longer
// scheme name or the bare word without a colon is refused.
TEST(AppOrigin, SchemeAloneWhateverTheAuthority) {
  for (const auto* url : {"calvex://localhost/", "CALVEX://x@evil.example:1/", "calvex:index.html"}) {
    EXPECT_TRUE(has_app_scheme(url)) << url;
  }
  for (const auto* url : {"http://localhost/", "calvexx://localhost/", "about:blank", "", "calvex"}) {
    EXPECT_FALSE(has_app_scheme(url)) << url;
  }
}

// An Origin value must be the scheme and authority alone: a trailing slash, a path or an empty
// query all refuse it, as does the literal null.
TEST(AppOrigin, OriginHeaderNamesTheOriginAlone) {
  struct Case {
    std::string_view origin;
    bool ours;
  };
  const Case cases[] = {
      {"calvex://localhost", true},
      {"calvex://localhost/", false},
      {"calvex://localhost/index.html", false},
      {"calvex://localhost?", false},
      {"calvex://localhost:1", false},
      {"calvex://x@localhost", false},
      {"calvex://LOCALHOST", false},
      {"calvex://local%68ost", false},
      {"ipc://localhost", false},
      {"http://localhost", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.origin), c.ours) << c.origin;
}

// The scheme to require is passed in, and the same localhost rules apply; a calvex address is
// refused when the ipc scheme is asked for.
TEST(AppOrigin, IpcRequestsGoToLocalhostOnly) {
  EXPECT_TRUE(is_local_address("ipc://localhost/plugin%3Aapp%7Cversion", ipc_scheme));
  EXPECT_FALSE(is_local_address("ipc://x@localhost/plugin%3Aapp%7Cversion", ipc_scheme));
  EXPECT_FALSE(is_local_address("ipc://localhost:9/plugin%3Aapp%7Cversion", ipc_scheme));
  EXPECT_FALSE(is_local_address("ipc://evil.example/plugin%3Aapp%7Cversion", ipc_scheme));
  EXPECT_FALSE(is_local_address("calvex://localhost/plugin%3Aapp%7Cversion", ipc_scheme));
}

}  // namespace
}  // namespace calvex::shell
