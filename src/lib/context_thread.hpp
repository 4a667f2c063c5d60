#pragma once
// The generated context is built on a thread of its own with an 8 MiB stack:
// its one large routine needs more stack than a default thread may have. The
// thread runs while the main thread starts the toolkit; the join hands the
// context over.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <pthread.h>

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

struct ContextJob;

// A context build under way. Joined by join(), or at the latest when it goes.
class ContextThread {
 public:
  // Starts context_thread_main on its thread.
  static std::expected<ContextThread, ContextThreadError> start(
      shell::WebAssets assets, ContextBuilder build = shell::build_app_context);

  ContextThread(ContextThread&&) noexcept;
  ContextThread& operator=(ContextThread&&) = delete;
  ~ContextThread();

  // Waits for the build; once only.
  std::expected<shell::AppContext, ContextThreadError> join();

 private:
  ContextThread(std::unique_ptr<ContextJob> job, pthread_t thread);

  std::unique_ptr<ContextJob> job_;
  pthread_t thread_{};
  bool joinable_ = false;
};

// Starts the build and joins it at once.
std::expected<shell::AppContext, ContextThreadError> build_context_on_thread(
    shell::WebAssets assets, ContextBuilder build = shell::build_app_context);

}  // namespace calvex::lib
