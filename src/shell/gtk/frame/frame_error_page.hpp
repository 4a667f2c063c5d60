#pragma once
// The document a frame shows when its page could not be loaded: why, in
// words a user understands, for which host, and how to try again. It is a
// self-contained page without rights: its policy admits no script, no request
// and only its own style sheet.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

namespace calvex::shell::gtk {

enum class FrameFailure {
  refused,                // nothing listens at the address
  closed,                 // the server ended the connection without an answer
  unknown_host,           // the name does not resolve
  untrusted_certificate,  // the TLS certificate was refused
  timed_out,              // no answer in time
  unreachable,            // any other failure on the way to the page
};

// The failure a load error stands for; none for what is no failure to reach
// the page (a cancelled load, one that a policy or a download took over).
std::optional<FrameFailure> frame_failure_of(const GError& error);

// Why a certificate was refused, in the words of the page.
std::string certificate_problem(GTlsCertificateFlags errors);

// The place the page names: host and port as in the address.
std::string frame_error_host(std::string_view url);

// The whole document for a failed load of `url`. `detail` (the engine's own
// message) is shown small for whoever needs to dig further.
std::string frame_error_page(FrameFailure failure, std::string_view url, std::string_view detail);

}  // namespace calvex::shell::gtk
