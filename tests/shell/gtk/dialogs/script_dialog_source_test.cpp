// Which page a script dialog is said to come from: a page's origin only when
// every foreign document alive shares it, and never our app, also when no
// foreign document is known.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/dialogs/script_dialog_source.hpp"

namespace calvex::shell::gtk {
namespace {

TEST(PageOrigin, SchemeHostAndPortAsTheAddressHasThem) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/erp/index.html?a=1#top", "http://127.0.0.1:8080"},
      {"https://erp.example.com/", "https://erp.example.com"},
      {"https://user:secret@erp.example.com:8443/x", "https://erp.example.com:8443"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"http://xn--mller-kva.example/", "http://xn--mller-kva.example"},
      {"blob:http://127.0.0.1:8080/5b2c-41", "http://127.0.0.1:8080"},
      {"blob:blob:http://127.0.0.1:8080/5b2c-41", std::nullopt},
      {"about:blank", std::nullopt},
      {"about:srcdoc", std::nullopt},
      {"data:text/html,<script>alert(1)</script>", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
      {"http://a.example/" + std::string(20000, 'x'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 80));
    EXPECT_EQ(page_origin(c.url), c.origin);
  }
}

using Kind = DialogSource::Kind;
constexpr const char* app_page = "calvex://localhost/index.html";

// The reported origin only counts for about: documents, which take theirs from
// the page that made them; for others the tests leave it empty.

TEST(LiveDocuments, NamesAPageOnlyWhenAllForeignDocumentsShareItsOrigin) {
  struct Case {
    const char* what;
    std::function<void(LiveDocuments&)> events;
    DialogSource expected;
  };
  const DialogSource unknown{};
  const DialogSource erp{Kind::page, "http://127.0.0.1:8080", true};
  const Case cases[] = {
      {"our page alone: no page to name", [](LiveDocuments& d) { d.opened("t", app_page, "", true); }, unknown},
      {"no report at all", [](LiveDocuments&) {}, unknown},
      {"the instance in our frame",
       [](LiveDocuments& d) {
         d.opened("t", app_page, "", true);
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
       },
       erp},
      {"the instance and a frame of its own origin",
       [](LiveDocuments& d) {
         d.opened("t", app_page, "", true);
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
         d.opened("n", "http://127.0.0.1:8080/widget", "", false);
       },
       erp},
      {"another origin framed inside the instance",
       [](LiveDocuments& d) {
         d.opened("t", app_page, "", true);
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
         d.opened("n", "https://ads.example/", "", false);
       },
       unknown},
      {"the other origin's frame gone again",
       [](LiveDocuments& d) {
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
         d.opened("n", "https://ads.example/", "", false);
         d.closed("n");
       },
       erp},
      {"the frame moved on to another origin",
       [](LiveDocuments& d) {
         d.opened("f", "https://login.example/sso", "", false);
         d.closed("f");
         d.opened("g", "http://127.0.0.1:8080/erp", "", false);
       },
       erp},
      {"same port, other host",
       [](LiveDocuments& d) {
         d.opened("f", "http://127.0.0.1:8080/", "", false);
         d.opened("g", "http://localhost:8080/", "", false);
       },
       unknown},
      {"a document whose origin cannot be read",
       [](LiveDocuments& d) {
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
         d.opened("g", "data:text/html,x", "null", false);
       },
       unknown},
      {"an empty frame the instance made takes its origin",
       [](LiveDocuments& d) {
         d.opened("t", app_page, "", true);
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
         d.opened("b", "about:blank", "http://127.0.0.1:8080", false);
         d.opened("s", "about:srcdoc", "http://127.0.0.1:8080", false);
       },
       erp},
      {"a sandboxed srcdoc frame has no origin to name",
       [](LiveDocuments& d) {
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
         d.opened("s", "about:srcdoc", "null", false);
       },
       unknown},
      {"our frame's first empty document names nobody",
       [](LiveDocuments& d) {
         d.opened("t", app_page, "", true);
         d.opened("b", "about:blank", "calvex://localhost", false);
       },
       unknown},
      {"an empty document that claims our scheme",
       [](LiveDocuments& d) { d.opened("b", "about:blank", "calvex://LOCALHOST", false); }, unknown},
      {"an address sent empty because it was too long",
       [](LiveDocuments& d) { d.opened("f", "", "", false); }, unknown},
      {"a frame that claims our scheme",
       [](LiveDocuments& d) { d.opened("f", "calvex://LOCALHOST/index.html", "", false); }, unknown},
      {"a foreign page as the main document",
       [](LiveDocuments& d) { d.opened("t", "https://erp.example.com/", "", true); }, {Kind::page, "https://erp.example.com", false}},
      {"a report with no id",
       [](LiveDocuments& d) {
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
         d.opened("", "http://127.0.0.1:8080/erp", "", false);
       },
       unknown},
      {"the main document started again",
       [](LiveDocuments& d) {
         d.opened("f", "https://ads.example/", "", false);
         d.opened("", "x", "", false);
         d.clear();
         d.opened("t", app_page, "", true);
         d.opened("f", "http://127.0.0.1:8080/erp", "", false);
       },
       erp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LiveDocuments documents;
    c.events(documents);
    EXPECT_EQ(documents.source(), c.expected);
  }
}

// A page that keeps adding frames cannot push one out of the count and so
// make the source look certain.
TEST(LiveDocuments, TooManyDocumentsTellNothingUntilThePageStartsAgain) {
  LiveDocuments documents;
  documents.opened("other", "https://ads.example/", "", false);
  for (std::size_t i = 0; i < LiveDocuments::max_documents; ++i) {
    documents.opened("f" + std::to_string(i), "http://127.0.0.1:8080/erp", "", false);
  }
  documents.closed("other");
  EXPECT_EQ(documents.source().kind, Kind::unknown);
  documents.clear();
  documents.opened("f", "http://127.0.0.1:8080/erp", "", false);
  EXPECT_EQ(documents.source().kind, Kind::page);
}

}  // namespace
}  // namespace calvex::shell::gtk
