#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "erp_sidecar/fatal_error.hpp"

namespace calvex::erp_sidecar {

// A value behind a mutex that counts as broken once a holder left it by an exception:
// the value may be half-changed, so every later attempt to take the lock is a fatal
// error with the lock's message.
template <class T>
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_on_entry_) owner_.broken_ = true;
        }

        T& operator*() const noexcept { return owner_.value_; }
        T* operator->() const noexcept { return &owner_.value_; }

    private:
        friend class PoisonableMutex;
        explicit Guard(PoisonableMutex& owner) : owner_(owner), lock_(owner.mutex_) {
            if (owner_.broken_) throw FatalError(owner_.broken_message_);
        }

        PoisonableMutex& owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_on_entry_ = std::uncaught_exceptions();
    };

    PoisonableMutex(std::string broken_message, T value)
        : broken_message_(std::move(broken_message)), value_(std::move(value)) {}
    explicit PoisonableMutex(std::string broken_message) : PoisonableMutex(std::move(broken_message), T{}) {}

    // Throws FatalError with the lock's message when a former holder failed.
    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    bool broken_ = false;  // guarded by mutex_
    const std::string broken_message_;
    T value_;
};

}  // namespace calvex::erp_sidecar
