#pragma once
// The dialog plugin (`plugin:dialog|...`): native file and message dialogs,
// shown by a backend over the calling page's window. The command answers
// when the user closes the dialog; the main loop keeps running meanwhile.
//
//   open    {options: {directory?, multiple?, title?, defaultPath?}}
//           -> a path, a list of paths (multiple), or null when cancelled
//   message {message, title?, kind?: "info"|"warning"|"error", buttons?: "Ok"|"OkCancel"|"YesNo"}
//           -> true when OK or Yes was chosen
//
// Its page script makes the page's `alert` show a message without waiting for
// it, and `confirm` return a promise of the user's choice.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/plugin_registry.hpp"

namespace calvex::shell {

class Window;

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool operator==(const OpenDialogOptions&) const = default;
};

struct MessageDialogOptions {
  enum class Kind { info, warning, error };
  enum class Buttons { ok, ok_cancel, yes_no };
  std::string message;
  std::optional<std::string> title;
  Kind kind = Kind::info;
  Buttons buttons = Buttons::ok;
  bool operator==(const MessageDialogOptions&) const = default;
};

// Shows the dialogs; main thread. Each `done` is called exactly once, on the
// main thread, unless the application ends first.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // `done` gets the chosen paths; none when the user cancelled.
  virtual void open(Window* parent, const OpenDialogOptions& options,
                    std::move_only_function<void(std::vector<std::string>)> done) = 0;
  // `done` gets true for OK or Yes.
  virtual void message(Window* parent, const MessageDialogOptions& options,
                       std::move_only_function<void(bool)> done) = 0;
};

std::unique_ptr<Plugin> make_dialog_plugin(std::shared_ptr<DialogBackend> backend);

// Argument readers, the error being the text the call is rejected with.
std::expected<OpenDialogOptions, std::string> parse_open_options(const nlohmann::ordered_json& options);
std::expected<MessageDialogOptions, std::string> parse_message_args(const nlohmann::ordered_json& args);

// The answer of `open` for the chosen paths.
nlohmann::ordered_json open_answer(const OpenDialogOptions& options,
                                   const std::vector<std::string>& paths);

// The page script of the plugin (alert and confirm).
std::string_view dialog_page_script();

}  // namespace calvex::shell
