#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/rehydration_pipeline/pipeline.hpp"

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
  // The initializers depend on the order in which the members are declared: name_ takes over the
  // argument, tag_ is built from name_, and literals_ views the characters of tag_. Reordering the
  // members would make one of them read another before it exists.
  RestoringPlugin(std::string name, uint8_t priority, std::vector<std::string>* order)
      : name_(std::move(name)), priority_(priority), order_(order), tag_("<" + name_ + ">"),
        literals_{tag_} {}
  std::string_view name() const override { return name_; }
  // The span covers literals_, whose view points into tag_ of this same object. It holds only
  // while the plugin stays where it is, which is why the tests keep plugins behind unique_ptr.
  std::span<const std::string_view> decoder_literals() const override { return literals_; }
  uint8_t priority() const override { return priority_; }
  // Detection and compression return empty results, because these tests exercise only the decoding
  // side.
  plugin::Detection detect(const text_slicer::Slice&) const override { return {}; }
  plugin::CompressResult compress(const text_slicer::Slice&, const plugin::PluginContext&) const override {
    return {};
  }
  plugin::Decoded decode(std::string_view text, const Dictionary&) const override {
    // Recorded through a pointer, as the pipeline owns the plugin by then. The vector is declared
    // before the pipeline in each test, so it outlives the plugins that write to it.
    order_->push_back(name_);
    std::string out(text);
    const std::string tag = "<" + name_ + ">";
    // Each search starts again from the beginning. The loop ends because, for the names used here,
    // the replacement does not contain the tag, so every round leaves one tag fewer.
    for (size_t pos; (pos = out.find(tag)) != std::string::npos;) {
      out.replace(pos, tag.size(), "[restored by " + name_ + "]");
    }
    return out;
  }

 private:
  std::string name_;
  uint8_t priority_;
  std::vector<std::string>* order_;
  std::string tag_;
  std::string_view literals_[1];
};

// Fills in the tokens alone. The dictionary inside the output stays empty, so references in these
// tests resolve through the dictionary given to the pipeline's constructor.
CompressionOutput output_of(std::vector<Token> tokens) {
  CompressionOutput out;
  out.tokens = std::move(tokens);
  return out;
}

// Lower priority numbers run first, here 0, 80, 80, 200. The two plugins at 80 keep the order in
// which they were added, although the text names tie_b before tie_a, so position in the text has
// no say.
TEST(RehydrationTest, PluginsRunByPriorityThenRegistryOrder) {
  std::vector<std::string> order;
  PluginList plugins;
  plugins.push_back(std::make_unique<RestoringPlugin>("late", 200, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("tie_a", 80, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("first", 0, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("tie_b", 80, &order));
  RehydrationPipeline pipeline(std::move(plugins), Dictionary{}, true);
  auto text = pipeline.rehydrate(output_of({Token::text_owned("<late> <tie_b> <first> <tie_a>")}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(),
            "[restored by late] [restored by tie_b] [restored by first] [restored by tie_a]");
  EXPECT_EQ(order, (std::vector<std::string>{"first", "tie_a", "tie_b", "late"}));
  // A decoder whose literals the text does not hold is not asked.
  order.clear();
  EXPECT_EQ(pipeline.rehydrate(output_of({Token::text_owned("<first> only")})).value(),
            "[restored by first] only");
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
}

// "$P1" needs two steps: it becomes "$D1/src" and then "/home/user/project/src". "$PL" is replaced
// at the start of a line and after a "[T+5ms]" stamp, while "$PLUS" and "$PLATFORM" merely begin
// with it and stay. "$M9" has no entry and is left as written, because the pipeline is built with
// true as its last argument; the strict tests below pass false.
TEST(RehydrationTest, TokensNotesAndReferences) {
  Dictionary dict;
  dict.macros["$M1"] = "repeated line\n";
  dict.paths["$P1"] = "$D1/src";
  dict.directories["$D1"] = "/home/user/project";
  RehydrationPipeline pipeline(core::plugin::PluginList{}, dict, true);
  auto text = pipeline.rehydrate(output_of({
      Token::text_owned("$PL start $PLUS\n[T+5ms] $PL x\n$PLATFORM\n"), Token::dict_ref("$M1"),
      Token::marker(MarkerKind::LogLine, "marker value "), Token::text_owned("[$P1/a.c] $P1x $P1.x $M9"),
  }));
  ASSERT_TRUE(text);
  // A reference ends at the first character that is no letter, digit or "_".
  EXPECT_EQ(text.value(),
            "[Pipeline] start $PLUS\n[T+5ms] [Pipeline] x\n$PLATFORM\nrepeated line\n"
            "marker value [/home/user/project/src/a.c] $P1x /home/user/project/src.x $M9");
}

// A plugin whose restoration always breaks down.
class BrokenRestorer : public RestoringPlugin {
 public:
  using RestoringPlugin::RestoringPlugin;
  // Throws before touching the text, so whatever the pipeline returns for this plugin's tag must
  // be the text from before the call.
  plugin::Decoded decode(std::string_view, const Dictionary&) const override {
    throw std::runtime_error("broken");
  }
};

TEST(RehydrationTest, BrokenPluginRestorationIsContained) {
  std::vector<std::string> order;
  PluginList plugins;
  // At priority 5 the failing plugin runs ahead of "fine" at 10, which shows that an exception
  // neither stops later decoders nor loses the text they work on. The failure is counted under the
  // plugin's name.
  plugins.push_back(std::make_unique<BrokenRestorer>("broken", 5, &order));
  plugins.push_back(std::make_unique<RestoringPlugin>("fine", 10, &order));
  RehydrationPipeline pipeline(std::move(plugins), Dictionary{}, true);
  auto text = pipeline.rehydrate(output_of({Token::text_owned("a <fine> b <broken>")}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "a [restored by fine] b <broken>");
  EXPECT_EQ(pipeline.decompress_failures().at("broken"), 1u);
}

// A decoder of lines: records each text it is handed, turns "<name>" into
// "[name]" and breaks down on a line holding "<name>!".
class LineRestorer : public RestoringPlugin {
 public:
  // The base keeps its name and vector private, so this class holds its own copies. The base and
  // tag_ read the argument before name_ moves from it, which relies on name_ being declared last.
  LineRestorer(std::string name, uint8_t priority, std::vector<std::string>* handed)
      : RestoringPlugin(name, priority, handed), tag_("<" + name + ">"), handed_(handed), name_(std::move(name)) {}
  // With this reach the pipeline calls decode once for each line that holds a literal, line end
  // included. The parent class does not override it and is handed the whole text in one call.
  plugin::DecoderReach decoder_reach() const override { return plugin::DecoderReach::Lines; }
  plugin::Decoded decode(std::string_view text, const Dictionary&) const override {
    // Recorded before the check that throws, so the line that breaks the decoder also appears in
    // the list.
    handed_->push_back(name_ + ":" + std::string(text));
    if (text.find(tag_ + "!") != std::string_view::npos) throw std::runtime_error("broken row");
    std::string out(text);
    for (size_t pos; (pos = out.find(tag_)) != std::string::npos;) out.replace(pos, tag_.size(), "[" + name_ + "]");
    return out;
  }

 private:
  std::string tag_;
  std::vector<std::string>* handed_;
  std::string name_;
};

// The literals of whole-text decoders and of decoders of lines are looked
// for together, by their first byte: a whole-text literal is found wherever
// it stands (first, last, right after a line decoder's literal, after a
// look-alike that shares its first bytes), and a decoder whose literal is
// missing is never asked.
TEST(RehydrationTest, WholeTextDecodersFoundBesideLineDecoders) {
  // The asked lists mix two forms: the line decoder writes "l:" and the line it got, the
  // whole-text decoder writes its bare name "ab". In "<<ab>\n<l>\n" the first "<" is a false start
  // that must not hide the literal one byte later, and the line decoder gets "<l>\n" without the
  // line before it.
  struct Case {
    std::string text;
    std::string restored;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"<ab>", "[restored by ab]", {"ab"}},
      {"x <ab>", "x [restored by ab]", {"ab"}},
      {"<ab> x\n", "[restored by ab] x\n", {"ab"}},
      {"<a <ax> <ab", "<a <ax> <ab", {}},
      {"<l><ab>\n", "[l][restored by ab]\n", {"l:<l><ab>\n", "ab"}},
      {"<<ab>\n<l>\n", "<[restored by ab]\n[l]\n", {"l:<l>\n", "ab"}},
      {"no literal\n", "no literal\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    PluginList plugins;
    plugins.push_back(std::make_unique<LineRestorer>("l", 10, &asked));
    plugins.push_back(std::make_unique<RestoringPlugin>("ab", 20, &asked));
    RehydrationPipeline pipeline(std::move(plugins), Dictionary{}, true);
    auto text = pipeline.rehydrate(output_of({Token::text_owned(c.text)}));
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(text.value(), c.restored) << c.text;
    EXPECT_EQ(asked, c.asked) << c.text;
  }
}

// "two" is registered first but has priority 20 against 10, so "one" still goes first. In the
// two-decoder case "two" is therefore handed "[one] <two>\n". In the failing case "one" has
// already restored its first line when the second throws, and that finished line is given up as
// well.
TEST(RehydrationTest, LineDecodersAreHandedTheirLinesAlone) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
    std::vector<std::string> handed;
  };
  const std::vector<Case> cases = {
      {"between untouched lines", "a\n<one> x\nb\n", "a\n[one] x\nb\n", {"one:<one> x\n"}},
      {"no final line feed", "a\n<one>", "a\n[one]", {"one:<one>"}},
      {"CR LF ends", "a\r\n<one>\r\n<two>\r\nb", "a\r\n[one]\r\n[two]\r\nb",
       {"one:<one>\r\n", "two:<two>\r\n"}},
      // A line written by one decoder is handed to the next that keys on it.
      {"two decoders on a line", "<one> <two>\n", "[one] [two]\n", {"one:<one> <two>\n", "two:[one] <two>\n"}},
      {"no literal", "plain\n", "plain\n", {}},
      // Breaking down on one line leaves all of that decoder's lines as they
      // were; the others still decode.
      {"breaks down", "<one>\n<one>!\n<two>\n", "<one>\n<one>!\n[two]\n",
       {"one:<one>\n", "one:<one>!\n", "two:<two>\n"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> handed;
    PluginList plugins;
    plugins.push_back(std::make_unique<LineRestorer>("two", 20, &handed));
    plugins.push_back(std::make_unique<LineRestorer>("one", 10, &handed));
    RehydrationPipeline pipeline(std::move(plugins), Dictionary{}, true);
    auto text = pipeline.rehydrate(output_of({Token::text_owned(c.text)}));
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(text.value(), c.expected) << c.name;
    EXPECT_EQ(handed, c.handed) << c.name;
    // The failure table must name "one" in the breakdown case and in no other, so a decoder that
    // had nothing to do is not counted as failed.
    EXPECT_EQ(pipeline.decompress_failures().contains("one"), std::string(c.name) == "breaks down") << c.name;
  }
}

// A decoder that reads the whole text between two that read lines sees the
// lines the first rewrote, and the last sees what it wrote.
TEST(RehydrationTest, WholeTextDecodersBetweenLineDecoders) {
  // All three plugins share one vector, so it shows the order across both kinds. "mid" rewrites
  // both of its tags in a single call and leaves one entry. "two" then gets the last line with the
  // tag already restored and without a line feed, as the text has none there.
  std::vector<std::string> handed;
  PluginList plugins;
  plugins.push_back(std::make_unique<LineRestorer>("one", 10, &handed));
  plugins.push_back(std::make_unique<RestoringPlugin>("mid", 15, &handed));
  plugins.push_back(std::make_unique<LineRestorer>("two", 20, &handed));
  Dictionary dict;
  RehydrationPipeline pipeline(std::move(plugins), dict, true);
  auto text = pipeline.rehydrate(output_of({Token::text_owned("<one> <mid>\nx\n<mid><two>")}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "[one] [restored by mid]\nx\n[restored by mid][two]");
  EXPECT_EQ(handed, (std::vector<std::string>{"one:<one> <mid>\n", "mid", "two:[restored by mid]<two>"}));
}

// One budget pays for the whole call: every pass, token and field. A
// document that would restore past it is refused, never cut silently.
TEST(RehydrationTest, HostileDocumentsEndAtTheBudget) {
  // The number in the error text is the budget in bytes, 16 MiB.
  const std::string limit = "E_REHYDRATION_EXPANSION_LIMIT:16777216";
  struct Case {
    const char* name;
    dictionary_engine::StringMap macros;
    std::vector<Token> tokens;
  };
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "$M1 ";
  // Ten doublings turn one "$M1" of the second case into 1024 references and 5 * 1024 - 2 = 5118
  // bytes; 4000 such tokens ask for about 20 million bytes. In the third case each step triples
  // the references, so 400 tokens head for 400 * 3^10, about 23.6 million of them. The last case
  // grows from references inside a text token, eightfold each time.
  std::vector<Case> cases = {
      // Each pass multiplies the text by 64: ten passes would need 64^10 bytes.
      {"self_naming_64", {{"$M1", sixty_four}}, {Token::dict_ref("$M1")}},
      // Each token stays far below the budget; together they do not.
      {"many_tokens", {{"$M1", "$M1 $M1 "}}, std::vector<Token>(4000, Token::dict_ref("$M1"))},
      {"naming_each_other", {{"$M1", "$M2 $M2 $M2"}, {"$M2", "$M1 $M1 $M1"}},
       std::vector<Token>(400, Token::dict_ref("$M1"))},
      {"in_text", {{"$M1", "$M1 $M1 $M1 $M1 $M1 $M1 $M1 $M1"}},
       {Token::text_owned(std::string(20000, ' ') + "$M1 $M1")}},
  };
  for (Case& c : cases) {
    Dictionary dict;
    dict.macros = c.macros;
    RehydrationPipeline pipeline(core::plugin::PluginList{}, dict, true);
    auto text = pipeline.rehydrate(output_of(c.tokens));
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().text(), limit) << c.name;
  }
}

// Repeated reference tokens cost the budget each time, to the byte: the
// most that fit restore whole, one more is refused.
TEST(RehydrationTest, RepeatedReferencesPayTheBudgetEachTime) {
  Dictionary dict;
  dict.macros["$M1"] = std::string(size_t{1} << 18, 'v');
  // What a replacement costs is its growth: the value's 262144 bytes less the three of "$M1",
  // which gives 262141.
  const size_t growth = dict.macros["$M1"].size() - 3;
  const auto tokens = [](size_t n) {
    std::vector<Token> t(n, Token::dict_ref("$M1"));
    // The bar goes in after n / 2 references, so a result that lost or moved a repeated value on
    // either side would show it in the wrong place.
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(n / 2), Token::text_owned("|"));
    return t;
  };
  size_t fit = 1;
  // The limit is asked for again at each count because it is worked out from the document's size,
  // which grows with the tokens. Were it 16777216, the loop would stop at 64: 64 * 262141 =
  // 16777024 fits, 65 * 262141 = 17039165 does not.
  while ((fit + 1) * growth <=
         dictionary_engine::expansion_limit_for(methods::document_size(tokens(fit + 1), dict))) {
    ++fit;
  }
  RehydrationPipeline pipeline(core::plugin::PluginList{}, dict, true);
  auto whole = pipeline.rehydrate(output_of(tokens(fit)));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole.value().size(), fit * dict.macros["$M1"].size() + 1);
  // The division comes first and rounds down, matching the n / 2 used to place the bar;
  // multiplying first would point elsewhere for an odd count.
  EXPECT_EQ(whole.value()[fit / 2 * dict.macros["$M1"].size()], '|');
  auto refused = pipeline.rehydrate(output_of(tokens(fit + 1)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, RehydrationError::Kind::ExpansionLimit);
}

// The value names itself twice, so references double with each pass. Ten doublings make about 5
// KB, far below the budget, so it is the pass limit that ends the work. The call then succeeds
// with references left over, where the tests above end in an error.
TEST(RehydrationTest, CyclesWithinTheBudgetStopAfterTenPasses) {
  Dictionary dict;
  dict.macros["$M1"] = "$M1 $M1 ";
  RehydrationPipeline pipeline(core::plugin::PluginList{}, dict, true);
  auto text = pipeline.rehydrate(output_of({Token::dict_ref("$M1")}));
  ASSERT_TRUE(text);
  EXPECT_NE(text.value().find("$M1"), std::string::npos);  // the rest stays as written
  EXPECT_LE(text.value().size(), size_t{16} << 20);
}

// A plugin whose rows repeat a character as often as the row says.
class RepeatingPlugin : public RestoringPlugin {
 public:
  using RestoringPlugin::RestoringPlugin;
  // The tag is fixed here while the literals come from the constructor's name, so the plugin has
  // to be registered as "repeat" to be asked at all. Whatever follows the number is dropped from
  // the result.
  plugin::Decoded decode(std::string_view text, const Dictionary& dict) const override {
    const size_t at = text.find("<repeat>");
    if (at == std::string_view::npos) return plugin::Decoded::unchanged();
    const size_t count = std::stoul(std::string(text.substr(at + 8)));
    // The budget is asked before the string is built, otherwise a row naming 99999999999 would try
    // to allocate that many bytes first. On refusal the plugin just returns the text unchanged; it
    // is the overdrawn budget that makes the whole call fail.
    if (!dict.take_expansion(count)) return plugin::Decoded::unchanged();
    return std::string(text.substr(0, at)) + std::string(count, 'x');
  }
};

TEST(RehydrationTest, PluginRowsDrawOnTheSameBudget) {
  std::vector<std::string> order;
  PluginList plugins;
  plugins.push_back(std::make_unique<RepeatingPlugin>("repeat", 5, &order));
  RehydrationPipeline pipeline(std::move(plugins), Dictionary{}, true);
  EXPECT_EQ(pipeline.rehydrate(output_of({Token::text_owned("<repeat>3")})).value(), "xxx");
  auto huge = pipeline.rehydrate(output_of({Token::text_owned("<repeat>99999999999")}));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, RehydrationError::Kind::ExpansionLimit);
  // A fresh call starts with a fresh budget.
  EXPECT_EQ(pipeline.rehydrate(output_of({Token::text_owned("<repeat>2")})).value(), "xx");
}

// Shields come back after every decoder, the core's own included, and what
// they bring back is not looked at again.
TEST(RehydrationTest, ShieldsArePutBackLast) {
  std::vector<std::string> order;
  PluginList plugins;
  plugins.push_back(std::make_unique<RestoringPlugin>("row", 5, &order));
  Dictionary dict;
  dict.macros["$M1"] = "macro";
  // Each alias stands for text that some restoring step would act on if it came back too early:
  // "$Q1>" would become a plugin's tag, "$Q2" the pipeline prefix, "$Q3/" the "//" of a fuzzy
  // duplicate, "$Q4" a macro. The input holds real ones beside them, except for the duplicate, so
  // both outcomes are seen. "$Q1x" runs on into a letter and "$Q9" has no alias, so both stay.
  dict.aliases = {{"$Q1", "<row"}, {"$Q2", "$PL"}, {"$Q3", "/"}, {"$Q4", "$M1"}};
  RehydrationPipeline pipeline(std::move(plugins), dict, true);
  auto text = pipeline.rehydrate(output_of({Token::text_owned(
      "$Q1> <row>\n$Q2 note\n$PL note\nx $Q3/ [FUZZY_DUP] base=a\r\n$Q4 $M1 $Q1x $Q9\n")}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(),
            "<row> [restored by row]\n$PL note\n[Pipeline] note\nx // [FUZZY_DUP] base=a\r\n"
            "$M1 macro $Q1x $Q9\n");
  // One entry: the plugin ran for the real "<row>" and was not asked again once the alias had
  // produced a second one.
  EXPECT_TRUE(order.size() == 1);
}

TEST(RehydrationTest, EmptyDocumentAndLineEndsKept) {
  RehydrationPipeline pipeline(core::plugin::PluginList{}, Dictionary{}, true);
  EXPECT_EQ(pipeline.rehydrate(output_of({})).value(), "");
  EXPECT_EQ(pipeline.rehydrate(output_of({Token::text_owned("a\r\nb\r\n")})).value(), "a\r\nb\r\n");
}

TEST(FuzzyDuplicateTest, Grammar) {
  struct Case { std::string line, expected; };
  // The text before the marker is dropped and the base takes its place. Patch positions count
  // words from 0, and the white space around words is kept. The old word is not compared: "0:x->y"
  // replaces "a" in "a b". For the same position the later patch wins. Patches with a bad number,
  // a position past the end, or no or two arrows are skipped while the base is still written;
  // without a base the line stays.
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
      // Non-ASCII white space between words, a tail of white space, patches
      // given out of order and one past the last word.
      {"A // [FUZZY_DUP] base=a\u0085b c\t, patch=2:c->C,0:a->A,3:x->y", "A\u0085b C\t\n"},
      {"A // [FUZZY_DUP] base=\u2003a  b, patch=1:b->", "\u2003a  \n"},
  };
  Dictionary dict;
  dict.macros["$M1"] = "a b";
  for (const auto& c : cases) {
    EXPECT_EQ(methods::rebuild_fuzzy_duplicates(c.line, dict, false), c.expected) << c.line;
  }
  // Rebuilding writes each line with a plain "\n", including the line without a marker, and the
  // cases above gain a line feed they did not have.
  EXPECT_EQ(methods::rebuild_fuzzy_duplicates("x\r\ny // [FUZZY_DUP] base=z\r\n", dict, false),
            "x\nz\n");
}

// One line on either side of an error is kept, and each run of other lines shrinks to a single
// note with its count: n1 and n2 become "Skipped 2".
TEST(AiModeTest, FilterKeepsErrorsNeighboursAndSummaries) {
  const std::string text = "n1\nn2\nbefore\nBuild ERROR here\nafter\nn3\nn4\n";
  EXPECT_EQ(methods::ai_filter_lines(text),
            "... [Quellarix AI Mode: Skipped 2 normal build lines] ...\n"
            "before\nBuild ERROR here\nafter\n"
            "... [Quellarix AI Mode: Skipped 2 normal build lines] ...\n");
  EXPECT_EQ(methods::ai_filter_lines("a\nb\nc"),
            "... [Quellarix AI Mode: Skipped 3 normal build lines] ...\n");
  // "x" is skipped although it stands next to the "$D1" line, so a kept legend line does not keep
  // its neighbours as an error line does.
  EXPECT_EQ(methods::ai_filter_lines("x\n$D1: /opt\n==========\nexit code 1\n"),
            "... [Quellarix AI Mode: Skipped 1 normal build lines] ...\n"
            "$D1: /opt\n==========\nexit code 1\n");
  EXPECT_EQ(methods::ai_filter_lines(""), "");
}

TEST(AiModeTest, BaseTimestampNoteAndDirectoryTolerance) {
  // The word "error" matters: it makes the filter keep the line, so "$D3" is still there when the
  // strict check runs. It passes because AI mode tolerates unresolved directory references.
  CompressionOutput out = output_of({Token::text_owned("error at $D3\n")});
  out.metadata.base_timestamp = "2024-01-01T00:00:00+00:00";
  RehydrationPipeline strict(core::plugin::PluginList{}, Dictionary{}, false);
  auto text = strict.rehydrate_with(out, true);
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(),
            "Note: [T+Xms] are relative to Base Timestamp 2024-01-01T00:00:00+00:00\n\nerror at $D3\n");
}

// The two errors differ by where the reference stands: a reference token without an entry fails as
// a dictionary lookup, while one left inside text is reported as an unknown token.
TEST(StrictModeTest, UnresolvedReferencesFail) {
  RehydrationPipeline strict(core::plugin::PluginList{}, Dictionary{}, false);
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
  // A hit needs a known prefix, then digits, then no further letter: "$PK12" counts, "$PKX1" and
  // "$M5a" do not. The search goes on after a "$" that leads nowhere, so "$ $$C7" yields "$C7",
  // and with the flag set it passes over "$D3" and reports "$P3".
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
