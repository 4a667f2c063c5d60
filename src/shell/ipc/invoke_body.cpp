/*
 * Frees a JSON tree parsed from a large body on a detached thread: the destructor and both
 * assignments call let_go first, and it acts only when large_ is set.
 */
#include "shell/ipc/invoke_body.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace calvex::shell {

InvokeBody::InvokeBody(InvokeBody&& other) noexcept
    : Base(std::move(static_cast<Base&>(other))), large_(std::exchange(other.large_, false)) {}

InvokeBody& InvokeBody::operator=(const InvokeBody& other) {
  if (this == &other) return *this;
  let_go();
  // The copy is not marked large: let_go has cleared large_, and other's flag is not taken.
  Base::operator=(static_cast<const Base&>(other));
  return *this;
}

InvokeBody& InvokeBody::operator=(InvokeBody&& other) noexcept {
  if (this == &other) return *this;
  let_go();
  Base::operator=(std::move(static_cast<Base&>(other)));
  large_ = std::exchange(other.large_, false);
  return *this;
}

InvokeBody::~InvokeBody() { let_go(); }

void InvokeBody::let_go() noexcept {
  if (!std::exchange(large_, false)) return;
  auto* value = std::get_if<nlohmann::ordered_json>(this);
  if (!value || !value->is_structured()) return;  // one string or number frees at once
  try {
    std::thread([doomed = std::move(*value)]() mutable { doomed = nullptr; }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: it goes here after all.
  }
  *value = nullptr;
}

}  // namespace calvex::shell
