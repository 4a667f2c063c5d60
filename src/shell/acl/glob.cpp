/*
 * Compiles glob patterns for window and webview labels into a token list and matches whole labels
 * against it. compile turns literals, escapes, '?', '*' and bracket classes into tokens and
 * reports the position of the first error. matches walks the text and the tokens together,
 * backtracking only to the latest star. A pattern must match the entire text, not just part of it.
 */
#include "shell/acl/glob.hpp"

namespace calvex::shell {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  auto fail = [&](std::size_t pos, std::string_view why) {
    return std::unexpected("invalid glob pattern \"" + std::string(pattern) + "\" at " +
                           std::to_string(pos) + ": " + std::string(why));
  };
  GlobPattern glob;
  glob.text_ = pattern;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    Token token;
    const char c = pattern[i];
    if (c == '*') {
      // A run of stars is one star: a window label has no separators.
      if (!glob.tokens_.empty() && glob.tokens_.back().kind == Token::Kind::any_run) continue;
      token.kind = Token::Kind::any_run;
    } else if (c == '?') {
      token.kind = Token::Kind::any_char;
    } else if (c == '\\') {
      // A trailing backslash is refused; otherwise the escaped character is stored like a plain
      // one, so "\*" matches only '*'.
      if (i + 1 == pattern.size()) return fail(i, "escape at the end");
      token.ch = pattern[++i];
    } else if (c == '[') {
      const std::size_t open = i;
      token.kind = Token::Kind::char_class;
      std::size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '!') {
        token.negated = true;
        ++j;
      }
      bool closed = false;
      for (bool first = true; j < pattern.size(); first = false) {
        // A ']' right after '[' or '[!' is a member, not the close, so "[]a]" accepts ']' or 'a'.
        if (pattern[j] == ']' && !first) {
          closed = true;
          break;
        }
        char low = pattern[j];
        // A '-' forms a range only when a character other than ']' follows it: "[a-]" holds 'a'
        // and '-' each on its own.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          char high = pattern[j + 2];
          if (high < low) return fail(j, "range out of order");
          token.ranges.emplace_back(low, high);
          j += 3;
        } else {
          token.ranges.emplace_back(low, low);
          ++j;
        }
      }
      if (!closed) return fail(open, "unclosed character class");
      // i now points at the closing ']', and the loop's increment steps past it.
      i = j;
    } else {
      token.ch = c;
    }
    glob.tokens_.push_back(std::move(token));
  }
  return glob;
}

bool GlobPattern::token_accepts(const Token& token, char c) {
  switch (token.kind) {
    case Token::Kind::literal:
      return token.ch == c;
    case Token::Kind::any_char:
      return true;
    case Token::Kind::char_class: {
      bool in = false;
      for (auto [low, high] : token.ranges) in = in || (c >= low && c <= high);
      // Negation flips membership: for "[!a-c]", 'b' is in the range and so is refused.
      return in != token.negated;
    }
    case Token::Kind::any_run:
      return false;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  // Classic single-star backtracking: linear in practice for label patterns.
  std::size_t t = 0, p = 0;
  std::size_t star_p = std::string::npos, star_t = 0;
  while (t < text.size()) {
    // A newly met star is first tried as empty; each later mismatch retries it covering one more
    // character.
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
      star_p = p++;
      star_t = t;
    } else if (p < tokens_.size() && token_accepts(tokens_[p], text[t])) {
      ++p;
      ++t;
    } else if (star_p != std::string::npos) {
      p = star_p + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
  // Stars left at the end match nothing, so "ab*" matches "ab"; an empty pattern matches only
  // empty text.
  return p == tokens_.size();
}

}  // namespace calvex::shell
