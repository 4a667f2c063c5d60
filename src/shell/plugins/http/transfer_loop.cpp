#include "shell/plugins/http/transfer_loop.hpp"

#include <chrono>

namespace calvex::shell {

TransferLoop::TransferLoop() : context_(g_main_context_new()), thread_([this] { run(); }) {}

TransferLoop::~TransferLoop() {
  post([this] { stopping_ = true; });
  thread_.join();
  g_main_context_unref(context_);
}

void TransferLoop::post(std::move_only_function<void()> task) {
  using Task = std::move_only_function<void()>;
  // Always later, also on the loop's own thread: a caller may hold a lock
  // that the task takes.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

void TransferLoop::run() {
  g_main_context_push_thread_default(context_);
  // Cancelled operations report back within a few turns; a transfer that
  // still has not ended after this long is left to the process's end.
  constexpr auto grace = std::chrono::seconds(5);
  std::chrono::steady_clock::time_point give_up{};
  GSource* tick = nullptr;
  while (!(stopping_ && live_ == 0)) {
    if (stopping_ && !tick) {
      give_up = std::chrono::steady_clock::now() + grace;
      tick = g_timeout_source_new(100);  // wakes the loop to look at the clock
      g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
      g_source_attach(tick, context_);
    }
    if (tick && std::chrono::steady_clock::now() >= give_up) break;
    g_main_context_iteration(context_, TRUE);
  }
  if (tick) {
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
}

}  // namespace calvex::shell
