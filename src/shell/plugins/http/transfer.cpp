#include "shell/plugins/http/transfer.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace calvex::shell {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct Collector {
  HttpResponse* response;
  const std::atomic<bool>* cancelled;
  std::size_t max_body;
  bool too_large = false;
};

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Called once per header line of every response, interim and redirect
// responses included; a status line starts a new header block.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& collector = *static_cast<Collector*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto& response = *collector.response;
  if (line.starts_with("HTTP/")) {
    response.headers.clear();
    response.status_text.clear();
    // "HTTP/1.1 404 Not Found": the reason phrase follows the code.
    const auto code = line.find(' ');
    const auto reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (reason != std::string_view::npos) response.status_text = trim(line.substr(reason + 1));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                  std::string(trim(line.substr(colon + 1))));
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& collector = *static_cast<Collector*>(user);
  const size_t length = size * count;
  auto& body = collector.response->body;
  if (body.size() + length > collector.max_body) {
    collector.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  body.insert(body.end(), data, data + length);
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Collector*>(user)->cancelled->load() ? 1 : 0;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

void drop_headers(HttpHeaders& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& header) {
    for (auto name : names) {
      if (header_name_equals(header.first, name)) return true;
    }
    return false;
  });
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (header_name_equals(header.first, name)) return true;
  }
  return false;
}

// The method and body of the request to a redirect target, as browsers do it.
void follow_redirect(HttpRequest& request, long status, ParsedUrl target) {
  const bool to_get = (status == 303 && request.method != "HEAD") ||
                      ((status == 301 || status == 302) && request.method == "POST");
  if (to_get) {
    request.method = "GET";
    request.body.reset();
    drop_headers(request.headers,
                 {"content-type", "content-encoding", "content-language", "content-location"});
  }
  // Credentials stay with the origin they were meant for.
  if (!same_origin(request.url, target)) {
    drop_headers(request.headers, {"authorization", "cookie", "proxy-authorization"});
  }
  request.url = std::move(target);
}

HeaderList header_list(const HttpRequest& request) {
  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  append("Expect:");  // no 100-continue round trip
  if (request.body && !has_header(request.headers, "content-type")) {
    append("Content-Type:");  // libcurl would otherwise claim a form body
  }
  return HeaderList(list);
}

void set_method(CURL* handle, const HttpRequest& request) {
  if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.body) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                     request.body->empty() ? "" : reinterpret_cast<const char*>(request.body->data()));
    if (request.method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
  } else {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

std::string transfer_error(const ParsedUrl& url, CURLcode code, const char* detail) {
  return "error sending request for url (" + url.text + "): " +
         (detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(code)));
}

}  // namespace

void http_client_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<HttpResponse, std::string> perform_http_request(HttpRequest request,
                                                              const UrlScope& scope,
                                                              const std::atomic<bool>& cancelled,
                                                              const HttpLimits& limits) {
  EasyHandle handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string("failed to create an HTTP client"));
  CURL* h = handle.get();

  for (int hop = 0;; ++hop) {
    if (cancelled) return std::unexpected(std::string(request_cancelled_text));
    if (auto allowed = scope.check(request.url.text); !allowed) {
      return std::unexpected(std::move(allowed.error()));
    }

    curl_easy_reset(h);  // keeps the connection cache for the next hop
    HttpResponse response;
    Collector collector{&response, &cancelled, limits.max_body_bytes};
    char error[CURL_ERROR_SIZE] = "";
    const HeaderList headers = header_list(request);

    curl_easy_setopt(h, CURLOPT_URL, request.url.text.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is checked here
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(limits.connect_timeout).count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(limits.total_timeout).count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &collector);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    set_method(h, request);

    const CURLcode code = curl_easy_perform(h);
    if (cancelled || code == CURLE_ABORTED_BY_CALLBACK) {
      return std::unexpected(std::string(request_cancelled_text));
    }
    if (collector.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      return std::unexpected("response body of " + request.url.text + " exceeds the limit of " +
                             std::to_string(limits.max_body_bytes) + " bytes");
    }
    if (code != CURLE_OK) return std::unexpected(transfer_error(request.url, code, error));

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (is_redirect(status) && location) {
      if (hop >= limits.max_redirects) {
        return std::unexpected("too many redirects (more than " +
                               std::to_string(limits.max_redirects) + ") for url (" +
                               request.url.text + ")");
      }
      auto target = parse_url(location);
      if (!target) return std::unexpected(std::move(target.error()));
      follow_redirect(request, status, std::move(*target));
      continue;
    }

    response.status = status;
    response.url = request.url.text;
    return response;
  }
}

}  // namespace calvex::shell
