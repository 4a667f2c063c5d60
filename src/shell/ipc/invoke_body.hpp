#pragma once
// A call's body as commands read it: its JSON value, or the bytes of a body
// that is not JSON. A value parsed from a large body is taken apart on a
// thread of its own when the call is done with it: freeing millions of parsed
// values would hold whichever thread drops it, and commands run on the main
// loop.

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace calvex::shell {

// The bytes of a call whose body is not JSON. No own command accepts one.
using RawPayload = std::vector<std::uint8_t>;

class InvokeBody : public std::variant<nlohmann::ordered_json, RawPayload> {
  using Base = std::variant<nlohmann::ordered_json, RawPayload>;

 public:
  using Base::Base;
  InvokeBody() : Base(nlohmann::ordered_json::object()) {}
  InvokeBody(const InvokeBody& other) : Base(other) {}
  InvokeBody(InvokeBody&& other) noexcept;
  InvokeBody& operator=(const InvokeBody& other);
  InvokeBody& operator=(InvokeBody&& other) noexcept;
  ~InvokeBody();

  // Parsed from a large body: freed off the calling thread.
  void mark_large() { large_ = true; }
  bool large() const { return large_; }

 private:
  void let_go() noexcept;

  bool large_ = false;
};

}  // namespace calvex::shell
