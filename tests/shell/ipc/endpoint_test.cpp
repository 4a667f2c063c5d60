// A page call through the IPC endpoint: origin, access check of the real
// generated context, routing, status codes and who may read the answer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/support/fake_runtime.hpp"
#include "shell/support/context_generated.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"
#include "shell/ipc/body.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell {
namespace {

using testing::FakeRuntime;

struct Harness {
  Harness() {
    Builder builder = default_builder();
    builder.invoke_handler([this](Invocation call) {
      handled.push_back(call.command);
      if (call.command == "setup_package_version") {
        call.reply.resolve("\"1.1.0\"");
        return true;
      }
      if (call.command == "setup_launch") {
        auto path = string_arg(call, "exePath");
        if (!path) return call.reply.reject_text(path.error()), true;
        call.reply.reject_text("App-Datei nicht gefunden.");
        return true;
      }
      return false;
    });
    app.emplace(std::move(builder).build(testing::app_context(), testing::fake_factory(runtime)).value());
  }

  IpcResponse call(IpcRequest request) {
    std::optional<IpcResponse> out;
    handle_ipc_request(app->handle(), std::move(request), [&](IpcResponse r) { out = std::move(r); });
    // A large body is parsed on a worker and comes back through the loop.
    for (int turn = 0; turn < 2000 && !out; ++turn) {
      if (!runtime->drain()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(out.has_value());
    return out.value_or(IpcResponse{});
  }

  std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
  std::optional<App> app;
  std::vector<std::string> handled;
};

IpcRequest post(std::string path, std::optional<std::string> origin = std::string(app_origin),
                std::string body = "{}", std::string window = "main") {
  return {"POST", std::move(path), std::move(origin), "application/json",
          std::vector<std::uint8_t>(body.begin(), body.end()), window, window};
}

std::string allow_origin(const IpcResponse& r) {
  const auto* value = r.header("Access-Control-Allow-Origin");
  return value ? *value : "<none>";
}

TEST(IpcEndpoint, AnswersEachCallWithItsStatusTextAndReader) {
  struct Case {
    const char* what;
    IpcRequest request;
    int status;
    std::string body;
    std::string reader;
  };
  const std::string app(app_origin);
  const Case cases[] = {
      {"own command", post("/setup_package_version"), 200, "\"1.1.0\"", app},
      {"percent-encoded name", post("/setup%5Fpackage%5Fversion"), 200, "\"1.1.0\"", app},
      {"command error text", post("/setup_launch", app, R"({"exePath":"x"})"), 400,
       "\"App-Datei nicht gefunden.\"", app},
      {"argument error", post("/setup_launch", app, R"({"exePath":5})"), 400,
       "\"invalid args `exePath` for command `setup_launch`: invalid type: number `5`, expected "
       "a string\"",
       app},
      {"capital letter", post("/Get_erp_boot_status"), 403,
       "\"Command Get_erp_boot_status not allowed by ACL\"", app},
      {"trailing blank", post("/setup_launch%20"), 403, "\"Command setup_launch  not allowed by ACL\"",
       app},
      {"opener not granted", post("/plugin%3Aopener%7Copen_url"), 403,
       "\"Command plugin:opener|open_url not allowed by ACL\"", app},
      {"granted but unknown to the handler", post("/setup_detect_install"), 404,
       "\"Command setup_detect_install not found\"", app},
      {"granted plugin command not provided", post("/plugin%3Adialog%7Csave"), 404,
       "\"Command plugin:dialog|save not found\"", app},
      {"framed page of another origin", post("/get_erp_boot_status", "http://127.0.0.1:8123"), 403,
       "\"Command get_erp_boot_status not allowed by ACL\"", "http://127.0.0.1:8123"},
      {"look-alike of the app origin", post("/get_erp_boot_status", "calvex://localhost:1"), 403,
       "\"Command get_erp_boot_status not allowed by ACL\"", "calvex://localhost:1"},
      {"sandboxed frame", post("/get_erp_boot_status", "null"), 403,
       "\"Command get_erp_boot_status not allowed by ACL\"", "null"},
      {"no origin", post("/setup_package_version", std::nullopt), 403,
       "\"Command setup_package_version not allowed by ACL\"", app},
      {"window other than main", post("/setup_package_version", app, "{}", "other"), 403,
       "\"Command setup_package_version not allowed by ACL\"", app},
      {"bytes that are not UTF-8", post("/%FF"), 403, "\"Command \xEF\xBF\xBD not allowed by ACL\"",
       app},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    const auto r = h.call(c.request);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(allow_origin(r), c.reader);
  }
}

TEST(IpcEndpoint, RefusedCallsNeverReachTheHandler) {
  Harness h;
  h.call(post("/get_erp_boot_status", "https://erp.example"));
  h.call(post("/Get_erp_boot_status"));
  h.call(post("/setup_package_version", std::string(app_origin), "{}", "main2"));
  EXPECT_TRUE(h.handled.empty());
}

TEST(IpcEndpoint, ResultsOfALocalCallAreNotReadableByOtherOrigins) {
  Harness h;
  const auto r = h.call(post("/setup_package_version"));
  EXPECT_EQ(allow_origin(r), "calvex://localhost");
}

TEST(IpcEndpoint, PreflightLetsTheCallComeAndOtherMethodsAreRefused) {
  Harness h;
  auto preflight = post("/get_erp_boot_status", "http://127.0.0.1:9");
  preflight.method = "OPTIONS";
  const auto p = h.call(preflight);
  EXPECT_EQ(p.status, 204);
  EXPECT_EQ(allow_origin(p), "http://127.0.0.1:9");
  ASSERT_NE(p.header("Access-Control-Allow-Headers"), nullptr);
  EXPECT_EQ(*p.header("Access-Control-Allow-Headers"), "Content-Type");

  auto get = post("/setup_package_version");
  get.method = "GET";
  EXPECT_EQ(h.call(get).status, 405);
  EXPECT_TRUE(h.handled.empty());
}

TEST(IpcEndpoint, ARefusedCallIsAnsweredBeforeItsBodyIsRead) {
  Harness h;
  for (const auto* origin : {"http://127.0.0.1:8123", "null"}) {
    SCOPED_TRACE(origin);
    std::optional<IpcResponse> answer;
    auto pending = begin_ipc_request(
        h.app->handle(),
        IpcHead{"POST", "/plugin%3Aapp%7Cversion", origin, "application/json", "main", "main"},
        [&](IpcResponse r) { answer = std::move(r); });
    EXPECT_FALSE(pending.has_value());  // nobody asks for the body
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(allow_origin(*answer), origin);
  }
  std::optional<IpcResponse> answer;
  auto allowed = begin_ipc_request(
      h.app->handle(), IpcHead{"POST", "/plugin%3Aapp%7Cversion", std::string(app_origin),
                               "application/json", "main", "main"},
      [&](IpcResponse r) { answer = std::move(r); });
  EXPECT_TRUE(allowed.has_value());
  EXPECT_FALSE(answer.has_value());
}

TEST(IpcEndpoint, ErrorsBeforeDispatchAreReadableByTheCaller) {
  struct Case {
    const char* what;
    IpcRequest request;
    int status;
    std::string body;
  };
  const std::string framed = "http://127.0.0.1:8123";
  auto deep = post("/plugin%3Aevent%7Cemit", std::string(app_origin),
                   R"({"event":"x","payload":)" + std::string(50000, '[') + std::string(50000, ']') + "}");
  auto get = post("/setup_package_version", framed);
  get.method = "GET";
  auto big = post("/setup_package_version");
  big.body.assign(max_call_body_bytes + 1, ' ');
  const Case cases[] = {
      {"deep payload from the app page", deep, 400,
       "\"request body nested too deeply (more than 128 levels)\""},
      {"wrong method", get, 405, "\"method GET not allowed\""},
      {"key that is not percent-encoding", post("/%zz", framed), 400,
       "\"no command in ipc request\""},
      {"body over the limit", big, 413,
       "\"request body too large (more than 67108864 bytes)\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    const auto r = h.call(c.request);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(allow_origin(r), c.request.origin.value_or(std::string(app_origin)));
    EXPECT_TRUE(h.handled.empty());
  }
}

TEST(IpcEndpoint, BodyIsJsonOnlyWhenDeclaredAndValid) {
  struct Case {
    const char* what;
    std::optional<std::string> content_type;
    std::string body;
    bool raw;
  };
  const Case cases[] = {
      {"json", "application/json; charset=utf-8", R"({"a":1})", false},
      {"empty body is no arguments", "application/json", "", false},
      {"plain text", "text/plain", R"({"a":1})", true},
      {"broken json", "application/json", "{", true},
      {"no content type", std::nullopt, "\x01\x02", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Builder builder = default_builder();
    std::optional<bool> saw_raw;
    builder.invoke_handler([&](Invocation call) {
      saw_raw = std::holds_alternative<RawPayload>(call.body);
      call.reply.resolve("null");
      return true;
    });
    auto runtime = std::make_shared<FakeRuntime>();
    auto app = std::move(builder).build(testing::app_context(), testing::fake_factory(runtime)).value();
    auto request = post("/setup_package_version", std::string(app_origin), c.body);
    request.content_type = c.content_type;
    handle_ipc_request(app.handle(), std::move(request), [](IpcResponse) {});
    ASSERT_TRUE(saw_raw.has_value());
    EXPECT_EQ(*saw_raw, c.raw);
  }
}

}  // namespace
}  // namespace calvex::shell
