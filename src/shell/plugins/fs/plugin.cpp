#include "shell/plugins/fs/plugin.hpp"

#include <fstream>
#include <system_error>

#include "platform/paths.hpp"
#include "shell/core/handle.hpp"
#include "shell/context/context.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"
#include "shell/plugins/fs/lines.hpp"

namespace calvex::shell {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

struct FsState {
  FsOptions options;
  // Denied besides the scope's own values: the web view's data on this platform.
  std::vector<std::string> extra_denied;
  LineReaders lines;
};
using State = std::shared_ptr<FsState>;

// The web view's own data (cookies, storage, caches) stays out of the pages'
// reach, as the scope's deny list does for the Windows web view. Here the
// carried Linux list applies, plus the places this backend keeps its profile.
std::vector<std::string> webview_data_denied(const AppContext& context) {
#ifdef _WIN32
  (void)context;
  return {};
#else
  std::vector<std::string> denied;
  if (context.authority) {
    const auto& manifests = context.authority->manifests();
    if (const auto fs_manifest = manifests.find("fs"); fs_manifest != manifests.end()) {
      const auto& permissions = fs_manifest->second.permissions;
      if (const auto linux_data = permissions.find("deny-webview-data-linux");
          linux_data != permissions.end() && linux_data->second.denied_scope) {
        for (const auto& value : *linux_data->second.denied_scope) {
          if (value.is_object() && value.contains("path") && value["path"].is_string()) {
            denied.push_back(value["path"].get<std::string>());
          }
        }
      }
    }
  }
  denied.insert(denied.end(), {"$APPLOCALDATA/cookies.sqlite*", "$APPCACHE/WebKitCache/**",
                               "$APPCACHE/CacheStorage/**"});
  return denied;
#endif
}

std::expected<fs::path, std::string> checked_path(const FsState& state, const CommandScope& access,
                                                  const std::string& path) {
  auto denied = access.denied_strings("path");
  denied.insert(denied.end(), state.extra_denied.begin(), state.extra_denied.end());
  auto scope = PathScope::from(access.allowed_strings("path"), denied, state.options.folders);
  if (!scope) return std::unexpected(std::move(scope.error()));
  return scope->check(platform::path_from_utf8(path));
}

std::string io_error(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return "failed to " + std::string(what) + " at path: " + platform::path_display(path) +
         " with error: " + ec.message();
}

using Result = std::expected<std::string, std::string>;  // JSON text or error text
using PathJob = std::move_only_function<Result(const fs::path&)>;

// Reads `path`, then checks it and runs `job` on the pool; the job's result answers the call.
void with_checked_path(const State& state, Invocation call, PathJob job) {
  auto path = string_arg(call, "path");
  if (!path) return void(call.reply.reject_text(path.error()));
  call.app().spawn_blocking([state, access = std::move(call.access), reply = std::move(call.reply),
                             path = std::move(*path), job = std::move(job)]() mutable {
    auto checked = checked_path(*state, access, path);
    if (!checked) return void(reply.reject_text(checked.error()));
    auto result = job(*checked);
    if (result) {
      reply.resolve(std::move(*result));
    } else {
      reply.reject_text(result.error());
    }
  });
}

std::expected<std::string, std::string> read_whole(const fs::path& path, std::uintmax_t limit) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::unexpected(io_error("open file", path, ec));
  if (size > limit) {
    return std::unexpected("file at path: " + platform::path_display(path) + " is larger than " +
                           std::to_string(limit) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(io_error("open file", path, std::make_error_code(std::errc::io_error)));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void exists(const State& state, Invocation call) {
  with_checked_path(state, std::move(call), [](const fs::path& path) -> Result {
    std::error_code ec;
    return fs::exists(path, ec) ? "true" : "false";
  });
}

void read_dir(const State& state, Invocation call) {
  with_checked_path(state, std::move(call), [](const fs::path& path) -> Result {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return std::unexpected(io_error("read directory", path, ec));
    ordered_json entries = ordered_json::array();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code ignored;
      const auto& entry = *it;
      entries.push_back({{"name", platform::path_display(entry.path().filename())},
                         {"isDirectory", entry.is_directory(ignored)},
                         {"isFile", entry.is_regular_file(ignored)},
                         {"isSymlink", entry.is_symlink(ignored)}});
    }
    if (ec) return std::unexpected(io_error("read directory", path, ec));
    return entries.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  });
}

void read_file(const State& state, Invocation call) {
  const auto limit = state->options.max_file_bytes;
  with_checked_path(state, std::move(call), [limit](const fs::path& path) -> Result {
    auto bytes = read_whole(path, limit);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::string json = "[";
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      if (i) json += ',';
      json += std::to_string(static_cast<unsigned char>((*bytes)[i]));
    }
    return json + "]";
  });
}

void read_text_file(const State& state, Invocation call) {
  const auto limit = state->options.max_file_bytes;
  with_checked_path(state, std::move(call), [limit](const fs::path& path) -> Result {
    auto text = read_whole(path, limit);
    if (!text) return std::unexpected(std::move(text.error()));
    return json_string(*text);
  });
}

void read_text_file_lines(const State& state, Invocation call) {
  with_checked_path(state, std::move(call), [state](const fs::path& path) -> Result {
    auto rid = state->lines.open(path);
    if (!rid) return std::unexpected(std::move(rid.error()));
    return std::to_string(*rid);
  });
}

void read_text_file_lines_next(const State& state, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  call.app().spawn_blocking([state, rid = *rid, reply = std::move(call.reply)]() mutable {
    auto line = state->lines.next(rid);
    if (!line) return void(reply.reject_text(line.error()));
    const ordered_json answer = *line ? ordered_json::array({**line, false})
                                      : ordered_json::array({nullptr, true});
    reply.resolve(answer.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
  });
}

void mkdir(const State& state, Invocation call) {
  bool recursive = false;
  if (auto options = json_arg(call, "options"); options && (*options)->is_object()) {
    const auto& value = **options;
    if (const auto flag = value.find("recursive"); flag != value.end() && !flag->is_null()) {
      if (!flag->is_boolean()) {
        return void(call.reply.reject_text(invalid_args_text(
            "options", call.command, type_mismatch_reason(*flag, "a boolean"))));
      }
      recursive = flag->get<bool>();
    }
  }
  with_checked_path(state, std::move(call), [recursive](const fs::path& path) -> Result {
    std::error_code ec;
    if (recursive) {
      fs::create_directories(path, ec);
    } else if (!fs::create_directory(path, ec) && !ec) {
      ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) return std::unexpected(io_error("create directory", path, ec));
    return "null";
  });
}

class FsPlugin final : public Plugin {
 public:
  explicit FsPlugin(FsOptions options) : state_(std::make_shared<FsState>()) {
    state_->options = std::move(options);
    auto bind = [this](void (*command)(const State&, Invocation)) {
      return [state = state_, command](Invocation call) { command(state, std::move(call)); };
    };
    commands_.add("exists", bind(exists))
        .add("read_dir", bind(read_dir))
        .add("read_file", bind(read_file))
        .add("read_text_file", bind(read_text_file))
        .add("read_text_file_lines", bind(read_text_file_lines))
        .add("read_text_file_lines_next", bind(read_text_file_lines_next))
        .add("mkdir", bind(mkdir));
  }

  std::string_view name() const override { return "fs"; }
  const CommandTable& commands() const override { return commands_; }

  std::expected<void, std::string> initialize(const AppHandle& app) override {
    const AppContext& context = app.context();
    if (!state_->options.folders) {
      state_->options.folders = base_folder_resolver(UserFolders::from_environment(),
                                                     context.configuration.identifier);
    }
    state_->extra_denied = webview_data_denied(context);
    return {};
  }

 private:
  State state_;
  CommandTable commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin(FsOptions options) {
  return std::make_unique<FsPlugin>(std::move(options));
}

}  // namespace calvex::shell
