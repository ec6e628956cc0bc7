#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rehydration_pipeline/types.hpp"

namespace quellarix::core::rehydration_pipeline {
namespace {

using compression::CompressionOutput;
using compression::MarkerKind;
using compression::Token;
using dictionary_engine::Dictionary;
using plugin::PluginList;

// A plugin that only restores: it turns "<name>" into "[restored by name]"
// and records the order in which plugins ran.
class RestoringPlugin : public plugin::Plugin {
 public:
  RestoringPlugin(std::string name, uint8_t priority, std::vector<std::string>* order)
      : name_(std::move(name)), priority_(priority), order_(order) {}
  std::string_view name() const override { return name_; }
  uint8_t priority() const override { return priority_; }
  plugin::Detection detect(const text_slicer::Slice&) const override { return {}; }
  plugin::CompressResult compress(const text_slicer::Slice&, const plugin::PluginContext&) const override {
    return {};
  }
  std::string decompress(std::string_view text, const Dictionary&) const override {
    order_->push_back(name_);
    std::string out(text);
    const std::string tag = "<" + name_ + ">";
    for (size_t pos; (pos = out.find(tag)) != std::string::npos;) {
      out.replace(pos, tag.size(), "[restored by " + name_ + "]");
    }
    return out;
  }

 private:
  std::string name_;
  uint8_t priority_;
  std::vector<std::string>* order_;
};

CompressionOutput output_of(std::vector<Token> tokens) {
  CompressionOutput out;
  out.tokens = std::move(tokens);
  return out;
}

TEST(RehydrationTest, PluginsRunByPriorityThenRegistryOrder) {
  std::vector<std::string> order;
  PluginList plugins;
  plugins.push_back(std::make_unique<RestoringPlugin>("late", 200, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("tie_a", 80, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("first", 0, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("tie_b", 80, &order));
  RehydrationPipeline pipeline(std::move(plugins), Dictionary{}, true);
  auto text = pipeline.rehydrate(output_of({Token::text_owned("<first> <late>")}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "[restored by first] [restored by late]");
  EXPECT_EQ(order, (std::vector<std::string>{"first", "tie_a", "tie_b", "late"}));
}

TEST(RehydrationTest, TokensNotesAndReferences) {
  Dictionary dict;
  dict.macros["$M1"] = "repeated line\n";
  dict.paths["$P1"] = "$D1/src";
  dict.directories["$D1"] = "/home/user/project";
  RehydrationPipeline pipeline({}, dict, true);
  auto text = pipeline.rehydrate(output_of({
      Token::text_owned("$PL start $PLUS\n[T+5ms] $PL x\n$PLATFORM\n"), Token::dict_ref("$M1"),
      Token::marker(MarkerKind::LogLine, "marker value "), Token::text_owned("$P1/a.c $M9"),
  }));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(),
            "[Pipeline] start $PLUS\n[T+5ms] [Pipeline] x\n$PLATFORM\nrepeated line\n"
            "marker value /home/user/project/src/a.c $M9");
}

// A plugin whose restoration always breaks down.
class BrokenRestorer : public RestoringPlugin {
 public:
  using RestoringPlugin::RestoringPlugin;
  std::string decompress(std::string_view, const Dictionary&) const override {
    throw std::runtime_error("broken");
  }
};

TEST(RehydrationTest, BrokenPluginRestorationIsContained) {
  std::vector<std::string> order;
  PluginList plugins;
  plugins.push_back(std::make_unique<BrokenRestorer>("broken", 5, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("fine", 10, &order));
  RehydrationPipeline pipeline(std::move(plugins), Dictionary{}, true);
  auto text = pipeline.rehydrate(output_of({Token::text_owned("a <fine> b")}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "a [restored by fine] b");
  EXPECT_EQ(pipeline.decompress_failures().at("broken"), 1u);
}

TEST(RehydrationTest, SelfNamingMacrosCannotExhaustMemory) {
  Dictionary dict;
  // Each pass multiplies the text by 64: ten passes would need 64^10 bytes.
  std::string bomb;
  for (int i = 0; i < 64; ++i) bomb += "$M1 ";
  dict.macros["$M1"] = bomb;
  RehydrationPipeline pipeline({}, dict, true);
  auto text = pipeline.rehydrate(output_of({Token::dict_ref("$M1")}));
  ASSERT_TRUE(text);
  EXPECT_LE(text.value().size(), size_t{3} * (16u << 20));
  EXPECT_NE(text.value().find("$M1"), std::string::npos);  // the rest stays as written
}

TEST(RehydrationTest, EmptyDocumentAndLineEndsKept) {
  RehydrationPipeline pipeline({}, Dictionary{}, true);
  EXPECT_EQ(pipeline.rehydrate(output_of({})).value(), "");
  EXPECT_EQ(pipeline.rehydrate(output_of({Token::text_owned("a\r\nb\r\n")})).value(), "a\r\nb\r\n");
}

TEST(FuzzyDuplicateTest, Grammar) {
  struct Case { std::string line, expected; };
  const std::vector<Case> cases = {
      {"A // [FUZZY_DUP] base=one two three, patch=1:two->2", "one 2 three\n"},
      {"A // [FUZZY_DUP] base=one two three, patch=1:two->2,1:two->X", "one X three\n"},
      {"A // [FUZZY_DUP] base=one two three, patch=7:a->b", "one two three\n"},
      {"A // [FUZZY_DUP] base=one two three, patch=x:a->b", "one two three\n"},
      {"A // [FUZZY_DUP] base=one two three, patch=1:a", "one two three\n"},
      {"A // [FUZZY_DUP] base=one two three, patch=1:a->b->c", "one two three\n"},
      {"A // [FUZZY_DUP] base=one two three", "one two three\n"},
      {"A // [FUZZY_DUP] patch=1:a->b", "A // [FUZZY_DUP] patch=1:a->b\n"},
      {"A // [FUZZY_DUP] base=  lead\u3000gap tail  , patch=+1:gap->G G",
       "  lead\u3000G G tail  \n"},
      {"A // [FUZZY_DUP] base=$M1, patch=0:x->y", "y b\n"},
  };
  Dictionary dict;
  dict.macros["$M1"] = "a b";
  for (const auto& c : cases) {
    EXPECT_EQ(methods::rebuild_fuzzy_duplicates(c.line, dict, false), c.expected) << c.line;
  }
  EXPECT_EQ(methods::rebuild_fuzzy_duplicates("x\r\ny // [FUZZY_DUP] base=z\r\n", dict, false),
            "x\nz\n");
}

TEST(AiModeTest, FilterKeepsErrorsNeighboursAndSummaries) {
  const std::string text = "n1\nn2\nbefore\nBuild ERROR here\nafter\nn3\nn4\n";
  EXPECT_EQ(methods::ai_filter_lines(text),
            "... [Quellarix AI Mode: Skipped 2 normal build lines] ...\n"
            "before\nBuild ERROR here\nafter\n"
            "... [Quellarix AI Mode: Skipped 2 normal build lines] ...\n");
  EXPECT_EQ(methods::ai_filter_lines("a\nb\nc"),
            "... [Quellarix AI Mode: Skipped 3 normal build lines] ...\n");
  EXPECT_EQ(methods::ai_filter_lines("x\n$D1: /opt\n==========\nexit code 1\n"),
            "... [Quellarix AI Mode: Skipped 1 normal build lines] ...\n"
            "$D1: /opt\n==========\nexit code 1\n");
  EXPECT_EQ(methods::ai_filter_lines(""), "");
}

TEST(AiModeTest, BaseTimestampNoteAndDirectoryTolerance) {
  CompressionOutput out = output_of({Token::text_owned("error at $D3\n")});
  out.metadata.base_timestamp = "2024-01-01T00:00:00+00:00";
  RehydrationPipeline strict({}, Dictionary{}, false);
  auto text = strict.rehydrate_with(out, true);
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(),
            "Note: [T+Xms] are relative to Base Timestamp 2024-01-01T00:00:00+00:00\n\nerror at $D3\n");
}

TEST(StrictModeTest, UnresolvedReferencesFail) {
  RehydrationPipeline strict({}, Dictionary{}, false);
  auto ref = strict.rehydrate(output_of({Token::dict_ref("$M5")}));
  ASSERT_FALSE(ref);
  EXPECT_EQ(ref.error().text(), "E_REHYDRATION_DICT_RESOLUTION_FAILED:$M5");
  auto text = strict.rehydrate(output_of({Token::text_owned("see $M5")}));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text(), "E_REHYDRATION_UNKNOWN_TOKEN:$M5");
  // A reference in a skipped line does not fail the AI-mode check.
  auto skipped = strict.rehydrate_with(output_of({Token::text_owned("plain $M5\nfine\n")}), true);
  EXPECT_TRUE(skipped);
}

TEST(FindUnresolvedTokenTest, Table) {
  struct Case { std::string text; bool ai; std::optional<std::string> expected; };
  const std::vector<Case> cases = {
      {"$M", false, std::nullopt},      {"$MX", false, std::nullopt},
      {"$PK", false, std::nullopt},     {"$5", false, std::nullopt},
      {"$M5a", false, std::nullopt},    {"$PKX1", false, std::nullopt},
      {"x $PK12 y", false, "$PK12"},    {"$D3", true, std::nullopt},
      {"$D3 $P3", true, "$P3"},         {"$D3", false, "$D3"},
      {"$ $$C7", false, "$C7"},         {"end$", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(methods::find_unresolved_dict_token(c.text, c.ai), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace quellarix::core::rehydration_pipeline
