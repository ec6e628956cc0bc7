// User-visible messages in the user's language. The language is chosen once
// per process from the environment; each message is looked up by key in a
// built-in catalog, with English and then the key itself as fallbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellarix::utils::i18n {

enum class UiLang : std::uint8_t {
  En = 0,  // default and fallback
  ZhCn = 1,
  Ar = 2,
  De = 3,
  Es = 4,
  Fr = 5,
  Ja = 6,
  Ko = 7,
  Ru = 8,
  ZhTw = 9,
};

inline constexpr std::size_t kUiLangCount = 10;

// Key -> template. A template is plain text in which each "{}" is a
// placeholder.
using Messages = std::map<std::string, std::string, std::less<>>;

// Reads the process environment and the system locale. Every call reads
// afresh; ui_lang() is the value the lookups use.
UiLang detect_ui_lang();

// The language of every lookup in this process: detect_ui_lang() at the first
// call, unchanged afterwards.
UiLang ui_lang();

// Parses a JSON object of string members. Anything else (malformed text, a
// member that is not a string) yields an empty map, silently: a broken
// catalog only means its lookups fall back.
Messages load_messages(std::string_view json_text);

// The template for `key` in `lang`'s built-in catalog, which is parsed on its
// first use. The view lives as long as the process.
std::optional<std::string_view> t_for_lang(UiLang lang, std::string_view key);

// The template for `key` in the UI language, else in English, else `key`
// itself (then the view borrows the caller's key).
std::string_view lookup_template(std::string_view key);

// The key's template with its first "{}" replaced by `arg`.
std::string t1(std::string_view key, std::string_view arg);
std::string t1(std::string_view key, std::uint64_t arg);

// The key's template with its first "{}" replaced three times, by `a`, `b`
// and `c` in turn, each on the previous result: a "{}" inside `a` therefore
// receives `b`.
std::string t3(std::string_view key, std::string_view a, std::string_view b,
               std::string_view c);

namespace detail {

// The inputs of language detection, so that it can run without touching the
// process environment. Each variable holds its raw bytes, or nullopt when
// unset.
struct LocaleEnvironment {
  std::optional<std::string_view> norvaldex_locale;
  std::optional<std::string_view> language;
  std::optional<std::string_view> lc_all;
  std::optional<std::string_view> lc_messages;
  std::optional<std::string_view> lang;
  // Asked only when no variable gives a non-empty value; an empty result
  // means the platform has no locale to offer.
  std::function<std::string()> system_locale;
};

UiLang detect_ui_lang_from(const LocaleEnvironment& env);

// The platform's locale for messages: what the C library would use for
// LC_MESSAGES when set from the environment, i.e. the first non-empty of
// LC_ALL, LC_MESSAGES and LANG; empty when none is.
std::string platform_system_locale();

// lookup_template with an explicit language.
std::string_view lookup_template_in(UiLang lang, std::string_view key);

// Replaces the first "{}" once per argument, in order, each time scanning the
// text produced so far. Surplus arguments are dropped; surplus "{}" stay.
std::string fill_placeholders(std::string_view tmpl,
                              std::span<const std::string_view> args);

// The JSON text of a language's built-in catalog.
std::string_view builtin_catalog(UiLang lang);

}  // namespace detail

}  // namespace quellarix::utils::i18n
