/*
 * Runs the context build on a pthread created with an enlarged stack and hands the result back
 * through a job record held on the heap. start creates the thread, and the thread catches any
 * exception and stores its message as the failure. join waits, then turns a failure into a build
 * error or moves the context out. The destructor joins any thread that has not been joined, so the
 * job record outlives its thread.
 */
#include "lib/context_thread.hpp"

#include <cstring>
#include <exception>

namespace calvex::lib {

ContextResult& context_thread_main(ContextResult& result, shell::WebAssets assets,
                                   ContextBuilder build) {
  result.context.emplace(build(std::move(assets)));
  return result;
}

// On the heap, so that it stays put while the thread uses it.
struct ContextJob {
  shell::WebAssets assets;
  ContextBuilder build;
  ContextResult result;
  std::optional<std::string> failure;
};

namespace {

void* context_thread(void* data) {
  auto& job = *static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "context-create");
  try {
    context_thread_main(job.result, std::move(job.assets), job.build);
  } catch (const std::exception& e) {
    job.failure = e.what();
  } catch (...) {
    // An empty message marks a throw of something other than std::exception.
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

ContextThread::ContextThread(std::unique_ptr<ContextJob> job, pthread_t thread)
    : job_(std::move(job)), thread_(thread), joinable_(true) {}

ContextThread::ContextThread(ContextThread&& other) noexcept
    : job_(std::move(other.job_)), thread_(other.thread_), joinable_(other.joinable_) {
  // The moved-from object must not join, since only one owner may join a pthread.
  other.joinable_ = false;
}

ContextThread::~ContextThread() {
  if (joinable_) pthread_join(thread_, nullptr);
}

std::expected<ContextThread, ContextThreadError> ContextThread::start(shell::WebAssets assets,
                                                                      ContextBuilder build) {
  auto job = std::make_unique<ContextJob>(ContextJob{std::move(assets), build, {}, std::nullopt});
  ThreadAttributes attributes;
  // If the stack-size call fails, the thread is not created and the failure is reported as a spawn
  // error, just like a failed pthread_create.
  int error = pthread_attr_setstacksize(attributes.get(), context_thread_stack_size);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, attributes.get(), context_thread, job.get());
  if (error != 0) {
    return std::unexpected(
        ContextThreadError{ContextThreadError::Kind::spawn, std::strerror(error)});
  }
  return ContextThread(std::move(job), thread);
}

std::expected<shell::AppContext, ContextThreadError> ContextThread::join() {
  if (!joinable_) {
    // A second join reports a build error with a fixed message and does not join the thread again.
    return std::unexpected(ContextThreadError{ContextThreadError::Kind::build, "already joined"});
  }
  pthread_join(thread_, nullptr);
  joinable_ = false;
  if (job_->failure || !job_->result.context) {
    return std::unexpected(
        ContextThreadError{ContextThreadError::Kind::build, job_->failure.value_or("")});
  }
  return std::move(*job_->result.context);
}

std::expected<shell::AppContext, ContextThreadError> build_context_on_thread(
    shell::WebAssets assets, ContextBuilder build) {
  auto thread = ContextThread::start(std::move(assets), build);
  if (!thread) return std::unexpected(std::move(thread.error()));
  return thread->join();
}

}  // namespace calvex::lib
