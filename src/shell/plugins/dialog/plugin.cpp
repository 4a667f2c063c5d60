/*
 * Turns open and message calls into requests to a DialogBackend. Arguments are checked into option
 * structs by parse_open_options and parse_message_args, and the parent window is looked up by the
 * caller's window label. The call's reply then moves into the backend's completion callback, so
 * the call is answered only when the backend calls done. Open's chosen paths are shaped by
 * open_answer, and message's choice becomes true or false. The plugin also carries a page script
 * that replaces alert and confirm with message calls.
 */
#include "shell/plugins/dialog/plugin.hpp"

#include "shell/core/handle.hpp"
#include "shell/core/runtime.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"

namespace calvex::shell {

using nlohmann::ordered_json;

namespace {

// An optional member of `object`: absent and null are the same.
const ordered_json* member(const ordered_json& object, std::string_view key) {
  // Absent and JSON null both give nullptr, so callers treat an explicit null like a missing key
  // and keep their default.
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::expected<void, std::string> read_bool(const ordered_json& object, std::string_view key,
                                           bool& out) {
  // Leaves out untouched when the key is absent or null, so the struct's default survives. A
  // present value of another type fails with the key named: {"directory": 1} gives "directory must
  // be a boolean".
  if (const auto* value = member(object, key)) {
    if (!value->is_boolean()) return std::unexpected(std::string(key) + " must be a boolean");
    out = value->get<bool>();
  }
  return {};
}

std::expected<void, std::string> read_text(const ordered_json& object, std::string_view key,
                                           std::optional<std::string>& out) {
  if (const auto* value = member(object, key)) {
    if (!value->is_string()) return std::unexpected(std::string(key) + " must be a string");
    out = value->get<std::string>();
  }
  return {};
}

void open(const std::shared_ptr<DialogBackend>& backend, Invocation call) {
  OpenDialogOptions options;
  if (auto given = json_arg(call, "options"); given) {
    auto parsed = parse_open_options(**given);
    if (!parsed) {
      return void(call.reply.reject_text(invalid_args_text("options", call.command, parsed.error())));
    }
    options = std::move(*parsed);
  }
  auto parent = call.app().window(call.caller.window_label);
  backend->open(parent.get(), options,
                [options, reply = std::move(call.reply)](std::vector<std::string> paths) mutable {
                  // With error_handler_t::replace, a path that is not valid UTF-8 has its bad
                  // bytes replaced instead of making dump throw.
                  reply.resolve(open_answer(options, paths).dump(
                      -1, ' ', false, ordered_json::error_handler_t::replace));
                });
}

void message(const std::shared_ptr<DialogBackend>& backend, Invocation call) {
  if (std::holds_alternative<RawPayload>(call.body)) {
    // A raw body carries no JSON object, so json_arg's error for the message key is used as the
    // rejection text.
    return void(call.reply.reject_text(json_arg(call, "message").error()));
  }
  auto options = parse_message_args(std::get<ordered_json>(call.body));
  if (!options) return void(call.reply.reject_text(options.error()));
  auto parent = call.app().window(call.caller.window_label);
  backend->message(parent.get(), *options, [reply = std::move(call.reply)](bool ok) mutable {
    reply.resolve(ok ? "true" : "false");
  });
}

class DialogPlugin final : public Plugin {
 public:
  explicit DialogPlugin(std::shared_ptr<DialogBackend> backend) {
    commands_.add("open", [backend](Invocation call) { open(backend, std::move(call)); })
        .add("message", [backend](Invocation call) { message(backend, std::move(call)); });
  }
  std::string_view name() const override { return "dialog"; }
  const CommandTable& commands() const override { return commands_; }
  std::string page_script() const override { return std::string(dialog_page_script()); }

 private:
  CommandTable commands_;
};

}  // namespace

std::expected<OpenDialogOptions, std::string> parse_open_options(const ordered_json& options) {
  OpenDialogOptions parsed;
  // Null options mean all defaults; any other non-object is rejected.
  if (options.is_null()) return parsed;
  if (!options.is_object()) return std::unexpected(type_mismatch_reason(options, "an object"));
  if (auto ok = read_bool(options, "directory", parsed.directory); !ok) return std::unexpected(ok.error());
  if (auto ok = read_bool(options, "multiple", parsed.multiple); !ok) return std::unexpected(ok.error());
  if (auto ok = read_text(options, "title", parsed.title); !ok) return std::unexpected(ok.error());
  if (auto ok = read_text(options, "defaultPath", parsed.default_path); !ok) {
    return std::unexpected(ok.error());
  }
  // An empty defaultPath counts as none, so {"defaultPath": ""} parses equal to {}.
  if (parsed.default_path && parsed.default_path->empty()) parsed.default_path.reset();
  return parsed;
}

std::expected<MessageDialogOptions, std::string> parse_message_args(const ordered_json& args) {
  auto fail = [](std::string_view key, std::string reason) {
    return std::unexpected(invalid_args_text(key, "plugin:dialog|message", reason));
  };
  MessageDialogOptions parsed;
  // A non-object args, and a message that is missing or null, are both reported as a missing
  // message.
  const auto* text = args.is_object() ? member(args, "message") : nullptr;
  if (!text) return fail("message", missing_key_reason("plugin:dialog|message", "message"));
  if (!text->is_string()) return fail("message", type_mismatch_reason(*text, "a string"));
  parsed.message = text->get<std::string>();
  if (auto ok = read_text(args, "title", parsed.title); !ok) return fail("title", ok.error());

  std::optional<std::string> kind;
  if (auto ok = read_text(args, "kind", kind); !ok) return fail("kind", ok.error());
  // kind and buttons are matched case-sensitively against fixed names, and absence keeps info and
  // Ok. For example, "Warning" fails as an unknown variant.
  if (kind) {
    if (*kind == "info") {
      parsed.kind = MessageDialogOptions::Kind::info;
    } else if (*kind == "warning") {
      parsed.kind = MessageDialogOptions::Kind::warning;
    } else if (*kind == "error") {
      parsed.kind = MessageDialogOptions::Kind::error;
    } else {
      return fail("kind", "unknown variant `" + *kind + "`, expected one of `info`, `warning`, `error`");
    }
  }
  std::optional<std::string> buttons;
  if (auto ok = read_text(args, "buttons", buttons); !ok) return fail("buttons", ok.error());
  if (buttons) {
    if (*buttons == "Ok") {
      parsed.buttons = MessageDialogOptions::Buttons::ok;
    } else if (*buttons == "OkCancel") {
      parsed.buttons = MessageDialogOptions::Buttons::ok_cancel;
    } else if (*buttons == "YesNo") {
      parsed.buttons = MessageDialogOptions::Buttons::yes_no;
    } else {
      return fail("buttons",
                  "unknown variant `" + *buttons + "`, expected one of `Ok`, `OkCancel`, `YesNo`");
    }
  }
  return parsed;
}

ordered_json open_answer(const OpenDialogOptions& options, const std::vector<std::string>& paths) {
  // No paths means cancelled and gives null, whatever multiple says. With multiple the whole list
  // is returned, otherwise only the first path: [a, b] without multiple answers "a".
  if (paths.empty()) return nullptr;
  if (options.multiple) return paths;
  return paths.front();
}

std::string_view dialog_page_script() {
  // The script does nothing when the internals object is absent. alert discards failures. confirm
  // resolves to true only for a literal true answer, and a rejected call rejects its promise.
  return R"js((function () {
  'use strict';
  const internals = window.__CALVEX_INTERNALS__;
  if (!internals) return;
  function text(value) {
    return value === undefined ? '' : String(value);
  }
  // alert shows the message and returns at once; nothing waits for the dialog.
  window.alert = function (message) {
    internals
      .invoke('plugin:dialog|message', { message: text(message), kind: 'info', buttons: 'Ok' })
      .catch(function () {});
  };
  // confirm cannot block the page here: it returns a promise of the choice.
  window.confirm = function (message) {
    return internals
      .invoke('plugin:dialog|message', { message: text(message), kind: 'info', buttons: 'OkCancel' })
      .then(function (ok) {
        return ok === true;
      });
  };
})();)js";
}

std::unique_ptr<Plugin> make_dialog_plugin(std::shared_ptr<DialogBackend> backend) {
  return std::make_unique<DialogPlugin>(std::move(backend));
}

}  // namespace calvex::shell
