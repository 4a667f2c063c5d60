/*
 * A moved-from Child is left with an empty NativeChild, so each set of handles is closed once, by
 * whichever holder has it last.
 */
#include "platform/process.hpp"

#include <utility>

namespace calvex::platform {

Child::Child(Child&& other) noexcept : native_(std::exchange(other.native_, NativeChild{})) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        close_handles();
        native_ = std::exchange(other.native_, NativeChild{});
    }
    return *this;
}

Child::~Child() { close_handles(); }

}  // namespace calvex::platform
