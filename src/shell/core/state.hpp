#pragma once
// Managed state: one shared value per type, registered before the application
// runs and looked up by type from any thread.

#include <concepts>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace calvex::shell {

namespace detail {
template <typename T>
constexpr std::string_view pretty_function() {
  return __PRETTY_FUNCTION__;
}

// The compiler's spelling of T, cut out of the signature text above.
template <typename T>
constexpr std::string_view compiler_type_name() {
  constexpr std::string_view text = pretty_function<T>();
  constexpr std::string_view marker = "T = ";
  constexpr auto begin = text.find(marker) + marker.size();
  constexpr auto end = text.find_first_of(";]", begin);
  return text.substr(begin, end - begin);
}
}  // namespace detail

// The name of a state type in messages. A type may give its own with
// `static constexpr std::string_view state_type_name`; otherwise the
// compiler's spelling is used. Specialise to name a type from outside.
template <typename T>
struct StateTypeName {
  static constexpr std::string_view get() {
    if constexpr (requires {
                    { T::state_type_name } -> std::convertible_to<std::string_view>;
                  }) {
      return T::state_type_name;
    } else {
      return detail::compiler_type_name<T>();
    }
  }
};

// "state for type '{}' is already being managed"
std::string already_managed_text(std::string_view type_name);

// The rejection of a command whose state argument finds no managed value.
std::string missing_state_text(std::string_view type_name, std::string_view argument,
                               std::string_view command);

class StateStore {
 public:
  // False when a value of this type is already managed (the store keeps the first).
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The managed value, or null when none of this type is managed.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::shared_lock lock(mutex_);
    const auto found = values_.find(std::type_index(typeid(T)));
    if (found == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace calvex::shell
