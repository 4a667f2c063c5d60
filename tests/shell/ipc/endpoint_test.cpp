// A page call through the IPC endpoint: origin, access check of the real
// generated context, routing, status codes and who may read the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "shell/support/fake_runtime.hpp"
#include "shell/core/app_core.hpp"
#include "shell/support/context_generated.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"
#include "shell/ipc/body.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell {
namespace {

using testing::FakeRuntime;

// An app built from the default builder and the generated test context, with a handler that
// records every command it receives in handled. It answers setup_package_version and setup_launch
// itself and returns false for anything else, which the endpoint reports as not found.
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
        // The comma expression rejects with the argument error and still returns true, so the call
        // counts as handled.
        if (!path) return call.reply.reject_text(path.error()), true;
        // Any valid exePath is rejected with this text, which gives a command error distinct from
        // an argument error.
        call.reply.reject_text("App-Datei nicht gefunden.");
        return true;
      }
      return false;
    });
    // The app is built only after the handler is set, because build consumes the builder.
    app.emplace(std::move(builder).build(testing::app_context(), testing::fake_factory(runtime)).value());
  }

  // Sends one request and returns its answer, which may come during handle_ipc_request or only
  // after the runtime's queue runs. Up to 2000 turns are tried, sleeping 5 ms whenever drain ran
  // nothing, so a lost answer fails after about ten seconds instead of hanging. An empty response
  // is then returned so the checks that follow still run.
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

// A POST from the app origin with a JSON content type and body; the window name fills both of the
// last two fields. Passing nullopt as origin makes a request without an Origin value.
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
  // 403 means the ACL refused the call before the handler ran, 404 that the command was granted
  // but nothing handled it, and 400 that the handler rejected it. The name is percent-decoded
  // first, so %20 leaves a trailing space and %FF becomes a replacement character. A refusal still
  // names the requesting origin as reader so the page can read why; a request without an origin
  // gets the app origin.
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
    // A fresh harness for each case keeps handled and the runtime queue of one case out of the
    // next.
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
  // A foreign origin, a wrongly cased name and an unknown window are all stopped before the
  // handler.
  EXPECT_TRUE(h.handled.empty());
}

TEST(IpcEndpoint, ResultsOfALocalCallAreNotReadableByOtherOrigins) {
  Harness h;
  const auto r = h.call(post("/setup_package_version"));
  // The reader is the app origin itself, not a wildcard.
  EXPECT_EQ(allow_origin(r), "calvex://localhost");
}

TEST(IpcEndpoint, PreflightLetsTheCallComeAndOtherMethodsAreRefused) {
  Harness h;
  auto preflight = post("/get_erp_boot_status", "http://127.0.0.1:9");
  // A preflight from a framed origin gets 204 with that origin and Content-Type as the allowed
  // header, so the real POST can follow and be judged by the ACL.
  preflight.method = "OPTIONS";
  const auto p = h.call(preflight);
  EXPECT_EQ(p.status, 204);
  EXPECT_EQ(allow_origin(p), "http://127.0.0.1:9");
  ASSERT_NE(p.header("Access-Control-Allow-Headers"), nullptr);
  EXPECT_EQ(*p.header("Access-Control-Allow-Headers"), "Content-Type");

  auto get = post("/setup_package_version");
  get.method = "GET";
  // GET is refused with 405 before any handler runs.
  EXPECT_EQ(h.call(get).status, 405);
  EXPECT_TRUE(h.handled.empty());
}

TEST(IpcEndpoint, ARefusedCallIsAnsweredBeforeItsBodyIsRead) {
  Harness h;
  for (const auto* origin : {"http://127.0.0.1:8123", "null"}) {
    SCOPED_TRACE(origin);
    std::optional<IpcResponse> answer;
    // begin_ipc_request takes only the head. For a refused origin it answers at once and returns
    // nothing, so the body is never read; for the app origin it returns a pending request and
    // gives no answer yet, because the body is still to come.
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
  // A payload nested 50000 levels deep is over the 128-level limit, so the call is refused while
  // its body is read, before any command sees it.
  auto deep = post("/plugin%3Aevent%7Cemit", std::string(app_origin),
                   R"({"event":"x","payload":)" + std::string(50000, '[') + std::string(50000, ']') + "}");
  auto get = post("/setup_package_version", framed);
  get.method = "GET";
  auto big = post("/setup_package_version");
  // One byte over max_call_body_bytes, all spaces, so only the size can be the reason for the
  // refusal.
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
    // Every early error is readable by the caller: the request's own origin, or the app origin
    // when none was sent.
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
  // A media type with parameters still counts as JSON, and an empty JSON body reads as no
  // arguments, not as a raw payload; broken JSON, another type or no type leaves the bytes raw.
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
    // No loop is run here, so a small body reaches the handler within handle_ipc_request itself.
    ASSERT_TRUE(saw_raw.has_value());
    EXPECT_EQ(*saw_raw, c.raw);
  }
}

// Sends the requests one after another, as a page does without awaiting any,
// then runs the loop until each is answered.
std::vector<IpcResponse> send_all(Harness& h, std::vector<IpcRequest> requests) {
  // Held through a shared pointer because each callback keeps a copy and may run during the
  // draining below, after later requests were sent.
  auto answers = std::make_shared<std::vector<std::optional<IpcResponse>>>(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    handle_ipc_request(h.app->handle(), std::move(requests[i]),
                       [answers, i](IpcResponse r) { (*answers)[i] = std::move(r); });
  }
  const auto all = [&] {
    return std::all_of(answers->begin(), answers->end(), [](const auto& a) { return a.has_value(); });
  };
  for (int turn = 0; turn < 2000 && !all(); ++turn) {
    if (!h.runtime->drain()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<IpcResponse> out;
  for (auto& a : *answers) {
    EXPECT_TRUE(a.has_value());
    out.push_back(a.value_or(IpcResponse{}));
  }
  return out;
}

// Wraps members in an object and adds a pad member of pad letters to make the body large;
// padded("", 2) gives {"pad":"pp"}.
std::string padded(std::string_view members, std::size_t pad) {
  return "{" + std::string(members) + (members.empty() ? "" : ",") + R"("pad":")" + std::string(pad, 'p') + R"("})";
}

// A call whose large body is parsed on a worker is not overtaken by the calls
// the page sent after it, nor held up by one refused for its size.
TEST(IpcEndpoint, APagesCallsAreDispatchedInTheOrderTheyCame) {
  Harness h;
  const std::string app(app_origin);
  auto oversized = post("/setup_package_version");
  oversized.body.assign(max_call_body_bytes + 1, ' ');
  // The first body is 512 KiB, large enough to be parsed on a worker, and the second must still
  // wait for it. The third is refused for its size without holding up the fourth, which is granted
  // but unhandled, hence 404.
  const auto answers = send_all(h, {post("/setup_package_version", app, padded("", 512 * 1024)),
                                    post("/setup_launch", app, R"({"exePath":"x"})"), std::move(oversized),
                                    post("/get_erp_boot_status")});
  std::vector<int> statuses;
  for (const auto& a : answers) statuses.push_back(a.status);
  EXPECT_EQ(statuses, (std::vector<int>{200, 400, 413, 404}));
  // Only the calls that reached the handler appear, in the order they were sent.
  EXPECT_EQ(h.handled, (std::vector<std::string>{"setup_package_version", "setup_launch", "get_erp_boot_status"}));
}

// A call belongs to the page load that sent it: when the page commits another
// load (or its window closes) while the call's body is parsed, the call and
// those behind it make nothing, and the next page's calls go on at once.
TEST(IpcEndpoint, ACallWhosePageWentMeanwhileMakesNothing) {
  Harness h;
  const std::string app(app_origin);
  auto answers = std::make_shared<std::vector<std::optional<IpcResponse>>>(3);
  const auto answer_to = [answers](std::size_t i) { return [answers, i](IpcResponse r) { (*answers)[i] = std::move(r); }; };
  handle_ipc_request(h.app->handle(),
                     post("/plugin%3Aevent%7Clisten", app,
                          padded(R"("event":"stale","target":{"kind":"Any"},"handler":1)", 512 * 1024)),
                     answer_to(0));
  handle_ipc_request(h.app->handle(), post("/setup_package_version"), answer_to(1));
  // The small call is queued behind the large one that is still being parsed.
  EXPECT_FALSE((*answers)[1]) << "the small call waits for the large one before it";

  // After page_gone, the calls of the main window's ended page load are dropped, and a call that
  // arrives afterwards does not queue behind them.
  h.app->handle().core().page_gone("main");  // the page reloaded
  handle_ipc_request(h.app->handle(), post("/setup_package_version"), answer_to(2));
  // It is answered without any loop turn, so it did not wait for the first load's parse.
  ASSERT_TRUE((*answers)[2]) << "the next page's calls wait for nothing of the last one's";
  EXPECT_EQ((*answers)[2]->status, 200);

  // Runs the loop until the worker's parse of the first call comes back.
  for (int turn = 0; turn < 2000 && !(*answers)[0]; ++turn) {
    if (!h.runtime->drain()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::size_t i : {0u, 1u}) {
    ASSERT_TRUE((*answers)[i]) << i;
    // Both calls of the gone page are answered 410 with page_gone_text as a JSON string, and
    // neither reaches the handler.
    EXPECT_EQ((*answers)[i]->status, 410) << i;
    EXPECT_EQ((*answers)[i]->body, json_string(page_gone_text)) << i;
  }
  EXPECT_EQ(h.handled, (std::vector<std::string>{"setup_package_version"}));
  // The listen call never ran, so no listener exists for stale.
  EXPECT_TRUE(h.app->handle().core().events.deliveries("stale", "null").empty()) << "no listener was made";
}

}  // namespace
}  // namespace calvex::shell
