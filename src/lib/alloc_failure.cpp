/*
 * Replaces the global operator new and delete forms. Every throwing form goes through one loop
 * that records the failed size for its thread before it calls the new-handler, and the handler
 * installed here prints that size and aborts. Requests aligned beyond max_align_t use
 * posix_memalign and the rest use malloc; every delete form calls free, which releases blocks from
 * either. The nothrow forms skip the handler and return null on failure. With no handler set, a
 * failure throws std::bad_alloc.
 */
#include "lib/alloc_failure.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace calvex::lib {

namespace {

// Kept per thread, so the handler reports the size that failed on its own thread even when other
// threads fail at the same time.
thread_local std::size_t failed_size = 0;

void* allocate(std::size_t size, std::size_t alignment) {
  // Zero-byte requests become one byte, so each new returns a distinct non-null block.
  if (size == 0) size = 1;
  for (;;) {
    void* block = nullptr;
    // The alignment 0 passed by the plain forms also takes the malloc path.
    if (alignment <= alignof(std::max_align_t)) {
      block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
      block = nullptr;
    }
    if (block) return block;
    failed_size = size;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    // A handler that returns is expected to have freed memory, so the loop tries again;
    // report_allocation_failure never returns.
    handler();
  }
}

void* try_allocate(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* block = nullptr;
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

}  // namespace

void report_allocation_failure() {
  // No allocation from here on: the text is formatted into a fixed buffer.
  char line[96];
  const int n = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", failed_size);
  if (n > 0) (void)!::write(STDERR_FILENO, line, static_cast<std::size_t>(n));
  std::abort();
}

void install_allocation_failure_handler() { std::set_new_handler(report_allocation_failure); }

}  // namespace calvex::lib

using calvex::lib::allocate;
using calvex::lib::try_allocate;

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) {
  return allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return allocate(size, static_cast<std::size_t>(al));
}
// The non-throwing forms report failure as null, as their callers expect.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return try_allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return try_allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return try_allocate(size, static_cast<std::size_t>(al));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
