/*
 * Pins down how web log fields are sorted into classes, and checks the counters that tally them.
 * Fixed tables of input and expected answer set the boundaries of each rule. Seeded random runs
 * then compare the faster paths with something simpler: an ordered map, a byte-by-byte scan, or
 * plain counting with inc. The random tests build their expectation next to the value under test
 * from the same draws, so a mismatch points at the searched or indexed side. No state is shared
 * between tests, and the fixed seeds make each run repeat the same sequence.
 */
#include "plugins/web_log_plugin/classify.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../plugin_harness.hpp"

namespace quellarix::plugins::web_log_plugin {
namespace {

using test_support::CaseName;
using test_support::TextCase;

class WebLogNormalizeRouteTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WebLogNormalizeRouteTest, FoldsIdentifiers) { EXPECT_EQ(normalize_route(GetParam().input), GetParam().output); }

// The rows come in pairs around each limit. A segment made only of digits folds from four digits
// on, so 2024 becomes :id and 123 stays; a hex segment folds at sixteen characters but not at
// fifteen. 12a4 is four hex characters with a letter among them, so neither rule takes it. Scheme,
// host, query and empty segments are gone from the result, and when nothing is left the route is
// "/", never an empty string.
INSTANTIATE_TEST_SUITE_P(
    Routes, WebLogNormalizeRouteTest,
    ::testing::Values(TextCase{"QueryDroppedNumberFolded", "/api/users/12345/orders?page=2", "/api/users/:id/orders"},
                      TextCase{"ThreeDigitsStay", "/v1/123", "/v1/123"},
                      TextCase{"Uuid", "/u/0f8e4a2c-1b3d-4e5f-9a7b-2c4d6e8f0a1b", "/u/:id"},
                      TextCase{"SixteenHex", "/x/abcdef0123456789", "/x/:id"},
                      TextCase{"FifteenHexStay", "/x/abcdef012345678", "/x/abcdef012345678"},
                      TextCase{"FourDigits", "/x/2024", "/x/:id"},
                      TextCase{"MixedStays", "/x/12a4", "/x/12a4"},
                      TextCase{"EmptySegmentsGone", "//a//b/", "/a/b"},
                      TextCase{"Empty", "", "/"},
                      TextCase{"Root", "/", "/"},
                      TextCase{"OnlyQuery", "?q=1", "/"},
                      TextCase{"HostWithoutPath", "https://example.com", "/"},
                      TextCase{"FullUrl", "http://h:80/a/99999?x", "/a/:id"},
                      TextCase{"NonAsciiNeverFolded", "/x/1234\xD9\xA0", "/x/1234\xD9\xA0"}),
    CaseName{});

// Only the leading character counts: "2oops" lands in 2xx without being a valid status. Empty
// input and 1xx codes share the "other" bucket.
TEST(WebLogClassifyTest, StatusBucketReadsTheFirstByte) {
  EXPECT_EQ(status_bucket(""), "other");
  EXPECT_EQ(status_bucket("101"), "other");
  EXPECT_EQ(status_bucket("304"), "3xx");
  EXPECT_EQ(status_bucket("599"), "5xx");
  EXPECT_EQ(status_bucket("2oops"), "2xx");
}

TEST(WebLogClassifyTest, UserAgentClassesAndTokens) {
  EXPECT_EQ(ua_class("-"), "Unknown");
  EXPECT_EQ(ua_class(""), "Unknown");
  // The dash for a missing agent is matched as the whole text, without trimming, so a dash between
  // spaces is an agent that no rule knows.
  EXPECT_EQ(ua_class(" - "), "Other");
  EXPECT_EQ(ua_class("Mozilla/5.0 (compatible; Googlebot/2.1)"), "Bot/Google");
  EXPECT_EQ(ua_class("Go-http-client/1.1"), "Bot/Script");
  EXPECT_EQ(ua_class("kube-probe/1.28"), "Health/Kubernetes");
  EXPECT_EQ(ua_class("ELB-HealthChecker/2.0"), "Health/ALB");
  EXPECT_EQ(ua_class("Mozilla/5.0 (X11)"), "Browser");
  // Agents of every length are read lower-cased alike, long ones included.
  for (size_t pad : {240u, 250u, 255u, 256u, 300u, 1000u}) {
    const std::string padded = std::string(pad, 'x') + " GoogleBot/2.1";
    EXPECT_EQ(ua_class(padded), "Bot/Google") << pad;
    EXPECT_EQ(ua_token_base(padded), "$UA_BOT_GOOGLE") << pad;
    EXPECT_TRUE(ua_traits(padded).bot) << pad;
    // No separator stands between the padding and the needle here, so the match must be a
    // substring search and not a word search.
    EXPECT_TRUE(ua_traits(std::string(pad, 'y') + "Kube-Probe/1.28").health) << pad;
    EXPECT_TRUE(is_sensitive_probe(std::string(pad, '/') + "WP-LOGIN")) << pad;
  }
  EXPECT_EQ(ua_token_base("Go-http-client/1.1"), "$UA");
  EXPECT_EQ(ua_token_base("curl/8.0"), "$UA_CLI");
  EXPECT_EQ(ua_token_base("Wget/1.21"), "$UA_CLI");
  EXPECT_EQ(ua_token_base("-"), "$UA");
  EXPECT_EQ(ua_token_base("Mozilla/5.0 (compatible; bingbot/2.0)"), "$UA_BOT_BING");
}

TEST(WebLogClassifyTest, AgentProfileTakesTheFirstRuleOfEachReading) {
  // The class, the token tag and the health trait come from one search of
  // the rule needles: with several needles in one agent, each reading takes
  // its own first rule.
  struct Case {
    // Owned text, because one row builds its agent at run time; the views beside it only refer to
    // string literals.
    std::string ua;
    std::string_view ua_class;
    std::string_view token_base;
    bool health;
    bool bot;
  };
  // Rule order decides, not position in the text: "ELB-HealthChecker kube-probe" is Kubernetes
  // although the other needle comes first. A health needle also beats a bot needle, which is why
  // the Googlebot row with the health checker expects bot to be false. The Go client has a class
  // rule but no token rule, so adding Mozilla to it changes the token to $UA_BROWSER and leaves
  // the class at Bot/Script.
  const std::vector<Case> cases = {
      {"Go-http-client/1.1", "Bot/Script", "$UA", false, true},
      {"Go-http-client/1.1 Mozilla/5.0", "Bot/Script", "$UA_BROWSER", false, true},
      {"Mozilla/5.0 curl/8.0 Googlebot", "Bot/Google", "$UA_BOT_GOOGLE", false, true},
      {"ELB-HealthChecker kube-probe", "Health/Kubernetes", "$UA_KUBE", true, false},
      {"Googlebot ELB-HealthChecker/2.0", "Health/ALB", "$UA_ELB", true, false},
      {"curl/8 wget/1 python-requests/2", "Bot/Script", "$UA_REQ", false, true},
      {"Opera/9.80", "Other", "$UA", false, false},
      {"-", "Unknown", "$UA", false, false},
      {"", "Unknown", "$UA", false, false},
      {std::string(300, 'x') + " Mozilla/5.0 BingBot", "Bot/Bing", "$UA_BOT_BING", false, true},
  };
  for (const Case& c : cases) {
    // The combined profile and the single-purpose functions are held to the same expectation, so a
    // rule changed in one path but not in the other fails here.
    const UaProfile profile = ua_profile(c.ua);
    EXPECT_EQ(profile.ua_class, c.ua_class) << c.ua;
    EXPECT_EQ(profile.token_base, c.token_base) << c.ua;
    EXPECT_EQ(profile.traits.health, c.health) << c.ua;
    EXPECT_EQ(profile.traits.bot, c.bot) << c.ua;
    EXPECT_EQ(ua_class(c.ua), c.ua_class) << c.ua;
    EXPECT_EQ(ua_token_base(c.ua), c.token_base) << c.ua;
  }
}

TEST(WebLogClassifyTest, ProbeRoutesAndRequestKinds) {
  EXPECT_TRUE(is_sensitive_probe("/WP-LOGIN.PHP"));
  EXPECT_TRUE(is_sensitive_probe("/.git/HEAD"));
  EXPECT_TRUE(is_sensitive_probe("/administrator"));
  EXPECT_FALSE(is_sensitive_probe("/api/users/:id"));
  EXPECT_EQ(routine_kind("/ping", "-"), "health");
  // "/ping" counts as health only as the whole route, whereas the "/healthz/" routes with a number
  // behind them, used in the next test, still count as health.
  EXPECT_EQ(routine_kind("/ping/x", "-"), "routine");
  EXPECT_EQ(routine_kind("/healthz", "-"), "health");
  EXPECT_EQ(routine_kind("/anything", "kube-probe/1.28"), "health");
  EXPECT_EQ(routine_kind("/assets/app.CSS", "-"), "static");
  // Normalizing comes first because it drops "?v=3", which leaves the extension at the end of the
  // route.
  EXPECT_EQ(routine_kind(normalize_route("/app.js?v=3"), "-"), "static");
  EXPECT_EQ(routine_kind("/", "python-requests/2.31"), "bot");
  EXPECT_EQ(routine_kind("/", "Mozilla/5.0"), "routine");
}

// Agent and route readings asked for many distinct texts, in changing orders
// and with runs of one text, and for long texts: every answer is the one its
// own text gives.
TEST(WebLogClassifyTest, ReadingsStayExactAcrossManyDistinctTexts) {
  struct Agent {
    std::string ua;
    std::string_view ua_class;
    std::string_view token_base;
  };
  struct Route {
    std::string route;
    bool sensitive;
    std::string_view kind;  // for an agent without traits
  };
  std::vector<Agent> agents;
  std::vector<Route> routes;
  const std::string long_tail(600, 'x');
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    agents.push_back({"curl/7." + n, "Bot/Script", "$UA_CLI"});
    agents.push_back({"Mozilla/5.0 (X11) build " + n, "Browser", "$UA_BROWSER"});
    agents.push_back({"kube-probe/1." + n, "Health/Kubernetes", "$UA_KUBE"});
    routes.push_back({"/healthz/" + n, false, "health"});
    routes.push_back({"/assets/" + n + ".css", false, "static"});
    // Being sensitive and being routine are separate readings: a probe route is flagged by
    // is_sensitive_probe and still gets "routine" as its kind.
    routes.push_back({"/wp-admin/" + n, true, "routine"});
    routes.push_back({"/api/orders/" + n, false, "routine"});
  }
  agents.push_back({"Mozilla/5.0 " + long_tail, "Browser", "$UA_BROWSER"});
  agents.push_back({"wget/1.21 " + long_tail, "Bot/Script", "$UA_CLI"});
  routes.push_back({"/backup/" + long_tail, true, "routine"});
  routes.push_back({"/" + long_tail + ".js", false, "static"});
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    for (size_t i = 0; i < agents.size() * 3; ++i) {
      // Runs of one text, then jumps.
      const Agent& a = agents[(rng() % 4 == 0) ? i % agents.size() : rng() % agents.size()];
      const UaProfile profile = ua_profile(a.ua);
      ASSERT_EQ(profile.ua_class, a.ua_class) << a.ua;
      ASSERT_EQ(profile.token_base, a.token_base) << a.ua;
      const Route& r = routes[rng() % routes.size()];
      ASSERT_EQ(is_sensitive_probe(r.route), r.sensitive) << r.route;
      // Empty traits leave the decision to the route alone. The next check sets the health trait,
      // which must win even over a static asset.
      ASSERT_EQ(routine_kind(r.route, UaTraits{}), r.kind) << r.route;
      ASSERT_EQ(routine_kind(r.route, UaTraits{.health = true}), "health") << r.route;
    }
  }
}

TEST(WebLogClassifyTest, TrimToCutsAtCharacterBoundaries) {
  EXPECT_EQ(trim_to("abcd", 4), "abcd");
  // The limit counts the bytes kept from the text and not the dots, so a limit of 4 can return 7
  // bytes. Text that fits exactly gets no dots.
  EXPECT_EQ(trim_to("abcde", 4), "abcd...");
  // Byte 4 falls inside "é": the cut goes back to the boundary before it.
  EXPECT_EQ(trim_to("abc\xC3\xA9xyz", 4), "abc...");
}

TEST(WebLogClassifyTest, IpClasses) {
  EXPECT_EQ(ip_class("-"), "Unknown");
  EXPECT_EQ(ip_class(""), "Unknown");
  EXPECT_EQ(ip_class("172.15.0.1"), "External");
  EXPECT_EQ(ip_class("172.16.0.1"), "Internal");
  EXPECT_EQ(ip_class("172.31.255.255"), "Internal");
  EXPECT_EQ(ip_class("172.+20.0.1"), "Internal");
  EXPECT_EQ(ip_class("172.32.0.1"), "External");
  EXPECT_EQ(ip_class("172.x.0.1"), "External");
  EXPECT_EQ(ip_class("fd00::1"), "Internal");
  EXPECT_EQ(ip_class("FD00::1"), "External");
  EXPECT_EQ(ip_class("10"), "External");
  EXPECT_EQ(ip_class("10.1.2.3"), "Internal");
  EXPECT_EQ(ip_class("127.0.0.1"), "Internal");
  EXPECT_EQ(ip_class("127.0.0.2"), "External");
  EXPECT_EQ(ip_class("100.64.0.1"), "External");
  EXPECT_EQ(ip_class("203.0.113.9"), "Documentation/Scanner");
  EXPECT_EQ(ip_class("198.51.100.7"), "Documentation/Edge");
  EXPECT_EQ(ip_class("192.0.2.1"), "External");
}

TEST(WebLogCountMapTest, CountOrderIsCountThenKey) {
  CountMap map;
  // This gives c five and a and b two each. The tie goes to the smaller key, so with a limit of 2
  // a is kept and b is dropped.
  for (std::string_view key : {"b", "a", "c", "c", "b", "c", "a", "c", "c"}) inc(map, key);
  const auto ranked = ranked_counts(map, 2);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0], (std::pair<std::string_view, uint64_t>{"c", 5}));
  EXPECT_EQ(ranked[1], (std::pair<std::string_view, uint64_t>{"a", 2}));
  EXPECT_EQ(sorted_counts(map).size(), 3u);
  CountMap many;
  for (int i = 0; i < 12; ++i) inc(many, std::to_string(i));
  // Twelve distinct keys go in and ten come back: without a limit argument, sorted_counts stops at
  // ten.
  EXPECT_EQ(sorted_counts(many).size(), 10u);
}

// Counted against std::map through the switch from linear search to the
// index and through its growth: every key keeps its own count, absent keys
// stay absent, and equality ignores the order keys arrived in.
TEST(WebLogCountMapTest, CountsAsAnOrderedMapAtEverySize) {
  std::mt19937 rng(11);
  for (size_t distinct : {1u, 7u, 8u, 9u, 17u, 300u}) {
    CountMap counted;
    std::map<std::string, uint64_t> expected;
    // Random draws need not hit each possible key, so the size is compared with the reference map
    // and not with distinct.
    for (size_t i = 0; i < distinct * 5; ++i) {
      const std::string key = "key" + std::to_string(rng() % distinct);
      // The key string dies at the end of each pass, so the look-ups below work only if the map
      // keeps its own copy of the text.
      inc(counted, key);
      ++expected[key];
    }
    ASSERT_EQ(counted.size(), expected.size()) << distinct;
    for (const auto& [key, count] : expected) EXPECT_EQ(counted.at(key), count) << key;
    // Draws end at distinct - 1, so this key was never added although it looks like the ones that
    // were.
    EXPECT_FALSE(counted.contains("key" + std::to_string(distinct)));
    // Asking for an absent key must not insert it: an extra entry would stop the throw below and
    // break the equality check after it.
    EXPECT_EQ(count_of(counted, "absent"), 0u);
    EXPECT_THROW((void)counted.at("absent"), std::out_of_range);
    CountMap reversed;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) reversed[it->first] = it->second;
    EXPECT_EQ(counted, reversed) << distinct;
    // The keys still match and one count differs by one, so equality has to compare counts as well
    // as keys.
    ++reversed[expected.begin()->first];
    EXPECT_FALSE(counted == reversed) << distinct;
  }
  // Copies and moves keep every count, whether the entries are still in the
  // map itself or already on the heap, and a copy's keys outlive the source.
  for (size_t distinct : {3u, 8u, 9u, 40u}) {
    // The optional lets the source be destroyed while its copies live on; any key still pointing
    // into it would then dangle.
    std::optional<CountMap> source(std::in_place);
    // Counts start at 1, so a lost entry cannot pass for a default zero. For i = 27 the key is
    // twenty times "b" followed by "27".
    for (size_t i = 0; i < distinct; ++i) (*source)[std::string(20, static_cast<char>('a' + i % 26)) + std::to_string(i)] = i + 1;
    CountMap copy(*source);
    CountMap assigned;
    assigned = *source;
    CountMap moved(std::move(*source));
    source.reset();
    for (const CountMap* map : {&copy, &assigned, &moved}) {
      ASSERT_EQ(map->size(), distinct);
      for (size_t i = 0; i < distinct; ++i) {
        EXPECT_EQ(map->at(std::string(20, static_cast<char>('a' + i % 26)) + std::to_string(i)), i + 1);
      }
    }
    // Adding to one map must not show up in another, which rules out shared storage between the
    // copy and the moved map.
    inc(copy, "new");
    EXPECT_FALSE(moved.contains("new"));
    EXPECT_EQ(copy.size(), distinct + 1);
  }
  // A repeated key in the initializer list is ignored: the first value, 1, stays, and is neither
  // replaced by 3 nor summed to 4.
  const CountMap first_wins{{"a", 1}, {"b", 2}, {"a", 3}};
  EXPECT_EQ(first_wins.size(), 2u);
  EXPECT_EQ(first_wins.at("a"), 1u);
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin

namespace quellarix::plugins::web_log_plugin {
namespace {

// The plain reading of a compiler code, byte by byte from every "E", "T" and
// "C", for the probing search to agree with.
bool plain_compiler_code(std::string_view line) {
  // Word bytes are ASCII letters, digits and underscore, so the bytes of a character such as "é"
  // end a word just as a space does.
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != 'E' && line[at] != 'T' && line[at] != 'C') continue;
    if (at > 0 && word(line[at - 1])) continue;
    size_t digits = at + 1;
    // An "E" is followed directly by its digits, while "T" and "C" need an "S" first. In
    // "(CS1002)" the C is at 1, the digits start at 3, and byte 7 is the closing bracket, so the
    // code is accepted.
    if (line[at] != 'E') {
      if (digits >= line.size() || line[digits] != 'S') continue;
      ++digits;
    }
    // Checked before the digits are read, so the loop below never runs past the end of the line.
    if (digits + 4 > line.size()) continue;
    bool four = true;
    for (size_t i = digits; i < digits + 4; ++i) four = four && line[i] >= '0' && line[i] <= '9';
    // A fifth digit is a word byte too, which is how "E03081" is turned down.
    if (four && (digits + 4 == line.size() || !word(line[digits + 4]))) return true;
  }
  return false;
}

TEST(WebLogClassifyTest, CompilerCodesAsWordsOfTheirOwn) {
  EXPECT_TRUE(has_compiler_code("E0308"));
  EXPECT_TRUE(has_compiler_code("error[E0308]: mismatched"));
  EXPECT_TRUE(has_compiler_code("x TS2304 y"));
  EXPECT_TRUE(has_compiler_code("(CS1002)"));
  EXPECT_FALSE(has_compiler_code("XE0308"));
  EXPECT_FALSE(has_compiler_code("E03081"));
  EXPECT_FALSE(has_compiler_code("E030"));
  EXPECT_FALSE(has_compiler_code("AS1002"));
  EXPECT_FALSE(has_compiler_code("E0308_x"));
  EXPECT_FALSE(has_compiler_code(""));
}

// The search jumps between the letters that close a code's prefix: it must
// find what the plain reading finds at every offset and next to every kind
// of byte.
TEST(WebLogClassifyTest, CompilerCodeSearchAgreesWithThePlainReading) {
  // The two bytes of "é" are drawn singly, so lines also hold broken halves of the character.
  const std::string alphabet = "ETCSX0123456789 _.-[]\xC3\xA9";
  std::mt19937 rng(2304);
  for (int round = 0; round < 50000; ++round) {
    std::string line;
    const size_t n = rng() % 24;
    for (size_t i = 0; i < n; ++i) {
      // Single random bytes would seldom spell a whole code, so about one step in six adds one.
      // "E123" and "TS12345" are near misses by themselves, but the next byte can complete the
      // first: "E123" followed by "4" is a code.
      if (rng() % 6 == 0) {
        static const std::string_view kCodes[] = {"E0308", "TS2304", "CS1002", "E123", "TS12345"};
        line += kCodes[rng() % 5];
      } else {
        line.push_back(alphabet[rng() % alphabet.size()]);
      }
    }
    ASSERT_EQ(has_compiler_code(line), plain_compiler_code(line)) << line;
  }
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin

namespace quellarix::plugins::web_log_plugin {
namespace {

// Repeats, returns to earlier keys and enough new keys to make the map grow
// (its entries move to new buckets) must all count as inc does.
TEST(WebLogClassifyTest, RepeatCounterCountsAsInc) {
  std::vector<std::string> keys;
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const size_t repeat = rng() % 4;
    // The first 1500 rounds reuse eight keys, and the later ones draw from 400, so the growth
    // happens after the counter has already been working with the early entries.
    const std::string key = "k" + std::to_string(rng() % (i < 1500 ? 8 : 400));
    for (size_t r = 0; r <= repeat; ++r) keys.push_back(key);
  }
  CountMap counted, expected;
  RepeatCounter counter(counted);
  for (const std::string& key : keys) {
    counter.add(key);
    inc(expected, key);
  }
  // The counter is still in scope here, so each add must already have reached the map without
  // waiting for a destructor.
  EXPECT_EQ(counted, expected);
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin
