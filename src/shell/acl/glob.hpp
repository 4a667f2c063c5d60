#pragma once
// Glob patterns for window and webview labels: `*` any run of characters,
// `?` one character, `[abc]` / `[a-z]` / `[!a]` a class, `\x` a literal x.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::shell {

class GlobPattern {
 public:
  // Fails on an unclosed class, an empty class or a trailing escape, naming the position.
  static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind { literal, any_char, any_run, char_class };
    Kind kind = Kind::literal;
    char ch = 0;
    std::vector<std::pair<char, char>> ranges;  // for char_class
    bool negated = false;
  };
  GlobPattern() = default;
  static bool token_accepts(const Token& token, char c);

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace calvex::shell
