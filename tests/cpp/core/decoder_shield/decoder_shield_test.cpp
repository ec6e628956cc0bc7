#include "core/decoder_shield/decoder_shield.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/app.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::core::decoder_shield {
namespace {

using dictionary_engine::StringMap;
using dictionary_manager::DictionaryManager;

const DecoderLiterals& sample_literals() {
  static const DecoderLiterals literals({"PG|", "$PY|", "$SC|", "paths: $P", "ABC"});
  return literals;
}

struct ShieldCase {
  const char* name;
  std::string input;
  std::optional<std::string> shielded;  // none: the text holds no look-alike
  StringMap aliases;
};

// Each look-alike loses its leading characters up to the first one that
// cannot continue a reference, so the shield ends where a token ends and the
// words around it stay readable.
TEST(ShieldLookAlikes, ReplacesTheLeadingCharactersOfEveryLiteral) {
  const std::vector<ShieldCase> cases = {
      {"plain", "plain text $P1 PG 5432\n", std::nullopt, {}},
      {"row", "PG|5432|up\nMY|x\n", "$Q1|5432|up\nMY|x\n", {{"$Q1", "PG"}}},
      {"mid_line_twice", "log: $PY|EX|x and PG|PG|\r\n", "log: $Q1|EX|x and $Q2|$Q2|\r\n",
       {{"$Q1", "$PY"}, {"$Q2", "PG"}}},
      {"region_header", "$SC|2\n$$x\n", "$Q1|2\n$$x\n", {{"$Q1", "$SC"}}},
      {"block_line", "Include paths: $P1=/usr\n", "Include $Q1: $P1=/usr\n", {{"$Q1", "paths"}}},
      {"word_literal", "xABCDE_1 y ABC", "x$Q1 y $Q2", {{"$Q1", "ABCDE_1"}, {"$Q2", "ABC"}}},
      // The core's own: pipeline notes before a blank, a line end or the
      // text's end, and near-duplicate lines.
      {"pipeline_notes", "$PL y\n$PL\r\n$PLATFORM\n[T+1ms] $PL", "$Q1 y\n$Q1\r\n$PLATFORM\n[T+1ms] $Q1",
       {{"$Q1", "$PL"}}},
      {"fuzzy_marker", "a // [FUZZY_DUP] base=b\n", "a $Q1/ [FUZZY_DUP] base=b\n", {{"$Q1", "/"}}},
      // Removing escape codes, as the dispatcher does, would join a literal:
      // the line is taken without them.
      {"joined_by_codes", "\x1b[1mP\x1b[0mG|up\n", "$Q1|up\n", {{"$Q1", "PG"}}},
      {"naked_code", "P[0mG|up", "$Q1|up", {{"$Q1", "PG"}}},
      {"codes_alone_stay", "\x1b[31mred\x1b[0m [1m\n", std::nullopt, {}},
  };
  for (const ShieldCase& c : cases) {
    DictionaryManager manager;
    EXPECT_EQ(shield_look_alikes(c.input, sample_literals(), manager), c.shielded) << c.name;
    EXPECT_EQ(manager.snapshot().aliases, c.aliases) << c.name;
    if (c.shielded) {
      EXPECT_EQ(restore_shields(*c.shielded, manager.snapshot().aliases, nullptr),
                c.name == std::string("joined_by_codes") || c.name == std::string("naked_code")
                    ? std::string("PG|up") + (c.input.ends_with('\n') ? "\n" : "")
                    : c.input)
          << c.name;
    }
  }
}

TEST(ShieldLookAlikes, ShieldNumbersPassOverTheInputsOwn) {
  DictionaryManager manager;
  const std::string input = "PG|x $Q1 $Q2x\n";
  manager.reserve_literal_references(input);
  const std::optional<std::string> shielded = shield_look_alikes(input, sample_literals(), manager);
  EXPECT_EQ(shielded, std::optional<std::string>("$Q3|x $Q1 $Q2x\n"));
  EXPECT_EQ(restore_shields(*shielded, manager.snapshot().aliases, nullptr), input);
}

// The parallel road scans stretches of its input at once: cut anywhere at
// line starts, the lines found and the shields made are those of one scan.
TEST(ShieldLookAlikes, StretchesCutAtLineStartsFindWhatOneScanFinds) {
  const std::vector<std::string> lines = {
      "PG|5432|up\n", "plain line\n", "log: $PY|EX|x and PG|PG|\r\n", "\x1b[1mP\x1b[0mG|up\n", "x\n",
      "Include paths: $P1=/usr\n", "\n", "xABCDE_1 y ABC\n", "tail $PL"};
  std::string text;
  std::vector<size_t> line_starts;
  for (const std::string& line : lines) {
    line_starts.push_back(text.size());
    text += line;
  }
  for (const bool codes : {false, true}) {
    SCOPED_TRACE(codes);
    const std::vector<size_t> whole = look_alike_lines(text, 0, text.size(), sample_literals(), codes);
    EXPECT_EQ(whole.size(), codes ? 5u : 4u);  // the escape-coded line counts only with codes
    for (size_t cut = 1; cut < line_starts.size(); ++cut) {
      std::vector<size_t> found = look_alike_lines(text, 0, line_starts[cut], sample_literals(), codes);
      const std::vector<size_t> rest =
          look_alike_lines(text, line_starts[cut], text.size(), sample_literals(), codes);
      found.insert(found.end(), rest.begin(), rest.end());
      EXPECT_EQ(found, whole) << "cut before line " << cut;
    }
  }
  DictionaryManager one_scan;
  DictionaryManager two_steps;
  const std::vector<size_t> found =
      look_alike_lines(text, 0, text.size(), sample_literals(), DecoderLiterals::holds_codes(text));
  const std::optional<std::string> shielded = shield_lines(text, found, sample_literals(), two_steps);
  EXPECT_EQ(shielded, shield_look_alikes(text, sample_literals(), one_scan));
  EXPECT_EQ(two_steps.snapshot().aliases, one_scan.snapshot().aliases);
  ASSERT_TRUE(shielded);
  EXPECT_TRUE(shielded->ends_with("\nx$Q4 y $Q5\ntail $Q6")) << *shielded;
}

// A text holds codes when it has an escape byte or a colour code without
// one: "[", digits and semicolons, "m"; the hand scan answers as the
// pattern that describes such a code does.
TEST(HoldsCodes, AgreesWithTheColourCodePattern) {
  const std::string_view cases[] = {
      "", "plain", "\x1b", "a\x1b[0m", "[0m", "x[1;31mred", "[m", "[;m", "[12", "[12x", "[[1m", "[1[2m",
      "[INFO] started", "[2024-01-01] ok", "[1;2;3", "a[b]c[0", "tail [", "[0m[", "ab[9m", "[;;;;m"};
  const auto by_pattern = [](std::string_view text) {
    return text.find('\x1b') != std::string_view::npos || utils::naked_csi_re().is_match(text);
  };
  for (std::string_view text : cases) EXPECT_EQ(DecoderLiterals::holds_codes(text), by_pattern(text)) << text;
  std::mt19937 random(11);
  const std::string_view alphabet = "[]m0;9a \n";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (unsigned n = random() % 12; n > 0; --n) text += alphabet[random() % alphabet.size()];
    EXPECT_EQ(DecoderLiterals::holds_codes(text), by_pattern(text)) << text;
  }
}

// Stretches without escape codes are scanned for the literals alone; they
// must find the lines the scan that lets codes split a literal finds, in
// texts long enough to be cut in many stretches, with codes in some places.
TEST(ShieldLookAlikes, StretchesWithoutCodesFindWhatTheCodeScanFinds) {
  const std::vector<std::string> pool = {
      "PG|5432|up\n", "plain line of a build log with nothing to shield at all\n", "log: $PY|EX|x and PG|PG|\r\n",
      "\x1b[1mP\x1b[0mG|up\n", "\x1b[32mok\x1b[0m done\n", "[1mP[0mG| naked codes\n", "[0;31m plain red [0m\n",
      "Include paths: $P1=/usr\n", "\n", "xABCDE_1 y ABC\n", "A\x1b[1mB\x1bMC split\n", std::string(300, 'z') + "\n"};
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    while (text.size() < 120000) {
      // Long runs of one line, as logs have them: most stretches hold no code.
      const std::string& line = pool[random() % pool.size()];
      for (unsigned n = random() % 400; n > 0; --n) text += line;
    }
    if (round % 2 == 1) text += "tail $PL";
    const std::vector<size_t> one_scan =
        look_alike_lines(text, 0, text.size(), sample_literals(), DecoderLiterals::holds_codes(text));
    EXPECT_EQ(look_alike_lines_by_stretch(text, 0, text.size(), sample_literals()), one_scan) << round;
    DictionaryManager by_stretch;
    DictionaryManager whole;
    EXPECT_EQ(shield_look_alikes(text, sample_literals(), by_stretch),
              shield_lines(text, one_scan, sample_literals(), whole))
        << round;
  }
}

// Stretches whose bytes start no literal (codes or not) are passed over
// whole: the lines found are still those of one scan over the text.
TEST(ShieldLookAlikes, StretchesWithoutAnchorBytesFindNothing) {
  const std::vector<std::string> quiet = {"plain line of a build log\n", "\x1b[32mok\x1b[0m done\n",
                                          "[0;31m plain red [0m\n", "\n", std::string(300, 'z') + "\n"};
  const std::vector<std::string> loud = {"PG|5432|up\n", "\x1b[1mP\x1b[0mG|up\n", "xABCDE_1\n",
                                         "A\x1b[1mB\x1bMC split\n", "Include paths: $P1=/usr\n", "a | b\n"};
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    while (text.size() < 100000) {
      const bool rare = random() % 8 == 0;
      const std::string& line = rare ? loud[random() % loud.size()] : quiet[random() % quiet.size()];
      for (unsigned n = rare ? 1 : random() % 600; n > 0; --n) text += line;
    }
    const std::vector<size_t> one_scan =
        look_alike_lines(text, 0, text.size(), sample_literals(), DecoderLiterals::holds_codes(text));
    EXPECT_EQ(look_alike_lines_by_stretch(text, 0, text.size(), sample_literals()), one_scan) << round;
  }
  EXPECT_FALSE(sample_literals().may_hold_literal("plain \x1b[1mline\x1b[0m\n"));
  EXPECT_TRUE(sample_literals().may_hold_literal("a $ b"));
  EXPECT_TRUE(sample_literals().may_hold_literal("a | b"));
}

TEST(RestoreShields, OnePassWholeTokensAndTheBudget) {
  const StringMap aliases = {{"$Q1", "$Q2"}, {"$Q2", "PG"}, {"$Q3", "a long value"}};
  EXPECT_EQ(restore_shields("$Q1| $Q2| $Q2x $Q9 $Q $Q2", aliases, nullptr), "$Q2| PG| $Q2x $Q9 $Q PG");
  EXPECT_EQ(restore_shields("no shields", {}, nullptr), "no shields");
  dictionary_engine::ExpansionBudget budget(10);
  EXPECT_EQ(restore_shields("$Q3 $Q3", aliases, &budget), "a long value $Q3");
  EXPECT_TRUE(budget.exceeded());
}

// A shielded document written with its look-alikes as they stood: the
// occurrences are counted over the token texts (references excepted) and
// then the dictionary's values by key, so a look-alike that de-duplication
// moved into a macro is named too; the decoders' own literals count but stay
// theirs. Shielded again, the document is the one compression made, under
// shield numbers it does not spell.
TEST(LookAlikesAsWritten, WrittenOutAndShieldedAgain) {
  compression::CompressionOutput doc;
  doc.tokens = {compression::Token::text_owned("$Q1|5432|up\nPG|plugin row\n"), compression::Token::dict_ref("$M1"),
                compression::Token::text_owned("note $Q2|x $Q7 ABC\n")};
  doc.dictionary.macros = {{"$M2", "no literal"}, {"$M1", "again $Q1|a"}};
  doc.dictionary.aliases = {{"$Q1", "PG"}, {"$Q2", "$PY"}};
  const compression::CompressionOutput shielded = doc;

  write_look_alikes_as_written(doc, sample_literals());
  EXPECT_EQ(doc.tokens[0].str(), "PG|5432|up\nPG|plugin row\n");
  EXPECT_EQ(doc.tokens[1].str(), "$M1");
  EXPECT_EQ(doc.tokens[2].str(), "note $PY|x $Q7 ABC\n");
  EXPECT_EQ(doc.dictionary.macros.at("$M1"), "again PG|a");
  EXPECT_TRUE(doc.dictionary.aliases.empty());
  // Occurrences: PG| 0 (look-alike), PG| 1 (the plugin's), $PY| 2, ABC 3,
  // PG| 4 (in $M1).
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 1}, {2, 1}, {4, 1}};
  EXPECT_EQ(doc.metadata.as_written, expected);

  compression::TokenList tokens = doc.tokens;
  dictionary_engine::Dictionary dictionary = doc.dictionary;
  compression::CompressionMetadata metadata = doc.metadata;
  shield_as_written(tokens, dictionary, metadata, sample_literals());
  EXPECT_TRUE(metadata.as_written.empty());
  // "$Q7" is the document's own text: the fresh numbers pass over it.
  EXPECT_EQ(tokens[0].str(), "$Q1|5432|up\nPG|plugin row\n");
  EXPECT_EQ(tokens[2].str(), "note $Q2|x $Q7 ABC\n");
  EXPECT_EQ(dictionary.macros.at("$M1"), "again $Q1|a");
  EXPECT_EQ(dictionary.aliases, shielded.dictionary.aliases);
}

// A look-alike a plugin carried in a form of its own (here glued to a word,
// where it would not be found again) keeps the document's shields.
TEST(LookAlikesAsWritten, DocumentsThatWouldNotShieldAlikeKeepTheirShields) {
  compression::CompressionOutput doc;
  doc.tokens = {compression::Token::text_owned("$Q1|a\n"), compression::Token::text_owned("x$Q2 y\n")};
  doc.dictionary.aliases = {{"$Q1", "PG"}, {"$Q2", "Z"}};
  const compression::CompressionOutput before = doc;
  write_look_alikes_as_written(doc, sample_literals());
  EXPECT_EQ(doc.tokens, before.tokens);
  EXPECT_EQ(doc.dictionary, before.dictionary);
  EXPECT_TRUE(doc.metadata.as_written.empty());
}

// Runs the stretches on threads of their own, the last one started first.
void run_on_threads(size_t count, const std::function<void(size_t)>& work) {
  std::vector<std::thread> threads;
  for (size_t i = count; i-- > 0;) threads.emplace_back([&work, i] { work(i); });
  for (std::thread& t : threads) t.join();
}

// A long document is written out in stretches as one walk writes it: the
// occurrences count on across the stretches (a run of look-alikes crossing
// a stretch's edge stays one range), and one text anywhere that would not
// shield alike keeps every shield of the document.
TEST(LookAlikesAsWritten, StretchesWriteALongDocumentAsOneWalk) {
  compression::CompressionOutput doc;
  for (size_t i = 0; i < 6000; ++i) {
    if (i % 7 == 3) {
      doc.tokens.push_back(compression::Token::dict_ref("$M1"));
    } else if (i % 1200 < 20 || i % 1200 > 1180) {
      doc.tokens.push_back(compression::Token::text_owned("$Q1|" + std::to_string(i) + "\n"));
    } else {
      doc.tokens.push_back(compression::Token::text_owned(i % 11 == 0 ? "PG|own\n" : "row\n"));
    }
  }
  doc.dictionary.macros = {{"$M1", "again $Q2|a"}};
  doc.dictionary.aliases = {{"$Q1", "PG"}, {"$Q2", "$PY"}};
  compression::CompressionOutput glued = doc;
  glued.tokens[4999] = compression::Token::text_owned("x$Q2 y\n");

  for (const compression::CompressionOutput& given : {doc, glued}) {
    compression::CompressionOutput one_walk = given;
    write_look_alikes_as_written(one_walk, sample_literals());
    compression::CompressionOutput stretched = given;
    write_look_alikes_as_written(stretched, sample_literals(), run_on_threads);
    EXPECT_EQ(stretched.tokens, one_walk.tokens);
    EXPECT_EQ(stretched.dictionary, one_walk.dictionary);
    EXPECT_EQ(stretched.metadata.as_written, one_walk.metadata.as_written);
  }
  compression::CompressionOutput written = doc;
  write_look_alikes_as_written(written, sample_literals(), run_on_threads);
  EXPECT_EQ(written.tokens[0].str(), "PG|0\n");
  EXPECT_LT(written.metadata.as_written.size(), 10u);  // the runs cross the stretches whole
  EXPECT_EQ(written.dictionary.macros.at("$M1"), "again $PY|a");
  EXPECT_FALSE(written.metadata.as_written.empty());
  compression::CompressionOutput kept = glued;
  write_look_alikes_as_written(kept, sample_literals(), run_on_threads);
  EXPECT_EQ(kept.tokens, glued.tokens);
  EXPECT_TRUE(kept.metadata.as_written.empty());
}

// The rule every registered decoder literal keeps, so that shielding settles
// in one round and never cuts into a shield: at least two bytes, and no
// literal that could start inside "$Q" and digits.
TEST(DecoderLiterals, RegisteredLiteralsCannotStartInsideAShield) {
  const core::plugin::PluginList plugins = cli::app::get_plugins();
  const DecoderLiterals literals(plugins);
  for (const std::string& literal : literals.literals()) {
    EXPECT_GE(literal.size(), 2u) << literal;
    EXPECT_FALSE(literal.starts_with("$Q") || literal.front() == 'Q' ||
                 (literal.front() >= '0' && literal.front() <= '9'))
        << literal;
    for (char before : {' ', 'x', '$', '|', '1'}) {
      for (char after : {' ', 'x', '$', '|', '\n'}) {
        DictionaryManager manager;
        const std::string text = std::string(1, before) + literal + std::string(1, after);
        const std::optional<std::string> shielded = shield_look_alikes(text, literals, manager);
        ASSERT_TRUE(shielded) << text;
        for (const std::string& other : literals.literals()) {
          EXPECT_EQ(shielded->find(other), std::string::npos) << text << " keeps " << other;
        }
        EXPECT_EQ(restore_shields(*shielded, manager.snapshot().aliases, nullptr), text);
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::core::decoder_shield
