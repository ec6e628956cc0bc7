/*
 * Checks that into_owned() gives a token its own text whatever it held before. A token that
 * borrows from an arena must still read correctly after that arena is destroyed, and a token that
 * already owns its text must pass its buffer on.
 */
#include "core/compression/token.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/arena.hpp"

namespace quellarix::core::compression {
namespace {

TEST(TokenIntoOwnedTest, OutlivesTheArena) {
  auto arena = std::make_unique<TextArena>();
  Token text = Token::text_view(arena->copy("arena text"));
  Token ref = Token::dict_ref_view(arena->copy("$M4"));
  Token empty = Token::text_view(arena->copy(""));
  ASSERT_FALSE(text.text.is_owned());

  Token owned_text = std::move(text).into_owned();
  Token owned_ref = std::move(ref).into_owned();
  Token owned_empty = std::move(empty).into_owned();
  arena.reset();  // the views now dangle; the owned copies must not

  EXPECT_EQ(owned_text, Token::text_owned("arena text"));
  EXPECT_EQ(owned_ref, Token::dict_ref("$M4"));
  EXPECT_EQ(owned_empty, Token::text_owned(""));
  EXPECT_TRUE(owned_text.text.is_owned());
  EXPECT_TRUE(owned_ref.text.is_owned());
}

TEST(TokenIntoOwnedTest, KeepsMarkerKindAndMovesOwnedText) {
  // At 1000 characters the text lies on the heap and not inside the string object, so a move keeps
  // its address and the pointer comparison below can tell a move from a copy.
  std::string big(1000, 'x');
  Token marker = Token::marker(MarkerKind::HtmlBlock, big);
  const char* storage = marker.str().data();
  Token owned = std::move(marker).into_owned();
  EXPECT_EQ(owned.kind, TokenKind::Marker);
  EXPECT_EQ(owned.marker_kind, MarkerKind::HtmlBlock);
  EXPECT_EQ(owned.str(), big);
  EXPECT_EQ(owned.str().data(), storage);  // moved, not copied
}

}  // namespace
}  // namespace quellarix::core::compression
