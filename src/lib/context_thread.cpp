#include "lib/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace calvex::lib {

ContextResult& context_thread_main(ContextResult& result, shell::WebAssets assets,
                                   ContextBuilder build) {
  result.context.emplace(build(std::move(assets)));
  return result;
}

namespace {

struct ContextJob {
  shell::WebAssets assets;
  ContextBuilder build;
  ContextResult result;
  std::optional<std::string> failure;
};

void* context_thread(void* data) {
  auto& job = *static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "context-create");
  try {
    context_thread_main(job.result, std::move(job.assets), job.build);
  } catch (const std::exception& e) {
    job.failure = e.what();
  } catch (...) {
    job.failure = "";
  }
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { pthread_attr_init(&attr_); }
  ~ThreadAttributes() { pthread_attr_destroy(&attr_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
};

}  // namespace

std::expected<shell::AppContext, ContextThreadError> build_context_on_thread(
    shell::WebAssets assets, ContextBuilder build) {
  ContextJob job{std::move(assets), build, {}, std::nullopt};
  ThreadAttributes attributes;
  int error = pthread_attr_setstacksize(attributes.get(), context_thread_stack_size);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, attributes.get(), context_thread, &job);
  if (error != 0) {
    return std::unexpected(
        ContextThreadError{ContextThreadError::Kind::spawn, std::strerror(error)});
  }
  // The job lives on this stack: the join comes before anything else.
  pthread_join(thread, nullptr);
  if (job.failure || !job.result.context) {
    return std::unexpected(
        ContextThreadError{ContextThreadError::Kind::build, job.failure.value_or("")});
  }
  return std::move(*job.result.context);
}

}  // namespace calvex::lib
