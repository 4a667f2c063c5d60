#pragma once
// The generated context is built on a thread of its own with an 8 MiB stack:
// its one large routine needs more stack than a default thread may have.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "shell/context/context.hpp"

namespace calvex::lib {

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

using ContextBuilder = shell::AppContext (*)(shell::WebAssets assets);

// The record the context thread fills and hands back through the join.
struct ContextResult {
  std::optional<shell::AppContext> context;
};

// The thread's body: builds the context from the assets moved in.
ContextResult& context_thread_main(ContextResult& result, shell::WebAssets assets,
                                   ContextBuilder build = shell::build_app_context);

struct ContextThreadError {
  enum class Kind {
    spawn,  // the thread could not be created
    build,  // the build ended the thread with an error
  };
  Kind kind;
  std::string message;  // the system's error, or what the build raised
};

// Runs context_thread_main on the thread and joins it at once.
std::expected<shell::AppContext, ContextThreadError> build_context_on_thread(
    shell::WebAssets assets, ContextBuilder build = shell::build_app_context);

}  // namespace calvex::lib
