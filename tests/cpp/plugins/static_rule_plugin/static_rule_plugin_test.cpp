/*
 * Checks a plugin that condenses text by configured sections: an enter pattern opens a section,
 * its lines are filtered, counted and kept or discarded, and an exit pattern closes it. The result
 * is a "$SR|" line of sorted counters followed by the kept lines, or a filled template. The tests
 * go from compilation through detection to compression, then call the rendering functions
 * directly. Those that compress build a plugin from a literal configuration and reduce the result
 * to its text and whether the plugin was credited. Each such run has its own harness, so no state
 * passes from one run to the next.
 */
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "plugins/static_rule_plugin/methods.hpp"
#include "plugins/static_rule_plugin/plugin.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::static_rule_plugin {
namespace {

using test_support::PluginHarness;

// Adds one for each line the section looks at, or only for the lines that match when a pattern is
// given.
AggregateRule counting(std::string name, std::optional<std::string> pattern = std::nullopt) {
  return AggregateRule{std::move(name), std::move(pattern), false};
}

// Adds the number captured by the pattern's first group, where counting() would add one per line.
AggregateRule summing(std::string name, std::string pattern) {
  return AggregateRule{std::move(name), std::move(pattern), true};
}

// Leaving out the template selects the "$SR|" summary. A template that is set but empty is a
// different case, see EmptyRewriteGivesTheText.
SimpleRulePlugin plugin_with(std::vector<RuleSection> sections,
                             std::optional<std::string> templ = std::nullopt) {
  return SimpleRulePlugin(StaticRuleConfig{std::move(sections), std::move(templ)});
}

// The token text and whether the result was credited to the plugin.
struct Outcome {
  std::string text;
  bool named = false;
};

// Runs one text through a fresh harness. The checks are EXPECT_ and not ASSERT_ because
// GoogleTest's fatal assertions need a function that returns void. The code therefore runs on
// after a failed token count, which is why the return tests for an empty list before it reads
// token 0.
Outcome compress(const SimpleRulePlugin& plugin, std::string_view text) {
  PluginHarness harness;
  const auto result = harness.run(plugin, text);
  EXPECT_EQ(result.tokens.size(), 1u);
  EXPECT_FALSE(result.metadata.has_value());
  if (result.plugin_name) {
    EXPECT_EQ(*result.plugin_name, "static_rule");
  }
  // The text is copied into a string because the harness is local and ends with this call.
  return Outcome{result.tokens.empty() ? std::string() : std::string(result.tokens[0].str()),
                 result.plugin_name.has_value()};
}

// ---- The registry's instance -------------------------------------------------------

TEST(StaticRuleRegistered, NeverFires) {
  // Default construction gives a plugin with no sections, so neither detection nor compression has
  // a rule to apply.
  const SimpleRulePlugin plugin;
  EXPECT_EQ(plugin.name(), "static_rule");
  EXPECT_EQ(plugin.priority(), 95);
  EXPECT_TRUE(plugin.compiled().empty());
  EXPECT_FALSE(plugin.config().template_text.has_value());
  EXPECT_TRUE(plugin.next_plugins().empty());
  PluginHarness harness;
  for (std::string_view text : {"", "error: build failed\n", "[SECTION]\nline\n"}) {
    EXPECT_EQ(harness.detect(plugin, text), std::nullopt);
    const Outcome out = compress(plugin, text);
    EXPECT_EQ(out.text, text);
    EXPECT_FALSE(out.named);
  }
  // Text that looks like a finished rewrite comes back as it is: restoring does not interpret the
  // "$SR|" form.
  EXPECT_EQ(plugin.decompress("$SR|a=1\n[s] x", {}), "$SR|a=1\n[s] x");
}

// ---- Compilation -------------------------------------------------------------------

TEST(StaticRuleCompile, PatternsThatDoNotCompileAreDropped) {
  // The fields are name, enter, keep, discard, aggregates, exit and line filter, in that order.
  // Both pattern lists pair a malformed pattern with a good one, to show that one failure does not
  // cost its neighbours.
  RuleSection section{"s", "(", {"(", "ok"}, {"[", "bad"}, {counting("n", "("), counting("m")},
                      std::string(")"), std::string("*")};
  const auto compiled = SimpleRulePlugin::compile_sections({section});
  ASSERT_EQ(compiled.size(), 1u);
  EXPECT_EQ(compiled[0].name, "s");
  ASSERT_EQ(compiled[0].keep.size(), 1u);
  EXPECT_EQ(compiled[0].keep[0].pattern(), "ok");
  ASSERT_EQ(compiled[0].discard.size(), 1u);
  EXPECT_EQ(compiled[0].discard[0].pattern(), "bad");
  // Aggregates differ from keep and discard: the entry with the malformed pattern stays in the
  // list and only its pattern is gone.
  ASSERT_EQ(compiled[0].aggregates.size(), 2u);
  EXPECT_FALSE(compiled[0].aggregates[0].pattern.has_value());
  EXPECT_FALSE(compiled[0].enter.has_value());
  EXPECT_FALSE(compiled[0].exit.has_value());
  EXPECT_FALSE(compiled[0].line_filter.has_value());
}

// The section itself survives compilation, but without an enter pattern no line can open it, not
// even one holding the literal "(".
TEST(StaticRuleCompile, SectionWhoseEnterDoesNotCompileNeverOpens) {
  const auto plugin = plugin_with({RuleSection{"s", "(", {}, {}, {counting("n")}, {}, {}}});
  const Outcome out = compress(plugin, "(\nline\n");
  EXPECT_EQ(out.text, "(\nline\n");
  EXPECT_FALSE(out.named);
}

// ---- Detection ----------------------------------------------------------------------

TEST(StaticRuleDetect, FirstHitDecides) {
  PluginHarness harness;
  // Sections are tried in configuration order, and within a section enter (0.75) comes before keep
  // (0.45).
  const auto plugin = plugin_with({RuleSection{"a", "^BEGIN A", {"keep-a"}, {}, {}, {}, {}},
                                   RuleSection{"b", "BEGIN B", {"keep-b"}, {}, {}, {}, {}}});
  EXPECT_EQ(harness.detect(plugin, "x\nBEGIN B\n"), 0.75f);
  EXPECT_EQ(harness.detect(plugin, "keep-b only"), 0.45f);
  // The first section's keep hit comes before the second section's enter.
  EXPECT_EQ(harness.detect(plugin, "keep-a BEGIN B"), 0.45f);
  // Detection applies "^" to the text as a whole, while compression tests line by line, so there
  // "^START" also opens a section further down.
  EXPECT_EQ(harness.detect(plugin, "nothing here"), std::nullopt);
  // Searched anywhere in the whole text: "^" anchors at the text's start only.
  EXPECT_EQ(harness.detect(plugin, "x\nBEGIN A"), std::nullopt);
}

// ---- Compression ----------------------------------------------------------------------

TEST(StaticRuleCompress, EnterWithoutKeptLinesOrCountersGivesTheText) {
  // The keep list is not empty and matches no line, and there are no counters. Opening a section
  // is not enough to count as a rewrite, so the plugin is not credited.
  const auto plugin = plugin_with({RuleSection{"s", "START", {"never"}, {}, {}, {}, {}}});
  const Outcome out = compress(plugin, "START\nline one\nline two");
  EXPECT_EQ(out.text, "START\nline one\nline two");
  EXPECT_FALSE(out.named);
}

TEST(StaticRuleCompress, CountsAndKeepsLinesStrictlyBetweenEnterAndExit) {
  // An empty keep list keeps every line. The section opens twice, so a, b and c give 3; the enter
  // and exit lines and those outside are not counted, and the "\r" after c is dropped.
  const auto plugin = plugin_with({RuleSection{"job", "^START", {}, {}, {counting("lines")},
                                               std::string("^END"), {}}});
  const Outcome out = compress(plugin, "before\nSTART\na\nb\nEND\nbetween\nSTART\nc\r\nEND\nafter\n");
  EXPECT_EQ(out.text, "$SR|lines=3\n[job] a\n[job] b\n[job] c");
  EXPECT_TRUE(out.named);
}

TEST(StaticRuleCompress, EntriesSortedByTheirWholeText) {
  // Keeping only "^$" leaves no body, because no line inside the section is empty. This isolates
  // the counter line; an empty list would keep everything.
  const auto plugin = plugin_with({RuleSection{"s", "go", {"^$"}, {}, {counting("b", "x"), counting("a", "y"),
                                               counting("a-b", "z")}, {}, {}}});
  // "a-b=1" sorts before "a=3": "-" is below "=".
  EXPECT_EQ(compress(plugin, "go\ny\nyx\nyz\n").text, "$SR|a-b=1 a=3 b=1");
}

TEST(StaticRuleCompress, SummingReadsSignedNumbersOnly) {
  // The capture has to be a number as a whole: +7 and -2 add up to 5, while x adds nothing.
  const auto plugin = plugin_with({RuleSection{"s", "go", {"^$"}, {}, {summing("total", "n=([-+]?\\w+)")},
                                               {}, {}}});
  EXPECT_EQ(compress(plugin, "go\nn=+7\nn=-2\nn=x\n").text, "$SR|total=5");
  // A capture that is no number, first: no counter, nothing produced.
  const Outcome none = compress(plugin, "go\nn=x\nn=1x\n");
  EXPECT_EQ(none.text, "go\nn=x\nn=1x\n");
  EXPECT_FALSE(none.named);
}

TEST(StaticRuleCompress, SummingNeedsAParticipatingFirstGroup) {
  // "x" matches the first pattern without its optional group and adds nothing, then "5x" adds 5.
  // The second pattern matches digits but has no group, so its counter never appears.
  const auto plugin = plugin_with({RuleSection{"s", "go", {"^$"}, {},
                                               {summing("opt", "(\\d+)?x"), summing("nogroup", "\\d+"),
                                                summing("hit", "v(\\d+)")},
                                               {}, {}}});
  EXPECT_EQ(compress(plugin, "go\nx\n5x\nv2\n").text, "$SR|hit=2 opt=5");
}

TEST(StaticRuleCompress, TotalsSaturate) {
  // A sum that would pass either end of the 64-bit range stops there: the maximum plus 5 stays the
  // maximum, and the minimum minus 5 stays the minimum.
  const auto plugin = plugin_with({RuleSection{"s", "go", {"^$"}, {}, {summing("n", "(\\S+)")}, {}, {}}});
  const std::string max = std::to_string(std::numeric_limits<int64_t>::max());
  const std::string min = std::to_string(std::numeric_limits<int64_t>::min());
  EXPECT_EQ(compress(plugin, "go\n" + max + "\n5\n").text, "$SR|n=" + max);
  EXPECT_EQ(compress(plugin, "go\n" + min + "\n-5\n").text, "$SR|n=" + min);
  // Past 64 bits the capture does not read as a number at all.
  EXPECT_EQ(compress(plugin, "go\n99999999999999999999\n1\n").text, "$SR|n=1");
}

TEST(StaticRuleCompress, FilterDiscardAndKeep) {
  // The exit pattern also fits "[net]" itself, so the line that opens a section must not be tested
  // for closing it. Filtering comes before counting, and counting before discard and keep. Kept
  // lines hold their indentation, hence three blanks after the tag.
  const auto plugin = plugin_with({RuleSection{"net", "^\\[net\\]", {"timeout", "refused"}, {"retrying"},
                                               {counting("seen")}, std::string("^\\["), std::string("^  ")}});
  const std::string text =
      "[net]\n  connect timeout\n  connect timeout, retrying\nnot indented timeout\n  all fine\n"
      "  connection refused\n[disk]\n  timeout on disk\n";
  // Four indented lines are looked at and counted; the discard pattern wins
  // over keep; the unindented line is skipped; "[disk]" closes the section.
  EXPECT_EQ(compress(plugin, text).text, "$SR|seen=4\n[net]   connect timeout\n[net]   connection refused");
}

TEST(StaticRuleCompress, SectionsReadTheWholeTextEachAndCountersAddUp) {
  // The first section opens at "go" and counts b and c, which is 2. The second opens at "a", has
  // no exit and counts only b, which is 1. Equal counter names share one total, 3, and kept lines
  // are grouped by section, not by input position.
  const auto plugin = plugin_with({RuleSection{"first", "go", {"b"}, {}, {counting("n")}, {}, {}},
                                   RuleSection{"second", "a", {}, {}, {counting("n", "b")}, {}, {}}});
  EXPECT_EQ(compress(plugin, "a\ngo\nb\nc\n").text, "$SR|n=3\n[first] b\n[second] go\n[second] b\n[second] c");
}

TEST(StaticRuleCompress, KeptLinesWithoutCountersAreTheBody) {
  // Without counters there is no "$SR|" line. The blank line is kept as a bare tag, and the final
  // newline does not make a further line.
  const auto plugin = plugin_with({RuleSection{"s", "go", {}, {}, {}, {}, {}}});
  EXPECT_EQ(compress(plugin, "go\n\nx\n").text, "[s] \n[s] x");
}

TEST(StaticRuleCompress, TemplateFillsBodyAndNamedCounters) {
  // Both lines after "go" are counted, so hits is 2 although one is kept. An unknown name and an
  // unclosed brace stay as written, and a counter the template does not name is left out.
  const auto plugin = plugin_with({RuleSection{"s", "go", {"keep"}, {}, {counting("hits"), counting("hidden")},
                                               {}, {}}},
                                  std::string("{body}|{hits}|{body}|{missing}|{hits"));
  const Outcome out = compress(plugin, "go\nkeep 1\ndrop\n");
  EXPECT_EQ(out.text, "[s] keep 1|2|[s] keep 1|{missing}|{hits");
  EXPECT_TRUE(out.named);
}

TEST(StaticRuleCompress, TemplateInsertsKeptLinesAsWritten) {
  // If the shorter name won, "{n}x}" would become "1x}" and not "1".
  const auto plugin = plugin_with({RuleSection{"s", "go", {}, {}, {counting("n"), counting("n}x")}, {}, {}}},
                                  std::string("n={n} {n}x} body={body}"));
  // "{n}" inside a kept line is the line's own text, not a placeholder; at
  // one place the longest fitting name wins.
  EXPECT_EQ(compress(plugin, "go\nsaw {n} and {body}\n").text, "n=1 1 body=[s] saw {n} and {body}");
}

TEST(StaticRuleCompress, TemplateWithNothingProducedGivesTheText) {
  const auto plugin = plugin_with({RuleSection{"s", "go", {"never"}, {}, {}, {}, {}}}, std::string("{body}"));
  const Outcome out = compress(plugin, "go\nline\n");
  EXPECT_EQ(out.text, "go\nline\n");
  EXPECT_FALSE(out.named);
}

TEST(StaticRuleCompress, EmptyRewriteGivesTheText) {
  // The section does produce a counter, but the template renders to nothing. The text comes back
  // unchanged and the plugin is still credited, unlike when no rule produced anything.
  const auto plugin = plugin_with({RuleSection{"s", "go", {}, {}, {counting("n")}, {}, {}}}, std::string());
  const Outcome out = compress(plugin, "go\nline\n");
  EXPECT_EQ(out.text, "go\nline\n");
  EXPECT_TRUE(out.named);
}

TEST(StaticRuleCompress, ErrorTheSummaryDropsIsKept) {
  // The FATAL line is not kept by "^ok" and the summary has no error word, so the line is added at
  // the end, trimmed, and not at its input position.
  const auto plugin = plugin_with({RuleSection{"s", "go", {"^ok"}, {}, {counting("lines")}, {}, {}}});
  EXPECT_EQ(compress(plugin, "go\nok 1\n  FATAL: disk full  \nok 2\n").text,
            "$SR|lines=3\n[s] ok 1\n[s] ok 2\nFATAL: disk full");
  // A summary that still mentions an error word adds nothing.
  const auto counted = plugin_with({RuleSection{"s", "go", {"^ok"}, {}, {counting("errors", "error")}, {}, {}}});
  // The counter's own name, "errors", is enough to count as such a mention.
  EXPECT_EQ(compress(counted, "go\nok\nerror: x\n").text, "$SR|errors=1\n[s] ok");
}

TEST(StaticRuleMethods, SummaryAndTemplateOfAnOutcome) {
  methods::RuleOutcome outcome;
  // Given out of order, so the rendering has to do the sorting.
  outcome.counters = {{"b", 1}, {"a", 3}};
  EXPECT_EQ(methods::render_summary(outcome), "$SR|a=3 b=1");
  outcome.kept = {"[s] x", "[s] y"};
  EXPECT_EQ(methods::render_summary(outcome), "$SR|a=3 b=1\n[s] x\n[s] y");
  // A counter called "body" does not replace the kept lines: "{body}" still yields them. In
  // "{{neg}}" only the inner pair is a placeholder, so the outer braces remain around -4.
  outcome.counters = {{"neg", -4}, {"body", 9}};
  EXPECT_EQ(methods::fill_template("{neg} {body} {{neg}}", outcome), "-4 [s] x\n[s] y {-4}");
  EXPECT_EQ(methods::body_of(methods::RuleOutcome{}), "");
}

TEST(StaticRuleHostile, ManyLinesAndSections) {
  std::vector<RuleSection> sections;
  for (int i = 0; i < 20; ++i) {
    // No line holds a "b", so "(a+)+b" fails on each run of 200 letters. A backtracking matcher
    // would take exponential time there, so finishing at all is part of the test.
    sections.push_back(RuleSection{"s" + std::to_string(i), "^begin", {"(a+)+b"}, {"x{1,1000}y"},
                                   {summing("n", "(\\d+)")}, std::string("^end"), {}});
  }
  const auto plugin = plugin_with(std::move(sections));
  std::string text = "begin\n";
  for (int i = 0; i < 5000; ++i) text += std::string(200, 'a') + " 1\n";
  text += "end\n";
  // Each of the 20 sections reads all 5000 lines and adds 1 per line, giving 100000.
  EXPECT_EQ(compress(plugin, text).text, "$SR|n=100000");
}

}  // namespace
}  // namespace quellarix::plugins::static_rule_plugin
