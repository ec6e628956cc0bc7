// The token model: what plugins produce, a text, a dictionary reference or a marker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellarix::core::compression {

// Text that is either borrowed (a view into an arena or a slice) or owned.
// The view is computed on demand so that moving an owned string never leaves
// a dangling pointer behind.
class CowText {
 public:
  CowText() noexcept : view_() {}
  CowText(const CowText& other) : is_owned_(other.is_owned_) {
    if (is_owned_) {
      new (&owned_) std::string(other.owned_);
    } else {
      new (&view_) std::string_view(other.view_);
    }
  }
  CowText(CowText&& other) noexcept : is_owned_(other.is_owned_) {
    if (is_owned_) {
      new (&owned_) std::string(std::move(other.owned_));
    } else {
      new (&view_) std::string_view(other.view_);
    }
  }
  CowText& operator=(const CowText& other) {
    if (this != &other) *this = CowText(other);
    return *this;
  }
  CowText& operator=(CowText&& other) noexcept {
    if (this != &other) {
      this->~CowText();
      new (this) CowText(std::move(other));
    }
    return *this;
  }
  ~CowText() {
    if (is_owned_) owned_.~basic_string();
  }

  static CowText borrowed(std::string_view v) { CowText t; t.view_ = v; return t; }
  static CowText owned(std::string s) {
    CowText t;
    new (&t.owned_) std::string(std::move(s));
    t.is_owned_ = true;
    return t;
  }

  std::string_view str() const { return is_owned_ ? std::string_view(owned_) : view_; }
  bool is_owned() const { return is_owned_; }
  size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }

  // Returns an owned copy (moves the storage when already owned).
  CowText into_owned() && {
    if (is_owned_) return std::move(*this);
    return owned(std::string(view_));
  }
  // The text as a string of its own (the storage moved when already owned).
  std::string into_string() && { return is_owned_ ? std::move(owned_) : std::string(view_); }
  // Appends to the text, making it owned first.
  void append(std::string_view more) {
    if (!is_owned_) {
      const std::string_view view = view_;
      new (&owned_) std::string(view);
      is_owned_ = true;
    }
    owned_.append(more);
  }

 private:
  // One of the two at a time: a token list holds a token per repeated line,
  // so the token's size is a large share of a compression's memory.
  union {
    std::string owned_;
    std::string_view view_;
  };
  bool is_owned_ = false;
};

enum class MarkerKind : uint8_t { StackFrame, LogLine, HtmlBlock, CodeBlock, JsonBlock };

std::string_view marker_kind_name(MarkerKind kind);
std::optional<MarkerKind> marker_kind_from_name(std::string_view name);

enum class TokenKind : uint8_t { Text, DictRef, Marker };

struct Token {
  // The text first: the kinds take bytes of its padding, and a token is 40
  // bytes, not 48 (a list holds one per repeated line).
  [[no_unique_address]] CowText text;                // the text, reference or marker value
  TokenKind kind = TokenKind::Text;
  MarkerKind marker_kind = MarkerKind::StackFrame;  // meaningful for Marker only

  static Token text_view(std::string_view v) { return {CowText::borrowed(v), TokenKind::Text}; }
  static Token text_owned(std::string s) { return {CowText::owned(std::move(s)), TokenKind::Text}; }
  static Token dict_ref(std::string s) { return {CowText::owned(std::move(s)), TokenKind::DictRef}; }
  static Token dict_ref_view(std::string_view v) { return {CowText::borrowed(v), TokenKind::DictRef}; }
  static Token marker(MarkerKind k, std::string value) {
    return {CowText::owned(std::move(value)), TokenKind::Marker, k};
  }

  bool is_text() const { return kind == TokenKind::Text; }
  std::string_view str() const { return text.str(); }

  // The same token with every text owned; views are copied, owned text moved.
  Token into_owned() && { return {std::move(text).into_owned(), kind, marker_kind}; }

  friend bool operator==(const Token& a, const Token& b) {
    return a.kind == b.kind && a.str() == b.str() &&
           (a.kind != TokenKind::Marker || a.marker_kind == b.marker_kind);
  }
};

static_assert(sizeof(Token) == sizeof(CowText), "the kinds lie in the text's padding");

using TokenList = std::vector<Token>;

}  // namespace quellarix::core::compression
