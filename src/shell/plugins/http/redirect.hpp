#pragma once
// What a redirect does to a request: the browser rules for its method and
// body, and credentials that stay with the origin they were meant for.

#include "shell/plugins/http/request.hpp"

namespace calvex::shell {

bool is_redirect_status(long status);

// The request to send to `target` after a redirect with `status`.
void follow_redirect(HttpRequest& request, long status, ParsedUrl target);

bool has_header(const HttpHeaders& headers, std::string_view name);

}  // namespace calvex::shell
