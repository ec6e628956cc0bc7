/*
 * Checks how the UI language is chosen from locale settings, how the built-in message catalogs are
 * parsed and looked up, and how `{}` placeholders are filled. The selection tests pass a
 * LocaleEnvironment of their own to detect_ui_lang_from, so the machine's settings do not matter.
 * The tests of ui_lang, t1 and t3 run in whatever language the process has, and therefore derive
 * what they expect from that language's template. A message goes from catalog text through
 * load_messages to a template, which fill_placeholders completes; a key without a template serves
 * as its own.
 */
#include "utils/i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quellarix::utils::i18n {
namespace {

using detail::LocaleEnvironment;

// The order matters: the tables of expected counts and of English templates below are matched to
// these keys by index.
constexpr std::array<std::string_view, 9> kKeys{
    "core_framework_config_loaded",
    "core_framework_config_load_failed",
    "core_framework_config_summary_loaded",
    "core_framework_config_summary_failed",
    "vcs_invalid_env_config",
    "vcs_invalid_layer_config",
    "vcs_no_valid_layer_config",
    "vcs_unknown_tool_signatures",
    "vcs_unknown_tool_whitelist",
};

// A new language has to be added here by hand. Raising kUiLangCount alone still compiles, but
// leaves the last slot at the enumerator with value zero, so the new catalog would go untested.
constexpr std::array<UiLang, kUiLangCount> kAllLangs{
    UiLang::En, UiLang::ZhCn, UiLang::Ar, UiLang::De, UiLang::Es,
    UiLang::Fr, UiLang::Ja,   UiLang::Ko, UiLang::Ru, UiLang::ZhTw,
};

// Counts matches that do not overlap, since each search resumes behind the last match: "{}{}"
// holds two "{}". The needle must not be empty, or the search would never advance.
std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// ---- language selection ---------------------------------------------------

LocaleEnvironment lang_only(std::string_view value) {
  // The other fields stay unset, so LANG decides alone and no system locale can step in.
  LocaleEnvironment env;
  env.lang = value;
  return env;
}

TEST(DetectUiLang, MapsLocaleValues) {
  struct Case {
    std::string_view value;
    UiLang expected;
  };
  // Script and region are matched as prefixes, so `zh_TWx` still counts as Traditional while
  // `zh_T` is too short and falls to Simplified. Other languages go by two bytes alone, which is
  // why `deutsch` is German, `german` is not, and `fr:de` is French.
  const Case cases[] = {
      // Traditional script regions, in either separator and any case.
      {"zh_TW.UTF-8", UiLang::ZhTw},
      {"zh_HK", UiLang::ZhTw},
      {"zh-MO", UiLang::ZhTw},
      {"zh_Hant_CN", UiLang::ZhTw},
      {"ZH-HANT", UiLang::ZhTw},
      {"zh_TWx", UiLang::ZhTw},
      // Everything else Chinese is Simplified.
      {"zh_CN", UiLang::ZhCn},
      {"zh-Hans", UiLang::ZhCn},
      {"zh", UiLang::ZhCn},
      {"zh_T", UiLang::ZhCn},
      {"zh-han", UiLang::ZhCn},
      {"zh_SG.GB2312", UiLang::ZhCn},
      // By the first two bytes.
      {"ar_EG.UTF-8", UiLang::Ar},
      {"de_DE.UTF-8", UiLang::De},
      {"es", UiLang::Es},
      {"fr:de", UiLang::Fr},
      {"fr_CA", UiLang::Fr},
      {"ja_JP.eucJP", UiLang::Ja},
      {"ko_KR", UiLang::Ko},
      {"RU", UiLang::Ru},
      {"ru_RU@euro", UiLang::Ru},
      {"german", UiLang::En},
      {"deutsch", UiLang::De},
      // C and POSIX locales, English, unknown languages, too short.
      {"C", UiLang::En},
      {"C.UTF-8", UiLang::En},
      {"POSIX", UiLang::En},
      {"en_US.UTF-8", UiLang::En},
      {"en_GB", UiLang::En},
      {"pt_BR", UiLang::En},
      {"it_IT", UiLang::En},
      {"d", UiLang::En},
      // No trimming: a leading blank hides the language.
      {" de", UiLang::En},
      {"\tfr", UiLang::En},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::detect_ui_lang_from(lang_only(c.value)), c.expected)
        << "LANG=\"" << c.value << "\"";
  }
}

TEST(DetectUiLang, VariablesAreReadInPrecedenceOrder) {
  // Each variable set to a different language; unsetting the leading one
  // hands the choice to the next.
  LocaleEnvironment env;
  env.norvaldex_locale = "ja_JP";
  env.language = "ko";
  env.lc_all = "ru_RU.UTF-8";
  env.lc_messages = "es_ES";
  env.lang = "de_DE";
  env.system_locale = [] { return std::string("fr_FR"); };
  // Only the strongest remaining setting is cleared between checks, so each result names the next
  // in line: language comes before lc_all, then lc_messages, lang and at last the system locale.
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Ja);
  env.norvaldex_locale.reset();
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Ko);
  env.language.reset();
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Ru);
  env.lc_all.reset();
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Es);
  env.lc_messages.reset();
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::De);
  env.lang.reset();
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Fr);
  // With no variable set and nothing to ask for a system locale, English is the last resort.
  env.system_locale = nullptr;
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::En);
}

TEST(DetectUiLang, TakenVariableDecidesEvenWhenItSaysEnglish) {
  // A variable that is set stops the search, also when its language is
  // unknown or English; later variables are not consulted.
  LocaleEnvironment env;
  env.language = "C";
  env.lang = "de_DE.UTF-8";
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::En);
  env.language = "pt_BR";
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::En);
}

TEST(DetectUiLang, EmptyTakenValueDefersToSystemLocaleNotLaterVariables) {
  LocaleEnvironment env;
  // Empty is not the same as unset. An empty value ends the search through the variables, so the
  // German `lang` is never reached, but it names no language, so the system locale is asked
  // instead.
  env.norvaldex_locale = "";
  env.lang = "de_DE.UTF-8";
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::En);  // no system locale

  env.system_locale = [] { return std::string("ko_KR.UTF-8"); };
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Ko);

  env.system_locale = [] { return std::string("zh_HK"); };
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::ZhTw);

  // An empty answer from the system locale ends in English as well.
  env.system_locale = [] { return std::string(); };
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::En);
}

TEST(DetectUiLang, SystemLocaleAskedOnlyWhenNeeded) {
  int asked = 0;
  LocaleEnvironment env;
  env.lc_messages = "es_MX";
  // The counter shows that the callback does not run while a variable gives the answer, and runs
  // just once when none does.
  env.system_locale = [&] {
    ++asked;
    return std::string("ja");
  };
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Es);
  EXPECT_EQ(asked, 0);

  env.lc_messages.reset();
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Ja);
  EXPECT_EQ(asked, 1);
}

TEST(DetectUiLang, ValueThatIsNotUtf8IsPassedOver) {
  const std::string_view invalid[] = {
      "\xff\xfe",
      "de\x80",            // stray continuation byte
      "\xc3",              // truncated sequence
      "\xc0\xaf",          // overlong encoding
      "\xed\xa0\x80",      // encoded surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
  };
  // Invalid bytes make a value count as unset, unlike an empty value, which would stop the search.
  // Two bad variables in a row show that the search carries on past each of them. The check has to
  // come before the language match, or "de\x80" would pass for German on its first two bytes.
  for (std::string_view bad : invalid) {
    LocaleEnvironment env;
    env.norvaldex_locale = bad;
    env.language = bad;
    env.lc_all = "fr_FR";
    EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::Fr)
        << "bytes of length " << bad.size();
  }
  // Valid non-ASCII text is taken, not passed over.
  LocaleEnvironment env;
  // The second byte is 0xC3 and not `e`, so this is not German. Being valid text it still ends the
  // search, and the Russian `lang` is not consulted.
  env.norvaldex_locale = "d\xc3\xa9";  // "dé"
  env.lang = "ru";
  EXPECT_EQ(detail::detect_ui_lang_from(env), UiLang::En);
}

TEST(DetectUiLang, ProcessChoiceIsStable) {
  const UiLang first = ui_lang();
  EXPECT_EQ(ui_lang(), first);
  EXPECT_EQ(first, detect_ui_lang());  // no test changes the environment
  EXPECT_LT(static_cast<std::size_t>(first), kUiLangCount);
}

// ---- catalogs --------------------------------------------------------------

TEST(BuiltinCatalogs, EachHoldsExactlyTheNineKeys) {
  for (UiLang lang : kAllLangs) {
    // The size and the key loop work together: nine entries, with each of the nine keys found,
    // leave no room for an extra or misspelt one.
    const Messages messages = load_messages(detail::builtin_catalog(lang));
    EXPECT_EQ(messages.size(), kKeys.size())
        << "language " << static_cast<int>(lang);
    for (std::string_view key : kKeys) {
      const auto found = t_for_lang(lang, key);
      // Stops before the optional is dereferenced on the next line.
      ASSERT_TRUE(found.has_value())
          << "language " << static_cast<int>(lang) << " key " << key;
      EXPECT_FALSE(found->empty());
    }
  }
}

TEST(BuiltinCatalogs, PlaceholderCountsMatchEnglish) {
  // A translation that loses or adds a "{}" would drop or misplace an
  // argument.
  const std::array<std::size_t, 9> expected{2, 2, 1, 1, 1, 3, 1, 1, 1};
  // expected[i] belongs to kKeys[i]. At index 5, for example, `invalid {} config {}: {}` needs
  // three placeholders in every language.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    for (UiLang lang : kAllLangs) {
      EXPECT_EQ(count_of(*t_for_lang(lang, kKeys[i]), "{}"), expected[i])
          << "language " << static_cast<int>(lang) << " key " << kKeys[i];
    }
  }
}

TEST(BuiltinCatalogs, EnglishTemplates) {
  const std::array<std::string_view, 9> english{
      "Loaded config: {} ({})",
      "Failed to load config file {}: {}",
      "Loaded {} framework configs",
      "Failed to load framework configs: {}, using empty config",
      "[quellarix:vcs] invalid QUELLARIX_VCS_CONFIG: {}",
      "[quellarix:vcs] invalid {} config {}: {}",
      "[quellarix:vcs] no valid {} vcs_plugin config found; using previous "
      "defaults/overrides",
      "[quellarix:vcs] unknown VCS tool key in signatures: {}",
      "[quellarix:vcs] unknown VCS tool key in command_whitelists: {}",
  };
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    EXPECT_EQ(*t_for_lang(UiLang::En, kKeys[i]), english[i]);
  }
}

TEST(BuiltinCatalogs, FrenchUsesNoBreakSpaceBeforeColonAndSemicolon) {
  // U+00A0 takes two bytes in UTF-8.
  constexpr std::string_view kNbsp = "\xc2\xa0";
  for (std::string_view key : kKeys) {
    const std::string_view text = *t_for_lang(UiLang::Fr, key);
    // The English text of this one message has no colon, so no such space is expected in the
    // French one either.
    const bool expect_nbsp = key != "core_framework_config_summary_loaded";
    EXPECT_EQ(count_of(text, kNbsp), expect_nbsp ? 1u : 0u) << key;
    // An ordinary space before the sign would allow a line break there, so it must not appear even
    // beside a correct one.
    EXPECT_EQ(count_of(text, " :"), 0u) << key;
    EXPECT_EQ(count_of(text, " ;"), 0u) << key;
  }
  // A hex escape takes in all hex digits that follow it. The colon after `\xa0` ends it here; a
  // digit or a letter from a to f would become part of it.
  EXPECT_EQ(*t_for_lang(UiLang::Fr, "vcs_invalid_layer_config"),
            "[quellarix:vcs] configuration {} non valide {}\xc2\xa0: {}");
}

TEST(BuiltinCatalogs, SampleTranslations) {
  // One template per language, byte for byte, to catch a catalog wired to
  // the wrong language.
  struct Case {
    UiLang lang;
    std::string_view key;
    std::string_view text;
  };
  // French and English are pinned in the tests above, so together the ten languages each have at
  // least one exact template.
  const Case cases[] = {
      {UiLang::ZhCn, "core_framework_config_summary_loaded",
       "成功加载 {} 个框架配置"},
      {UiLang::Ar, "core_framework_config_load_failed",
       "فشل تحميل ملف التكوين {}: {}"},
      {UiLang::De, "core_framework_config_summary_loaded",
       "{}-Framework-Konfigurationen geladen"},
      {UiLang::Es, "vcs_invalid_env_config",
       "[quellarix:vcs] QUELLARIX_VCS_CONFIG no válido: {}"},
      {UiLang::Ja, "vcs_invalid_layer_config",
       "[quellarix:vcs] 無効な {} 構成 {}: {}"},
      {UiLang::Ko, "core_framework_config_loaded", "로드된 구성: {}({})"},
      {UiLang::Ru, "core_framework_config_load_failed",
       "Не удалось загрузить файл конфигурации {}: {}."},
      {UiLang::ZhTw, "vcs_unknown_tool_whitelist",
       "[quellarix:vcs] command_whitelists 中未知的 VCS 工具金鑰：{}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*t_for_lang(c.lang, c.key), c.text) << c.key;
  }
}

// ---- load_messages ---------------------------------------------------------

TEST(LoadMessages, ParsesStringMembers) {
  const Messages m =
      load_messages(R"({"a": "x {}", "b": "caf\u00e9", "nul": "p\u0000q"})");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.at("a"), "x {}");
  EXPECT_EQ(m.at("b"), "caf\xc3\xa9");
  // The length is given because the value contains a zero byte; built from the literal alone, the
  // string would end after `p`.
  EXPECT_EQ(m.at("nul"), std::string("p\0q", 3));
  EXPECT_TRUE(load_messages("{}").empty());
  EXPECT_TRUE(load_messages(" \n{ }\n").empty());
}

TEST(LoadMessages, AnythingElseGivesEmptyMap) {
  // 100,000 nested brackets have to be refused without a crash. A parser that recursed once per
  // bracket could run out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // One bad member spoils the whole map: `{"a": "x", "b": 1}` gives nothing, not even `a`. Callers
  // thus see a complete catalog or an empty one, not part of one.
  const std::string_view bad[] = {
      "",
      "not json",
      R"({"a": "x",})",
      R"({"a": "x"} trailing)",
      R"({"a": "x", "b": 1})",
      R"({"a": null})",
      R"({"a": ["x"]})",
      R"({"a": {"b": "c"}})",
      R"(["a", "b"])",
      R"("a")",
      "{\"a\": \"\xff\"}",
      deep,
  };
  for (std::string_view text : bad) {
    // Cutting the text keeps a failure message short, as the nested case is 200,000 characters
    // long.
    EXPECT_TRUE(load_messages(text).empty()) << text.substr(0, 40);
  }
}

// ---- lookup and filling ----------------------------------------------------

TEST(Lookup, UnknownKeyIsItsOwnTemplate) {
  // t_for_lang reports a missing key with an empty optional, while lookup_template_in hands back
  // the key itself, so that a message can still be shown.
  EXPECT_FALSE(t_for_lang(UiLang::De, "no_such_key").has_value());
  EXPECT_FALSE(t_for_lang(UiLang::En, "").has_value());
  for (UiLang lang : kAllLangs) {
    EXPECT_EQ(detail::lookup_template_in(lang, "no_such_key"), "no_such_key");
  }
  EXPECT_EQ(detail::lookup_template_in(UiLang::Ja, "vcs_invalid_env_config"),
            "[quellarix:vcs] 無効な QUELLARIX_VCS_CONFIG: {}");
  // The key has no placeholder, so the argument is dropped and not appended.
  EXPECT_EQ(t1("no_such_key", "arg"), "no_such_key");
  EXPECT_EQ(t3("no_such_key", "a", "b", "c"), "no_such_key");
  // The key is used as the template, so its own "{}" is filled.
  EXPECT_EQ(t1("missing {} key", std::uint64_t{7}), "missing 7 key");
}

TEST(Lookup, OutOfRangeLanguageFallsBackToEnglish) {
  // The value lies far beyond the last language, so using it as an index without a check would
  // read outside a table with one entry per language.
  const auto stray = static_cast<UiLang>(200);
  EXPECT_EQ(detail::lookup_template_in(stray, "core_framework_config_loaded"),
            "Loaded config: {} ({})");
}

TEST(Lookup, T1AndT3UseTheProcessLanguage) {
  const UiLang lang = ui_lang();
  EXPECT_EQ(lookup_template("vcs_invalid_env_config"),
            *t_for_lang(lang, "vcs_invalid_env_config"));

  // The language is not known beforehand and may place the placeholder differently, so the
  // expected text is put together from the template's parts before and after the two bytes of
  // "{}".
  const std::string env_msg = t1("vcs_invalid_env_config", "bad json");
  const std::string_view env_tmpl = *t_for_lang(lang, "vcs_invalid_env_config");
  const std::size_t at = env_tmpl.find("{}");
  EXPECT_EQ(env_msg, std::string(env_tmpl.substr(0, at)) + "bad json" +
                         std::string(env_tmpl.substr(at + 2)));

  // This is the largest 64-bit unsigned value. It would come out as -1 through a signed type, and
  // rounded through a double.
  const std::string count = t1("core_framework_config_summary_loaded",
                               std::uint64_t{18446744073709551615u});
  EXPECT_NE(count.find("18446744073709551615"), std::string::npos);
  EXPECT_EQ(count.find("{}"), std::string::npos);

  const std::string layer =
      t3("vcs_invalid_layer_config", "user", "/home/u/.cfg", "oops");
  const std::string_view layer_tmpl =
      *t_for_lang(lang, "vcs_invalid_layer_config");
  const std::array<std::string_view, 3> args{"user", "/home/u/.cfg", "oops"};
  // Only shows that t3 passes its arguments on in order; the filling itself is pinned by the Fill
  // tests below.
  EXPECT_EQ(layer, detail::fill_placeholders(layer_tmpl, args));
  EXPECT_EQ(layer.find("{}"), std::string::npos);
}

// Lets the tests write the arguments as a braced list. The views only borrow their text, so it has
// to live until the call returns.
std::string fill(std::string_view tmpl, std::vector<std::string_view> args) {
  return detail::fill_placeholders(tmpl, args);
}

TEST(Fill, ReplacesPlaceholdersInOrder) {
  EXPECT_EQ(fill("[quellarix:vcs] invalid {} config {}: {}",
                 {"user", "/etc/q.toml", "bad"}),
            "[quellarix:vcs] invalid user config /etc/q.toml: bad");
  EXPECT_EQ(fill("{}{}{}", {"a", "b", "c"}), "abc");
  EXPECT_EQ(fill("Loaded config: {} ({})", {"rust", "\"/x/rust.json\""}),
            "Loaded config: rust (\"/x/rust.json\")");
}

TEST(Fill, PlaceholderInsideAnArgumentTakesTheNextArgument) {
  // Each step scans the text produced so far, so a "{}" brought in by the
  // first argument is filled by the second, and the template's own second
  // placeholder by the third.
  EXPECT_EQ(fill("[quellarix:vcs] invalid {} config {}: {}", {"L{}", "P", "E"}),
            "[quellarix:vcs] invalid LP config E: {}");
  // The first step gives `no a{}{} such {} key {}`, then `b` makes it `no ab{} such {} key {}`,
  // and `c` fills the last placeholder that came with the first argument. The template's own two
  // are left over.
  EXPECT_EQ(t3("no {} such {} key {}", "a{}{}", "b", "c"),
            "no abc such {} key {}");
}

TEST(Fill, MissingAndSurplusArguments) {
  // Surplus arguments are ignored, and placeholders without an argument stay in the text; neither
  // is an error.
  EXPECT_EQ(fill("no placeholders", {"x"}), "no placeholders");
  EXPECT_EQ(fill("one {} here", {"1", "2", "3"}), "one 1 here");
  EXPECT_EQ(fill("{} and {} and {}", {"1"}), "1 and {} and {}");
  EXPECT_EQ(fill("{} {}", {}), "{} {}");
  // Only the exact pair "{}" counts, and doubled braces are not an escape as in std::format: the
  // inner pair of `{{}}` is filled, which leaves `{x}`.
  EXPECT_EQ(fill("{ } {{}} }{", {"x"}), "{ } {x} }{");
  // An empty argument still uses up its placeholder, leaving the two spaces around it.
  EXPECT_EQ(fill("empty {} arg", {""}), "empty  arg");
}

TEST(Lookup, ConcurrentFirstUseSeesOneCatalog) {
  // Whichever thread parses a catalog, all see the same borrowed template.
  std::vector<std::thread> threads;
  std::array<std::string_view, 8> seen{};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot of a fixed array, so no lock is needed. `i` is captured
    // by value because the loop goes on changing it.
    threads.emplace_back([&seen, i] {
      seen[i] = *t_for_lang(UiLang::Ko, "vcs_unknown_tool_signatures");
    });
  }
  // The slots may be read only after the joins, which make the threads' writes visible here.
  for (auto& t : threads) t.join();
  for (std::string_view s : seen) {
    // Comparing addresses is stricter than comparing text: two separately parsed catalogs would
    // hold equal templates but at different places.
    EXPECT_EQ(s.data(), seen[0].data());
    EXPECT_EQ(s, "[quellarix:vcs] 서명의 알 수 없는 VCS 도구 키: {}");
  }
}

}  // namespace
}  // namespace quellarix::utils::i18n
