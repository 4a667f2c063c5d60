#include "shell/plugins/fs/plugin.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/paths.hpp"
#include "shell/core/handle.hpp"
#include "shell/core/ordered_jobs.hpp"
#include "shell/context/context.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"
#include "shell/plugins/fs/lines.hpp"
#include "shell/plugins/fs/scoped_open.hpp"
#include "shell/plugins/fs/webview_data.hpp"

namespace calvex::shell {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

using PageJobs = OrderedJobs<std::pair<std::string, std::uint64_t>>;  // web view label, page load

struct FsState {
  FsOptions options;
  // Denied besides the scope's own values: the web view's data on this platform.
  std::vector<std::string> extra_denied;
  LineReaders lines;
  // A page load's file jobs run one after another, in the order the page asked
  // for them: a later call sees what an earlier one did (a folder made, a file
  // read to its end), also when the earlier call's body took longer to arrive.
  // Pages do not wait for each other.
  std::shared_ptr<PageJobs> jobs = std::make_shared<PageJobs>("file job");
};
using State = std::shared_ptr<FsState>;

// The web view's own data stays out of the pages' reach: its folder whole, and
// the places an earlier layout used. On Windows the scope's own value does it.
std::vector<std::string> webview_data_denied() {
#ifdef _WIN32
  return {};
#else
  return webview_data_denied_patterns();
#endif
}

std::expected<PathScope, std::string> scope_of(const FsState& state, const CommandScope& access) {
  auto denied = access.denied_strings("path");
  denied.insert(denied.end(), state.extra_denied.begin(), state.extra_denied.end());
  return PathScope::from(access.allowed_strings("path"), denied, state.options.folders);
}

std::string io_error(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return "failed to " + std::string(what) + " at path: " + platform::path_display(path) +
         " with error: " + ec.message();
}

std::string forbidden_text(const std::string& requested) {
  return "forbidden path: " + platform::path_from_utf8(requested).string();
}

using Result = std::expected<std::string, std::string>;  // JSON text or error text

// What a command works on: the scope, the real path it judged, and the path as
// the page wrote it (for the refusal text).
struct Target {
  const PathScope& scope;
  const fs::path& real;
  const std::string& requested;

  std::string refusal(const OpenRefusal& why, std::string_view what) const {
    return why.kind == OpenRefusal::Kind::forbidden ? forbidden_text(requested) : io_error(what, real, why.error);
  }
};
using PathJob = std::move_only_function<Result(const Target&)>;

enum class Answer { json, bytes };

// Runs `job` on the pool in the page's turn.
void in_page_turn(const State& state, const Invocation& call, PageJobs::Job job) {
  state->jobs->run(call.app(), {call.caller.webview_label, call.caller.page_load}, std::move(job));
}

// Reads `path`, then checks it and runs `job` on the pool in the page's turn;
// the job's result (JSON text, or raw bytes) answers the call.
void with_checked_path(const State& state, Invocation call, PathJob job, Answer answer = Answer::json) {
  auto path = string_arg(call, "path");
  if (!path) return void(call.reply.reject_text(path.error()));
  in_page_turn(state, call, [state, access = std::move(call.access), reply = std::move(call.reply),
                             path = std::move(*path), job = std::move(job), answer]() mutable {
    auto scope = scope_of(*state, access);
    if (!scope) return void(reply.reject_text(scope.error()));
    auto real = scope->check(platform::path_from_utf8(path));
    if (!real) return void(reply.reject_text(real.error()));
    auto result = job(Target{*scope, *real, path});
    if (result && answer == Answer::bytes) {
      reply.resolve_bytes(std::move(*result));
    } else if (result) {
      reply.resolve(std::move(*result));
    } else {
      reply.reject_text(result.error());
    }
  });
}

// A regular file opened for reading. O_NONBLOCK: opening a FIFO must not wait
// for a writer (it is then refused as no regular file).
std::expected<UniqueFd, std::string> open_file(const Target& target) {
  auto file = open_checked(target.scope, target.real, O_RDONLY | O_NONBLOCK);
  if (!file) return std::unexpected(target.refusal(file.error(), "open file"));
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) {
    return std::unexpected(io_error("open file", target.real, std::error_code(errno, std::generic_category())));
  }
  if (!S_ISREG(info.st_mode)) {
    const auto why = S_ISDIR(info.st_mode) ? std::errc::is_a_directory : std::errc::not_supported;
    return std::unexpected(io_error("open file", target.real, std::make_error_code(why)));
  }
  return std::move(*file);
}

std::expected<std::string, std::string> read_whole(const Target& target, std::uintmax_t limit) {
  auto file = open_file(target);
  if (!file) return std::unexpected(std::move(file.error()));
  auto too_large = [&] {
    return std::unexpected("file at path: " + platform::path_display(target.real) + " is larger than " +
                           std::to_string(limit) + " bytes");
  };
  struct stat info {};
  if (::fstat(file->get(), &info) != 0 || static_cast<std::uintmax_t>(info.st_size) > limit) return too_large();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file->get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(io_error("read file", target.real, std::error_code(errno, std::generic_category())));
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return too_large();  // it grew while being read
  }
  return bytes;
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, CloseDir>;

void exists(const State& state, Invocation call) {
  with_checked_path(state, std::move(call), [](const Target& target) -> Result {
    auto found = open_checked(target.scope, target.real, O_PATH);
    if (found) return "true";
    if (found.error().kind == OpenRefusal::Kind::forbidden) return std::unexpected(forbidden_text(target.requested));
    return "false";
  });
}

// Entries are described as they are, links not followed: a link's target may
// lie outside the scope, and even its kind is not the page's to learn.
void read_dir(const State& state, Invocation call) {
  const auto limit = state->options.max_dir_entries;
  with_checked_path(state, std::move(call), [limit](const Target& target) -> Result {
    auto folder = open_checked(target.scope, target.real, O_RDONLY | O_DIRECTORY);
    if (!folder) return std::unexpected(target.refusal(folder.error(), "read directory"));
    const int own = ::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0);
    DirPtr dir(own < 0 ? nullptr : ::fdopendir(own));
    if (!dir) {
      const std::error_code ec(errno, std::generic_category());
      if (own >= 0) ::close(own);
      return std::unexpected(io_error("read directory", target.real, ec));
    }
    ordered_json entries = ordered_json::array();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (!entry) {
        if (errno != 0) return std::unexpected(io_error("read directory", target.real, std::error_code(errno, std::generic_category())));
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (entries.size() == limit) {
        return std::unexpected("directory at path: " + platform::path_display(target.real) + " has more than " +
                               std::to_string(limit) + " entries");
      }
      struct stat info {};
      const bool known = ::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
      entries.push_back({{"name", platform::path_display(fs::path(entry->d_name))},
                         {"isDirectory", known && S_ISDIR(info.st_mode)},
                         {"isFile", known && S_ISREG(info.st_mode)},
                         {"isSymlink", known && S_ISLNK(info.st_mode)}});
    }
    return entries.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  });
}

// The contents travel as they are; the page bridge gives the caller its
// numbers back.
void read_file(const State& state, Invocation call) {
  const auto limit = state->options.max_file_bytes;
  with_checked_path(
      state, std::move(call),
      [limit](const Target& target) -> Result { return read_whole(target, limit); }, Answer::bytes);
}

void read_text_file(const State& state, Invocation call) {
  const auto limit = state->options.max_file_bytes;
  with_checked_path(state, std::move(call), [limit](const Target& target) -> Result {
    auto text = read_whole(target, limit);
    if (!text) return std::unexpected(std::move(text.error()));
    return json_string(*text);
  });
}

// The file is opened on a worker; the reader is kept only while the page that
// asked for it lasts.
void read_text_file_lines(const State& state, Invocation call) {
  auto caller = call.caller;
  with_checked_path(state, std::move(call), [state, caller = std::move(caller)](const Target& target) -> Result {
    auto file = open_file(target);
    if (!file) return std::unexpected(std::move(file.error()));
    auto rid = state->lines.open(caller.webview_label, std::move(*file),
                                 [&caller] { return caller.page_current(); });
    if (!rid) return std::unexpected(std::move(rid.error()));
    return std::to_string(*rid);
  });
}

void read_text_file_lines_next(const State& state, Invocation call) {
  auto rid = u64_arg(call, "rid");
  if (!rid) return void(call.reply.reject_text(rid.error()));
  in_page_turn(state, call, [state, rid = *rid, owner = call.caller.webview_label,
                             reply = std::move(call.reply)]() mutable {
    auto line = state->lines.next(owner, rid);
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
  with_checked_path(state, std::move(call), [recursive](const Target& target) -> Result {
    auto made = make_folder_checked(target.scope, target.real, recursive);
    if (!made) return std::unexpected(target.refusal(made.error(), "create directory"));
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
  void page_gone(std::string_view webview_label) override { state_->lines.release(webview_label); }
  const CommandTable& commands() const override { return commands_; }

  std::expected<void, std::string> initialize(const AppHandle& app) override {
    const AppContext& context = app.context();
    if (!state_->options.folders) {
      state_->options.folders = base_folder_resolver(UserFolders::from_environment(),
                                                     context.configuration.identifier);
    }
    state_->extra_denied = webview_data_denied();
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
