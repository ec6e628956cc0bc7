#include "utils/i18n/i18n.hpp"

#include <rapidjson/document.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace quellarix::utils::i18n {
namespace {

std::optional<std::string_view> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  if (static_cast<std::size_t>(length) != text.size()) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// ASCII letters to lower case and "_" to "-", so "zh_TW" and "zh-tw" compare
// equal. No trimming: " de" is not German.
std::string normalise_locale(std::string_view value) {
  std::string out(value);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
    else if (ch == '_')
      ch = '-';
  }
  return out;
}

UiLang ui_lang_for_locale(std::string_view locale) {
  // Traditional script regions first: by its first two bytes alone every
  // "zh..." would be Simplified Chinese.
  if (locale.starts_with("zh-tw") || locale.starts_with("zh-hk") ||
      locale.starts_with("zh-mo") || locale.starts_with("zh-hant")) {
    return UiLang::ZhTw;
  }
  if (locale.size() < 2) return UiLang::En;
  struct Prefix {
    std::string_view code;
    UiLang lang;
  };
  static constexpr std::array<Prefix, 8> kPrefixes{{
      {"zh", UiLang::ZhCn},
      {"ar", UiLang::Ar},
      {"de", UiLang::De},
      {"es", UiLang::Es},
      {"fr", UiLang::Fr},
      {"ja", UiLang::Ja},
      {"ko", UiLang::Ko},
      {"ru", UiLang::Ru},
  }};
  const std::string_view first_two = locale.substr(0, 2);
  for (const Prefix& prefix : kPrefixes) {
    if (first_two == prefix.code) return prefix.lang;
  }
  return UiLang::En;
}

// Each catalog is parsed at its first lookup and read-only afterwards, so
// lookups after the first need no lock.
const Messages& catalog(UiLang lang) {
  static std::array<std::once_flag, kUiLangCount> parsed;
  static std::array<Messages, kUiLangCount> catalogs;
  auto index = static_cast<std::size_t>(lang);
  if (index >= kUiLangCount) {  // a value cast from a stray byte
    index = static_cast<std::size_t>(UiLang::En);
    lang = UiLang::En;
  }
  std::call_once(parsed[index], [&] {
    catalogs[index] = load_messages(detail::builtin_catalog(lang));
  });
  return catalogs[index];
}

}  // namespace

namespace detail {

UiLang detect_ui_lang_from(const LocaleEnvironment& env) {
  // The first variable that is set wins even when empty; only a value that
  // is not UTF-8 is passed over.
  const std::array<const std::optional<std::string_view>*, 5> in_order{
      &env.norvaldex_locale, &env.language, &env.lc_all, &env.lc_messages,
      &env.lang};
  std::string locale;
  for (const auto* value : in_order) {
    if (value->has_value() && is_valid_utf8(**value)) {
      locale = normalise_locale(**value);
      break;
    }
  }
  if (locale.empty() && env.system_locale) {
    locale = normalise_locale(env.system_locale());
  }
  return ui_lang_for_locale(locale);
}

std::string platform_system_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string_view> value = env_var(name);
    if (value && !value->empty()) return std::string(*value);
  }
  return {};
}

std::string_view lookup_template_in(UiLang lang, std::string_view key) {
  if (auto found = t_for_lang(lang, key)) return *found;
  if (auto found = t_for_lang(UiLang::En, key)) return *found;
  return key;
}

std::string fill_placeholders(std::string_view tmpl,
                              std::span<const std::string_view> args) {
  std::string out(tmpl);
  for (std::string_view arg : args) {
    // Scans from the start on purpose: a "{}" brought in by an earlier
    // argument is the next one filled.
    const std::size_t at = out.find("{}");
    if (at == std::string::npos) break;
    out.replace(at, 2, arg);
  }
  return out;
}

}  // namespace detail

UiLang detect_ui_lang() {
  detail::LocaleEnvironment env{
      .norvaldex_locale = env_var("NORVALDEX_LOCALE"),
      .language = env_var("LANGUAGE"),
      .lc_all = env_var("LC_ALL"),
      .lc_messages = env_var("LC_MESSAGES"),
      .lang = env_var("LANG"),
      .system_locale = detail::platform_system_locale,
  };
  return detail::detect_ui_lang_from(env);
}

UiLang ui_lang() {
  static const UiLang chosen = detect_ui_lang();
  return chosen;
}

Messages load_messages(std::string_view json_text) {
  // Iterative parsing keeps a deeply nested document off the call stack.
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::Document doc;
  doc.Parse<kFlags>(json_text.data(), json_text.size());
  if (doc.HasParseError() || !doc.IsObject()) return {};
  Messages messages;
  for (const auto& member : doc.GetObject()) {
    if (!member.value.IsString()) return {};
    std::string key(member.name.GetString(), member.name.GetStringLength());
    messages[std::move(key)] =
        std::string(member.value.GetString(), member.value.GetStringLength());
  }
  return messages;
}

std::optional<std::string_view> t_for_lang(UiLang lang, std::string_view key) {
  const Messages& messages = catalog(lang);
  const auto found = messages.find(key);
  if (found == messages.end()) return std::nullopt;
  return std::string_view(found->second);
}

std::string_view lookup_template(std::string_view key) {
  return detail::lookup_template_in(ui_lang(), key);
}

std::string t1(std::string_view key, std::string_view arg) {
  const std::array<std::string_view, 1> args{arg};
  return detail::fill_placeholders(lookup_template(key), args);
}

std::string t1(std::string_view key, std::uint64_t arg) {
  return t1(key, std::to_string(arg));
}

std::string t3(std::string_view key, std::string_view a, std::string_view b,
               std::string_view c) {
  const std::array<std::string_view, 3> args{a, b, c};
  return detail::fill_placeholders(lookup_template(key), args);
}

}  // namespace quellarix::utils::i18n
