// Tidying a record's message before it goes into its REC line: flattened
// key=value lists regrouped into parts, over-long values cut, and lists of
// shop offers condensed to one short entry per offer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin::methods {

namespace text = core::text;

namespace {

// Limits count characters, not bytes, and leave out the key and the "<TRUNCATED>" mark, so a
// finished part can be longer than its limit.
constexpr size_t kValueChars = 360;
constexpr size_t kExampleChars = 240;
constexpr size_t kOffers = 3;

// The match is exact apart from surrounding white space: "Examples" is an ordinary key and gets
// the larger limit.
bool is_example_key(std::string_view key) {
  const std::string_view k = text::trim(key);
  return k == "examples" || k == "samples" || k == "\xE7\xA4\xBA\xE4\xBE\x8B";  // 示例
}

// Byte offset just past the first `chars` characters, or npos when the text
// holds no more than that many.
size_t cut_after_chars(std::string_view s, size_t chars) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a cut never
    // falls inside one. For "aéb" and 2 characters the result is 3: one byte for "a", two for "é".
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (seen == chars) return i;
    ++seen;
  }
  return std::string_view::npos;
}

// Hides fields that are present but hold no value, whether the list was printed by Python ("None")
// or as JSON ("null").
bool shows(const std::optional<std::string>& value) {
  return value && !value->empty() && *value != "None" && *value != "null";
}

}  // namespace

std::string compact_long_value(std::string_view value, size_t max) {
  const std::string_view trimmed = text::trim(value);
  const size_t cut = cut_after_chars(trimmed, max);
  if (cut == std::string_view::npos) return std::string(trimmed);
  return fmt::format("{}<TRUNCATED>", trimmed.substr(0, cut));
}

// A plain text search, not a parser. The quotes in the pattern keep "pos" from matching inside a
// longer key, and the colon must follow the closing quote directly. A key with nothing behind it
// gives an empty string; a quoted value that is never closed gives nothing.
std::optional<std::string> extract_object_field(std::string_view s, std::string_view key) {
  std::string pattern = fmt::format("'{}':", key);
  size_t at = s.find(pattern);
  if (at == std::string_view::npos) {
    pattern = fmt::format("\"{}\":", key);
    at = s.find(pattern);
  }
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text::trim_start(s.substr(at + pattern.size()));
  if (rest.empty()) return std::string();
  if (rest.front() == '"' || rest.front() == '\'') {
    const size_t close = rest.find(rest.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(1, close - 1));
  }
  // If neither a comma nor a brace follows, the rest of the text is the value. That is the normal
  // case for the last field of an offer whose "}" went with the split in compact_offer_examples.
  size_t end = rest.find(',');
  if (end == std::string_view::npos) end = rest.find('}');
  return std::string(text::trim(rest.substr(0, end)));
}

std::optional<std::string> compact_offer_examples(std::string_view value) {
  const std::string_view v = text::trim(value);
  if (v.find("'shop'") == std::string_view::npos && v.find("\"shop\"") == std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<std::string_view> offers = text::split(v, "},");
  // Offers past the third are dropped without a mark in the output.
  if (offers.size() > kOffers) offers.resize(kOffers);
  std::string out = "[";
  for (size_t i = 0; i < offers.size(); ++i) {
    const std::string_view offer = offers[i];
    std::optional<std::string> price = extract_object_field(offer, "price_value");
    // Read only when "price_value" yields nothing at all; an empty value there still counts as
    // found.
    if (!price) price = extract_object_field(offer, "price_text");
    if (i > 0) out.push_back(';');
    // {'pos': 1, 'shop': 'A', 'price_value': 9.5, 'currency': 'EUR'} becomes pos1:A:9.5EUR. A
    // missing currency adds nothing, while the other missing fields show as "-".
    fmt::format_to(std::back_inserter(out), "pos{}:{}:{}{}", extract_object_field(offer, "pos").value_or("-"),
                   extract_object_field(offer, "shop").value_or("-"), price.value_or("-"),
                   extract_object_field(offer, "currency").value_or(""));
    const std::optional<std::string> eta = extract_object_field(offer, "delivery_eta");
    if (shows(eta)) out.append(" eta=").append(*eta);
    const std::optional<std::string> rating = extract_object_field(offer, "rating");
    if (shows(rating)) out.append(" rating=").append(*rating);
  }
  out.push_back(']');
  return out;
}

std::string compact_structured_field_value(std::string_view key, std::string_view value) {
  std::string compacted;
  if (is_example_key(key)) {
    std::optional<std::string> offers = compact_offer_examples(value);
    // A condensed offer list is not cut to a length; the shorter limit applies to example values
    // that name no shop.
    compacted = offers ? std::move(*offers) : compact_long_value(value, kExampleChars);
  } else {
    compacted = compact_long_value(value, kValueChars);
  }
  return fmt::format("{}={}", key, compacted);
}

std::string compact_cloud_record_message(std::string_view message) {
  std::vector<std::string> parts;
  for (std::string_view raw_piece : text::split(message, " | ")) {
    const std::string_view piece = text::trim(raw_piece);
    // A piece without "=" is taken as the continuation of the value before it: "done | a=1 | x |
    // b=2" becomes "done | a=1 / x | b=2". The empty test lets the first piece open a part
    // whatever it holds, so back() always has an element.
    if (parts.empty() || piece.find('=') != std::string_view::npos) {
      parts.emplace_back(piece);
    } else {
      parts.back().append(" / ").append(piece);
    }
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(" | ");
    const std::string_view part = text::trim(parts[i]);
    // Cutting waits until the parts are regrouped, so joined pieces count towards the limit of
    // their value. Only the first part can lack an "=", and it is then written uncut.
    if (const auto kv = text::split_once(part, "=")) {
      out.append(compact_structured_field_value(kv->first, kv->second));
    } else {
      out.append(part);
    }
  }
  return out;
}

}  // namespace quellarix::plugins::cloud_log_plugin::methods
