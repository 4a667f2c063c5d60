// The HTTP client against real sockets on loopback addresses: what goes on
// the wire, what comes back, and which addresses it refuses to reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "shell/plugins/http/base64.hpp"
#include "shell/plugins/http/env_proxy.hpp"
#include "shell/plugins/http/request.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/plugins/http/resources.hpp"
#include "shell/plugins/http/transfer.hpp"
#include "shell/support/http_server.hpp"
#include "shell/support/http_transfers.hpp"

namespace calvex::shell {
namespace {

using nlohmann::ordered_json;
using testing::CannedResponse;
using testing::ReceivedRequest;
using testing::TestHttpServer;
using testing::Head;
using testing::capability_scope;
using testing::read_body;
using testing::request_for;
using testing::start;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// A response read to its end, as the page's commands read it: the head, then the whole body.
struct Fetched : HttpResponse {
  std::vector<std::uint8_t> body;
};

std::expected<Fetched, std::string> perform(const ordered_json& config, const HttpLimits& limits = {}) {
  TransferLoop loop;
  std::promise<Head> head;
  auto transfer = start(loop, config, head, limits);
  auto got = head.get_future().get();
  if (!got) return std::unexpected(got.error());
  auto body = read_body(*transfer);
  if (!body) return std::unexpected(body.error());
  Fetched out{*got, std::move(body->bytes)};
  return out;
}

// [[name, value], ...] as the page sends it (a braced list alone would become an object).
ordered_json headers(std::initializer_list<std::pair<std::string, std::string>> list) {
  ordered_json out = ordered_json::array();
  for (const auto& [name, value] : list) out.push_back(ordered_json::array({name, value}));
  return out;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(HttpTransfer, SendsMethodHeadersAndBodyAndReturnsTheWholeResponse) {
  TestHttpServer server([](const ReceivedRequest&) {
    return CannedResponse{201, "Created", {{"X-Answer", "42"}, {"Content-Type", "application/json"}},
                          R"({"ok":true})"};
  });
  const std::string body = R"({"client":"DESKTOP"})";
  auto response = perform({{"method", "post"},
                           {"url", server.url("/api/gateway")},
                           {"headers", headers({{"user-agent", "Calvex-Desktop/1.0"},
                                        {"x-calvex-client", "DESKTOP"},
                                        {"content-type", "application/json"}})},
                           {"data", std::vector<int>(body.begin(), body.end())}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->status_text, "Created");
  EXPECT_EQ(response->url, server.url("/api/gateway"));
  EXPECT_THAT(response->headers, ::testing::Contains(Pair("X-Answer", "42")));
  EXPECT_EQ(text(response->body), R"({"ok":true})");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/gateway");
  // The page's own User-Agent goes out, not the client library's.
  EXPECT_EQ(requests[0].header("User-Agent"), "Calvex-Desktop/1.0");
  EXPECT_EQ(requests[0].header("X-Calvex-Client"), "DESKTOP");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_FALSE(requests[0].has_header("Expect"));
}

TEST(HttpTransfer, BodyWithoutContentTypeIsNotPassedOffAsAForm) {
  TestHttpServer server([](const ReceivedRequest&) { return CannedResponse{}; });
  auto response = perform({{"method", "PUT"}, {"url", server.url("/x")}, {"headers", ordered_json::array()},
                           {"data", {1, 2, 255}}});
  ASSERT_TRUE(response) << response.error();
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "PUT");
  EXPECT_FALSE(request.has_header("Content-Type"));
  EXPECT_EQ(request.body, std::string("\x01\x02\xff", 3));
}

TEST(HttpTransfer, MethodsWithoutBody) {
  for (const std::string method : {"GET", "HEAD", "DELETE", "OPTIONS"}) {
    TestHttpServer server([](const ReceivedRequest&) {
      return CannedResponse{200, "OK", {}, "payload"};
    });
    auto response = perform({{"method", method}, {"url", server.url("/m")}, {"headers", ordered_json::array()},
                             {"data", nullptr}});
    ASSERT_TRUE(response) << method << ": " << response.error();
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, method);
    EXPECT_FALSE(request.has_header("Content-Length") && request.header("Content-Length") != "0")
        << method;
    EXPECT_EQ(text(response->body), method == "HEAD" ? "" : "payload") << method;
  }
}

TEST(HttpTransfer, FailingStatusIsAnAnswerNotAnError) {
  TestHttpServer server([](const ReceivedRequest&) {
    return CannedResponse{404, "Not Found", {}, "<html>nope</html>"};
  });
  auto response = perform({{"url", server.url("/api/health")}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->status_text, "Not Found");
  EXPECT_EQ(text(response->body), "<html>nope</html>");
}

TEST(HttpTransfer, AddressOutsideTheScopeIsRefusedBeforeAnythingIsSent) {
  // 127.0.0.2 is this machine, but no granted host.
  TestHttpServer server([](const ReceivedRequest&) { return CannedResponse{}; }, "127.0.0.2");
  auto response = perform({{"url", server.url("/api/health")}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(),
            "url not allowed on the configured scope: " + server.url("/api/health"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpTransfer, RedirectInsideTheScopeIsFollowedWithBrowserMethodRules) {
  TestHttpServer server([](const ReceivedRequest& request) {
    if (request.target == "/see-other") return CannedResponse{303, "See Other", {{"Location", "/found"}}, ""};
    if (request.target == "/temporary") return CannedResponse{307, "Temporary Redirect", {{"Location", "/found"}}, ""};
    return CannedResponse{200, "OK", {}, request.method + " " + request.body};
  });
  const ordered_json post_data = {'a', 'b'};

  auto see_other = perform({{"method", "POST"}, {"url", server.url("/see-other")}, {"data", post_data},
                            {"headers", headers({{"content-type", "text/plain"}})}});
  ASSERT_TRUE(see_other) << see_other.error();
  EXPECT_EQ(see_other->status, 200);
  EXPECT_EQ(see_other->url, server.url("/found"));
  EXPECT_EQ(text(see_other->body), "GET ");

  auto temporary = perform({{"method", "POST"}, {"url", server.url("/temporary")}, {"data", post_data}});
  ASSERT_TRUE(temporary) << temporary.error();
  EXPECT_EQ(text(temporary->body), "POST ab");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_FALSE(requests[1].has_header("Content-Type"));  // the body went, so did its type
}

TEST(HttpTransfer, RedirectOutOfTheScopeIsRefusedWithTheTargetsAddress) {
  TestHttpServer outside([](const ReceivedRequest&) { return CannedResponse{}; }, "127.0.0.2");
  const std::string target = outside.url("/stolen");
  TestHttpServer server([&](const ReceivedRequest&) {
    return CannedResponse{302, "Found", {{"Location", target}}, ""};
  });
  auto response = perform({{"url", server.url("/start")}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "url not allowed on the configured scope: " + target);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(outside.connections(), 0);
}

TEST(HttpTransfer, CredentialsDoNotFollowARedirectToAnotherOrigin) {
  TestHttpServer second([](const ReceivedRequest&) { return CannedResponse{}; });
  const std::string target = "http://localhost:" + std::to_string(second.port()) + "/next";
  TestHttpServer first([&](const ReceivedRequest&) {
    return CannedResponse{302, "Found", {{"Location", target}}, ""};
  });
  auto response = perform({{"url", first.url("/")},
                           {"headers", headers({{"authorization", "Bearer secret"}, {"x-calvex-client", "DESKTOP"}})}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(first.requests().at(0).header("Authorization"), "Bearer secret");
  const auto followed = second.requests().at(0);
  EXPECT_FALSE(followed.has_header("Authorization"));
  EXPECT_EQ(followed.header("X-Calvex-Client"), "DESKTOP");
}

TEST(HttpTransfer, EndlessRedirectsEnd) {
  TestHttpServer server([](const ReceivedRequest&) {
    return CannedResponse{302, "Found", {{"Location", "/again"}}, ""};
  });
  auto response = perform({{"url", server.url("/again")}}, HttpLimits{.max_redirects = 3});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), HasSubstr("too many redirects"));
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(HttpTransfer, BodyOverTheLimitFailsTheRequest) {
  TestHttpServer server([](const ReceivedRequest&) {
    return CannedResponse{200, "OK", {}, std::string(4096, 'x')};
  });
  auto response = perform({{"url", server.url("/big")}}, HttpLimits{.max_body_bytes = 1000});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), HasSubstr("exceeds the limit of 1000 bytes"));
}

TEST(HttpTransfer, TransportFailureNamesTheAddress) {
  std::string url;
  {
    TestHttpServer gone([](const ReceivedRequest&) { return CannedResponse{}; });
    url = gone.url("/api/health");
  }
  auto response = perform({{"url", url}});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), HasSubstr("error sending request for url (" + url + ")"));
}

TEST(HttpTransfer, CancellingEndsAStalledRequest) {
  TestHttpServer server([](const ReceivedRequest&) {
    CannedResponse stalled;
    stalled.stall = true;
    return stalled;
  });
  TransferLoop loop;
  std::promise<Head> head;
  auto transfer = start(loop, {{"url", server.url("/slow")}}, head);
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  transfer->cancel();
  const auto response = head.get_future().get();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "request cancelled");
}

TEST(HttpTransfer, StalledRequestEndsAtTheTotalTimeLimit) {
  TestHttpServer server([](const ReceivedRequest&) {
    CannedResponse stalled;
    stalled.stall = true;
    return stalled;
  });
  auto response = perform({{"url", server.url("/slow")}}, HttpLimits{.total_timeout = std::chrono::seconds(1)});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "error sending request for url (" + server.url("/slow") + "): operation timed out");
}

TEST(HttpTransfer, UserInfoInTheAddressGoesAsBasicCredentials) {
  TestHttpServer server([](const ReceivedRequest&) { return CannedResponse{}; });
  const std::string url = "http://ada:s%3Acret@127.0.0.1:" + std::to_string(server.port()) + "/";
  ASSERT_TRUE(perform({{"url", url}}));
  ASSERT_TRUE(perform({{"url", url}, {"headers", headers({{"Authorization", "Bearer page"}})}}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Basic " + base64_encode(std::vector<std::uint8_t>{
                                                                 'a', 'd', 'a', ':', 's', ':', 'c', 'r', 'e', 't'}));
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer page");
}

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Where the environment's proxy sends each address, whatever no_proxy says.
TEST(HttpProxy, LoopbackIsReachedDirectlyOthersKeepTheProxy) {
  ScopedEnv http_proxy("http_proxy", "proxy.invalid:3128");
  ScopedEnv https_proxy("https_proxy", "proxy.invalid:3128");
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:3000/api", false},
      {"http://127.45.6.7/", false},
      {"http://localhost:3000/", false},
      {"http://LOCALHOST:3000/", false},
      {"http://erp.localhost/", false},
      {"http://[::1]:3000/", false},
      {"http://[0:0:0:0:0:0:0:1]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"https://127.0.0.1/", false},
      {"https://erp.example.com/", true},
      {"http://128.0.0.1/", true},
      {"http://10.0.0.5:3000/", true},
      {"http://[::2]/", true},
      {"http://localhost.example.com/", true},
  };
  for (const char* exempt : {"", "example.org", "localhost", "*"}) {
    ScopedEnv no_proxy("no_proxy", exempt);
    std::unique_ptr<GProxyResolver, decltype(&g_object_unref)> resolver(proxy_resolver_from_environment(),
                                                                         g_object_unref);
    for (const auto& [url, proxied] : cases) {
      const bool expected = proxied && std::string_view(exempt) != "*";
      if (!resolver) {
        EXPECT_FALSE(expected) << url << " with no_proxy=" << exempt;
        continue;
      }
      gchar** proxies = g_proxy_resolver_lookup(resolver.get(), url, nullptr, nullptr);
      ASSERT_TRUE(proxies && proxies[0]) << url;
      EXPECT_EQ(std::string_view(proxies[0]) != "direct://", expected) << url << " with no_proxy=" << exempt;
      g_strfreev(proxies);
    }
  }
}

TEST(HttpTransfer, LoopbackRequestAndItsCredentialsNeverReachTheProxy) {
  TestHttpServer proxy([](const ReceivedRequest&) { return CannedResponse{200, "OK", {}, "via proxy"}; });
  TestHttpServer target([](const ReceivedRequest&) { return CannedResponse{200, "OK", {}, "direct"}; });
  ScopedEnv http_proxy("http_proxy", "127.0.0.1:" + std::to_string(proxy.port()));
  ScopedEnv https_proxy("https_proxy", "127.0.0.1:" + std::to_string(proxy.port()));
  ScopedEnv no_proxy("no_proxy", "example.org");

  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string url = "http://" + host + ":" + std::to_string(target.port()) + "/x";
    auto response = perform({{"url", url}, {"headers", headers({{"Authorization", "Bearer secret"}})}});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(text(response->body), "direct") << url;
  }
  EXPECT_EQ(target.requests().size(), 2u);
  EXPECT_EQ(target.requests().at(0).header("Authorization"), "Bearer secret");

  // Any other address still goes through the proxy (which tunnels nothing here).
  EXPECT_FALSE(perform({{"url", "https://erp.invalid/x"}}));
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests().at(0).method, "CONNECT");
  EXPECT_EQ(proxy.requests().at(0).target, "erp.invalid:443");
}

// `openssl s_server` with a self-signed certificate on a loopback port; killed
// and reaped when the test ends.
class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer() {
    folder_ = std::filesystem::temp_directory_path() / ("calvex-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const auto key = (folder_ / "key.pem").string();
    const auto cert = (folder_ / "cert.pem").string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                             key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("openssl req failed");
    {
      TestHttpServer probe([](const ReceivedRequest&) { return CannedResponse{}; });
      port_ = probe.port();  // free a moment ago; the server takes it over
    }
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    const char* argv[] = {"openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
                          "-cert", cert.c_str(), "-key", key.c_str(), nullptr};
    if (::posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      throw std::runtime_error("cannot start openssl s_server");
    }
    for (int i = 0; i < 250 && !accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~SelfSignedTlsServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(folder_);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  bool accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

TEST(HttpTransfer, CertificateNobodyVouchesForIsRefused) {
  SelfSignedTlsServer server;
  auto response = perform({{"url", server.url()}});
  ASSERT_FALSE(response) << "status " << response->status;
  EXPECT_THAT(response.error(), HasSubstr("error sending request for url (" + server.url() + ")"));
  EXPECT_THAT(response.error(), HasSubstr("certificate"));
}

TEST(HttpClientConfig, RefusesWhatCouldBreakTheRequestLine) {
  struct Case {
    const char* why;
    ordered_json config;
    const char* error;
  };
  const Case cases[] = {
      {"header value with a line break", {{"url", "http://127.0.0.1:1/"}, {"headers", headers({{"x-a", "1\r\nX-Injected: 1"}})}},
       "invalid value of header x-a"},
      {"header name with a blank", {{"url", "http://127.0.0.1:1/"}, {"headers", headers({{"x a", "1"}})}},
       "invalid header name"},
      {"method with a blank", {{"method", "GET /admin"}, {"url", "http://127.0.0.1:1/"}}, "invalid method"},
      {"byte above 255", {{"url", "http://127.0.0.1:1/"}, {"data", {256}}}, "data must be a list of bytes"},
      {"negative byte", {{"url", "http://127.0.0.1:1/"}, {"data", {-1}}}, "data must be a list of bytes"},
      {"header pair of three", {{"url", "http://127.0.0.1:1/"}, {"headers", ordered_json::array({ordered_json::array({"a", "b", "c"})})}},
       "invalid header entry"},
      {"file address", {{"url", "file:///etc/passwd"}}, "file"},
      {"no address", {{"method", "GET"}}, "clientConfig.url must be a string"},
  };
  for (const auto& c : cases) {
    auto request = parse_client_config(c.config);
    ASSERT_FALSE(request) << c.why;
    EXPECT_THAT(request.error(), HasSubstr(c.error)) << c.why;
  }
}

TEST(HttpClientConfig, DropsHeadersTheClientOwnsAndKeepsTheRest) {
  auto request = parse_client_config({{"method", "get"},
                                      {"url", "http://localhost:3000/api/health"},
                                      {"headers", headers({{"Host", "evil.example"},
                                                   {"content-length", "5"},
                                                   {"accept", "application/json"},
                                                   {"user-agent", " Calvex-Desktop/1.0 "}})},
                                      {"data", nullptr}});
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->method, "GET");
  EXPECT_THAT(request->headers, ElementsAre(Pair("accept", "application/json"),
                                            Pair("user-agent", "Calvex-Desktop/1.0")));
  EXPECT_FALSE(request->body);
}

TEST(HttpScope, CapabilityAdmitsHttpsEverywhereAndPlainHttpOnLoopbackNames) {
  const UrlScope scope = capability_scope();
  const std::pair<const char*, bool> cases[] = {
      {"https://erp.example.com/api/health", true},
      {"https://firma.calvex.cloud:8443/api/gateway", true},
      {"https://127.0.0.2/", true},
      {"http://127.0.0.1:3000/api/health", true},
      {"http://127.0.0.1/", true},
      {"http://localhost:5173/", true},
      {"http://[::1]:8080/", true},
      {"http://127.0.0.2:3000/api/health", false},
      {"http://erp.example.com/api/health", false},
      {"http://localhost.example.com:3000/", false},
      {"http://127.0.0.1.nip.io:3000/", false},
      {"ftp://127.0.0.1/", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(scope.is_allowed(url), allowed) << url;
}

TEST(HttpBase64, EncodesEveryTailLength) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, encoded] : cases) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(base64_encode(bytes), encoded);
    // The answer of a body read: the same text inside valid JSON.
    EXPECT_EQ(ordered_json::parse(base64_body_answer(bytes)), ordered_json({{"base64", encoded}}));
  }
}

}  // namespace
}  // namespace calvex::shell

namespace calvex::shell {
namespace {

struct Answers {
  std::vector<InvokeResponse> got;
  ReplyChannel channel() {
    return ReplyChannel(nullptr, [this](InvokeResponse r) { got.push_back(std::move(r)); });
  }
};

// What the table holds of a transfer, without one: records what the table does to it.
struct FakeTransfer final : TransferControl {
  void cancel() override { cancelled = true; }
  void read_body(BodyDone) override {}
  bool cancelled = false;
};

HttpResponse ok_response(std::string url = "http://127.0.0.1:1/") {
  HttpResponse response;
  response.status = 200;
  response.status_text = "OK";
  response.url = std::move(url);
  return response;
}

// A request entry with its transfer attached, as `fetch` leaves it.
std::pair<ResourceId, std::shared_ptr<FakeTransfer>> open_request(HttpResources& table,
                                                                  const std::string& owner = "main") {
  const auto rid = table.add_request(owner);
  if (!rid) throw std::runtime_error("table full");
  auto transfer = std::make_shared<FakeTransfer>();
  table.attach(*rid, transfer);
  return {*rid, transfer};
}

TEST(HttpResources, SendAnswersWhicheverComesFirstAndTheBodyGetsItsOwnId) {
  HttpResources table;
  Answers early, late;
  const auto [waiting, first_transfer] = open_request(table);
  table.send("main", waiting, early.channel());  // before the head arrives
  EXPECT_TRUE(early.got.empty());
  table.complete(waiting, ok_response("http://127.0.0.1:1/a"));
  ASSERT_EQ(early.got.size(), 1u);
  const auto first = nlohmann::ordered_json::parse(early.got[0].json);
  EXPECT_EQ(first["url"], "http://127.0.0.1:1/a");

  const auto [finished, second_transfer] = open_request(table);
  table.complete(finished, ok_response());  // before the page asks
  table.send("main", finished, late.channel());
  ASSERT_EQ(late.got.size(), 1u);
  const auto second = nlohmann::ordered_json::parse(late.got[0].json);

  EXPECT_NE(first["rid"], second["rid"]);
  // The body's id leads to the transfer that reads it, once.
  EXPECT_EQ(table.begin_read("main", first["rid"].get<ResourceId>()), first_transfer);
  EXPECT_EQ(table.begin_read("main", first["rid"].get<ResourceId>()), nullptr);
  EXPECT_EQ(table.begin_read("main", second["rid"].get<ResourceId>()), second_transfer);
  EXPECT_EQ(table.open_count(), 2u) << "bodies being read stay until their read ends";
  table.end_read(first["rid"].get<ResourceId>());
  table.end_read(second["rid"].get<ResourceId>());
  EXPECT_EQ(table.open_count(), 0u);
  EXPECT_FALSE(first_transfer->cancelled || second_transfer->cancelled);
}

TEST(HttpResources, CancelStopsTheTransferAndRejectsAWaitingSend) {
  HttpResources table;
  Answers answers;
  const auto [rid, transfer] = open_request(table);
  table.send("main", rid, answers.channel());
  EXPECT_TRUE(table.cancel("main", rid));
  EXPECT_TRUE(transfer->cancelled);
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].kind, InvokeResponse::Kind::rejected);
  EXPECT_EQ(answers.got[0].json, R"("request cancelled")");
  table.complete(rid, ok_response());  // the transfer's late head is dropped
  EXPECT_EQ(table.open_count(), 0u);
  EXPECT_FALSE(table.cancel("main", rid));
  EXPECT_FALSE(table.attach(rid, std::make_shared<FakeTransfer>())) << "a transfer started too late is told to stop";

  // Dropping a body the page will not read stops its transfer too.
  const auto [next, next_transfer] = open_request(table);
  table.complete(next, ok_response());
  table.send("main", next, answers.channel());
  const auto body_rid = nlohmann::ordered_json::parse(answers.got.at(1).json)["rid"].get<ResourceId>();
  EXPECT_FALSE(next_transfer->cancelled);
  EXPECT_TRUE(table.drop_body("main", body_rid));
  EXPECT_TRUE(next_transfer->cancelled);
}

TEST(HttpResources, FailedRequestRejectsItsSendAndTheTableIsBounded) {
  HttpResources table(2);
  Answers answers;
  const auto [a, transfer] = open_request(table);
  ASSERT_TRUE(table.add_request("main"));
  EXPECT_FALSE(table.add_request("main"));
  table.complete(a, std::unexpected(std::string("url not allowed on the configured scope: http://127.0.0.2:1/")));
  table.send("main", a, answers.channel());
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].json, R"("url not allowed on the configured scope: http://127.0.0.2:1/")");
  EXPECT_TRUE(table.add_request("main"));
}

TEST(HttpResources, EntriesBelongToThePageThatOpenedThemAndGoWithIt) {
  HttpResources table(300);
  Answers waiting;
  const auto [in_flight, in_flight_transfer] = open_request(table);
  table.send("main", in_flight, waiting.channel());
  const auto [done, done_transfer] = open_request(table);
  table.complete(done, ok_response());
  const auto [other, other_transfer] = open_request(table, "second");

  // Another page cannot reach them, not even by a guessed id.
  Answers stranger;
  table.send("second", done, stranger.channel());
  EXPECT_EQ(stranger.got.at(0).json, R"("invalid resource id")");
  EXPECT_FALSE(table.cancel("second", in_flight));

  table.release("main");  // the page reloaded
  EXPECT_TRUE(in_flight_transfer->cancelled && done_transfer->cancelled) << "its transfers stop";
  EXPECT_FALSE(other_transfer->cancelled);
  ASSERT_EQ(waiting.got.size(), 1u) << "a send of the gone page is settled, with nothing in it";
  EXPECT_EQ(waiting.got[0].json, json_string(page_gone_text));
  EXPECT_EQ(table.open_count(), 1u);
  table.complete(in_flight, ok_response());
  EXPECT_EQ(table.open_count(), 1u);
  EXPECT_TRUE(table.cancel("second", other));

  for (int i = 0; i < 300; ++i) ASSERT_TRUE(table.add_request("main"));
  table.release("main");
  EXPECT_TRUE(table.add_request("main")) << "requests never sent by a gone page do not use up the table";
}

}  // namespace
}  // namespace calvex::shell
