// Gated detection changes which detectors run, never what the library
// writes: every fixture text (real tool outputs, hand-made transcripts, the
// fuzz seeds) is compressed with the gates on and with every plugin asked,
// and the two documents must be the same bytes. Each plugin's gate is also
// held to its detect directly: a whole text that detect takes must pass the
// gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/plugin_dispatcher/gate.hpp"
#include "core/plugin_dispatcher/plugin_set.hpp"
#include "../plugins/fixture_file.hpp"

namespace quellarix {
namespace {

namespace fs = std::filesystem;

fs::path gated_tests_root() { return fs::path(QX_TEST_FIXTURES) / ".."; }

// Every input file the suites read, below tests/.
std::vector<std::string> gated_fixture_files() {
  std::vector<std::string> files;
  for (const char* dir : {"fixtures/real", "fixtures/handmade", "fuzz/corpus"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(gated_tests_root() / dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) files.push_back(fs::relative(it->path(), gated_tests_root()).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string gated_row_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

// The fixture's bytes; a file that cannot be read fails the test.
std::string gated_fixture_text(const std::string& relative) {
  std::optional<std::string> bytes = test_support::read_file_bytes(gated_tests_root() / relative);
  EXPECT_TRUE(bytes.has_value()) << relative;
  return bytes.value_or(std::string());
}

// The document of the sequential road, its timing left out.
std::string gated_document(const std::string& text, bool gated) {
  auto config = cli::app::standard_config();
  config.parallel_threshold_bytes = std::numeric_limits<uint64_t>::max();
  config.gated_detection = gated;
  core::compression_pipeline::CompressionPipeline pipeline(
      std::move(config), cli::app::get_plugins(), core::metrics::MetricsCollector(core::metrics::MetricsConfig{}));
  auto compressed = pipeline.compress_str(text);
  if (!compressed) return "error: " + compressed.error().text();
  compressed.value().metadata.processing_time_ms = 0;
  return core::compression::write_compression_output(compressed.value());
}

class GatedDetection : public ::testing::TestWithParam<std::string> {};

TEST_P(GatedDetection, DocumentIsTheSameWithEveryPluginAsked) {
  const std::string text = gated_fixture_text(GetParam());
  const std::string gated = gated_document(text, true);
  ASSERT_EQ(gated, gated_document(text, false));
}

// The whole text and every run of three lines of it (slices are often much
// shorter than a file, and a gate must hold for each).
std::vector<std::string_view> gated_pieces(std::string_view text) {
  constexpr size_t kLines = 3;
  std::vector<std::string_view> pieces = {text};
  size_t start = 0, lines = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n' || ++lines < kLines) continue;
    pieces.push_back(text.substr(start, at + 1 - start));
    start = at + 1;
    lines = 0;
  }
  if (start > 0 && start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

TEST_P(GatedDetection, EveryDetectThatTakesTheTextPassesItsGate) {
  const std::string text = gated_fixture_text(GetParam());
  const core::plugin_dispatcher::PluginSet set(cli::app::get_plugins());
  const core::plugin_dispatcher::GateIndex* gates = set.gates();
  ASSERT_NE(gates, nullptr);
  for (std::string_view piece : gated_pieces(text)) {
    core::text_slicer::Slice slice;
    slice.content = piece;
    const auto hits = gates->evaluate(piece, slice.slice_type);
    for (size_t i = 0; i < set.size(); ++i) {
      if (hits.passes(i)) continue;
      EXPECT_FALSE(set[i].detect(slice).has_value())
          << set[i].name() << " takes a text its gate turns away:\n" << piece.substr(0, 400);
    }
  }
}

// The plugins that answer from the bits the pass over every gate found (those
// whose detect is their gate, gcc_log, whose terms skip the searches for
// entries the text lacks, and nodejs, which skips its search for tool names
// the entries hold) answer as they do alone, from their own
// search of the text.
TEST_P(GatedDetection, DetectsThatAreTheirGateAnswerAlikeFromTheBitsAndAlone) {
  const std::string text = gated_fixture_text(GetParam());
  const core::plugin_dispatcher::PluginSet set(cli::app::get_plugins());
  const core::plugin_dispatcher::GateIndex* gates = set.gates();
  ASSERT_NE(gates, nullptr);
  core::dictionary_engine::DictionaryEngine engine;
  core::dedup_engine::DedupEngine dedup{core::dedup_engine::DedupConfig{}};
  core::TextArena arena;
  const core::plugin::CallSwitches switches;
  for (std::string_view name : {"helm", "terraform", "pulumi", "cloudformation", "python_traceback", "php_ruby", "gcc_log",
                                "nodejs"}) {
    const size_t i = set.index_of(name);
    ASSERT_LT(i, set.size()) << name;
    for (std::string_view piece : gated_pieces(text)) {
      core::text_slicer::Slice slice;
      slice.content = piece;
      core::plugin::PluginContext ctx{engine, dedup, arena, nullptr, switches};
      ctx.gate_entries = gates->evaluate(piece, slice.slice_type).entries(i);
      EXPECT_EQ(set[i].detect_with_context(slice, ctx), set[i].detect(slice)) << name << ":\n" << piece.substr(0, 400);
    }
  }
}

// The dispatcher leaves a detect unasked when its bound cannot beat the best
// answer so far: a detect that answered above its bound could have taken a
// slice it was never asked about.
TEST_P(GatedDetection, EveryDetectAnswersWithinItsBound) {
  const std::string text = gated_fixture_text(GetParam());
  const core::plugin_dispatcher::PluginSet set(cli::app::get_plugins());
  for (std::string_view piece : gated_pieces(text)) {
    core::text_slicer::Slice slice;
    slice.content = piece;
    for (size_t i = 0; i < set.size(); ++i) {
      const core::plugin::Detection answer = set[i].detect(slice);
      if (!answer) continue;
      EXPECT_LE(*answer, set.confidence_bound(i)) << set[i].name() << ":\n" << piece.substr(0, 400);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GatedDetection, ::testing::ValuesIn(gated_fixture_files()), gated_row_name);

// The gate pass itself: literals ignore ASCII case only, patterns are
// searched anywhere, and a slice type named by a gate lets every slice of
// that type through. `asked` (when given) counts the reads of its gate.
class GateProbePlugin final : public core::plugin::Plugin {
 public:
  explicit GateProbePlugin(core::plugin::DetectGate gate, int* asked = nullptr)
      : gate_(std::move(gate)), asked_(asked) {}
  std::string_view name() const override { return "gate_probe"; }
  uint8_t priority() const override { return 1; }
  core::plugin::DetectGate gate() const override {
    if (asked_ != nullptr) ++*asked_;
    return gate_;
  }
  core::plugin::Detection detect(const core::text_slicer::Slice&) const override { return std::nullopt; }
  core::plugin::CompressResult compress(const core::text_slicer::Slice&,
                                       const core::plugin::PluginContext&) const override {
    return {};
  }

 private:
  core::plugin::DetectGate gate_;
  int* asked_;
};

TEST(GateIndex, FindsEachGatesEntriesInOnePass) {
  using core::text_slicer::SliceType;
  const GateProbePlugin words({.literals = {"Play [", "\xC3\xA9t\xC3\xA9"}});
  const GateProbePlugin pattern({.patterns = {R"(\d+ passed)"}, .slice_types = {SliceType::CodeBlock}});
  const GateProbePlugin open({});
  const GateProbePlugin folded({.literals = {"secret"}, .patterns = {core::plugin::kFoldsToAsciiLetter}});
  const std::vector<const core::plugin::Plugin*> list = {&words, &pattern, &open, &folded};
  const core::plugin_dispatcher::GateIndex gates(list);

  struct Case {
    std::string text;
    SliceType type;
    std::vector<uint64_t> entries;  // per plugin; ~0: every entry
  };
  const uint64_t all = ~uint64_t{0};
  const std::vector<Case> cases = {
      {"nothing here", SliceType::Line, {0, 0, all, 0}},
      {"PLAY [web]", SliceType::Line, {1, 0, all, 0}},
      // Only ASCII letters fold: "ÉTÉ" is not "été".
      {"\xC3\x89T\xC3\x89", SliceType::Line, {0, 0, all, 0}},
      {"x \xC3\xA9t\xC3\xA9 play [", SliceType::Line, {3, 0, all, 0}},
      {"3 passed", SliceType::Line, {0, 1, all, 0}},
      {"3 failed", SliceType::CodeBlock, {0, all, all, 0}},
      {"a SECRET", SliceType::Line, {0, 0, all, 1}},
      // The long s, which (?i) takes for an "s".
      {"\xC5\xBF" "ecret", SliceType::Line, {0, 0, all, 2}},
  };
  for (const Case& c : cases) {
    const auto hits = gates.evaluate(c.text, c.type);
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(hits.entries(i), c.entries[i]) << c.text << " plugin " << i;
      EXPECT_EQ(hits.passes(i), c.entries[i] != 0) << c.text << " plugin " << i;
    }
  }
}

// A follow-up's entries come from its own gate alone; they must be what the
// pass over all gates gives it, for letterless literals (found byte for
// byte), folded literals and patterns alike.
TEST(GateIndex, OneGatesEntriesAreThoseOfThePassOverAll) {
  using core::text_slicer::SliceType;
  const GateProbePlugin paths({.literals = {"/", "\\"}});
  const GateProbePlugin mixed({.literals = {"Tail", "->", "\xC3\xA9t\xC3\xA9", "tail"},
                               .patterns = {R"(\d+ passed)", core::plugin::kFoldsToAsciiLetter},
                               .slice_types = {SliceType::CodeBlock}});
  const GateProbePlugin open({});
  const std::vector<const core::plugin::Plugin*> list = {&paths, &mixed, &open};
  const core::plugin_dispatcher::GateIndex gates(list);
  const std::vector<std::string> texts = {
      "", "nothing", "a/b", "C:\\x", "TAIL -> 3 passed", "\xC3\xA9t\xC3\xA9 /", "\xC5\xBF" "x", "tail\ntail"};
  for (const std::string& text : texts) {
    for (SliceType type : {SliceType::Line, SliceType::CodeBlock}) {
      const auto hits = gates.evaluate(text, type);
      for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(gates.entries_of(i, text, type), hits.entries(i)) << text << " plugin " << i;
      }
    }
  }
  EXPECT_EQ(gates.entries_of(1, "TAIL -> 3 passed", SliceType::Line), uint64_t{0b11011});
}

// The registry's literals and patterns are searched in one set; each gate
// searched alone, with its literals in a byte-wise set of their own, must
// find the same entries in every line of the real outputs and in those
// lines mutated with the bytes where the two could part: ASCII letters of
// either case, the long s and Kelvin sign that Unicode folding takes for
// "s" and "k", Unicode digits, bytes that are no UTF-8, line ends.
TEST(GateIndex, OnePassOverAllGatesFindsWhatEachGateFindsAlone) {
  const core::plugin::PluginList plugins = cli::app::get_plugins();
  std::vector<const core::plugin::Plugin*> list;
  for (const auto& p : plugins) list.push_back(p.get());
  const core::plugin_dispatcher::GateIndex gates(list);
  constexpr std::string_view kBytes[] = {"s", "S", "k", "K", "\xC5\xBF", "\xE2\x84\xAA", "\xD9\xA3", "\xFF",
                                         "\x80", "\n", "\r", " ", ":", "[", "/", "0", "-", "\\"};
  std::mt19937 rng(1215);
  size_t lines = 0;
  for (const std::string& file : gated_fixture_files()) {
    if (!file.starts_with("fixtures/real/")) continue;
    const std::string text = gated_fixture_text(file);
    size_t start = 0;
    for (size_t n = 0; n < 40 && start < text.size(); ++n) {
      const size_t end = std::min(text.find('\n', start), text.size());
      std::string line = text.substr(start, end - start);
      start = end + 1;
      for (int round = 0; round < 3; ++round, ++lines) {
        for (const auto type : {core::text_slicer::SliceType::Line, core::text_slicer::SliceType::CodeBlock}) {
          const auto hits = gates.evaluate(line, type);
          for (size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(gates.entries_of(i, line, type), hits.entries(i)) << list[i]->name() << ": " << line;
          }
        }
        if (line.empty()) break;
        const size_t at = rng() % line.size();
        const std::string_view bytes = kBytes[rng() % std::size(kBytes)];
        if (rng() % 2 == 0) {
          line.replace(at, 1, bytes);
        } else {
          line.insert(at, bytes);
        }
        if (rng() % 3 == 0) line[at] = static_cast<char>(line[at] ^ 0x20);  // the other case of a letter
      }
    }
  }
  EXPECT_GT(lines, 1000u);
}

// A literal that is no valid UTF-8 cannot join the patterns' set; the
// literals are then searched byte for byte in a set of their own.
TEST(GateIndex, ALiteralThatIsNoUtf8IsStillFound) {
  using core::text_slicer::SliceType;
  const GateProbePlugin odd({.literals = {"\xFF\xFE", "Tail"}, .patterns = {R"(\d+ passed)"}});
  const std::vector<const core::plugin::Plugin*> list = {&odd};
  const core::plugin_dispatcher::GateIndex gates(list);
  EXPECT_EQ(gates.evaluate("x \xFF\xFE y", SliceType::Line).entries(0), uint64_t{0b001});
  EXPECT_EQ(gates.evaluate("TAIL, 3 passed", SliceType::Line).entries(0), uint64_t{0b110});
  EXPECT_EQ(gates.evaluate("\xFF", SliceType::Line).entries(0), uint64_t{0});
}

// A set reads its plugins' gates once, when first asked, and keeps the
// index for every call; a gate pattern that does not compile turns gating
// off for the set, never a match.
TEST(PluginSet, ReadsTheGatesOnceAndSurvivesOneThatDoesNotCompile) {
  int asked = 0;
  const auto set_of = [&](core::plugin::DetectGate gate) {
    core::plugin::PluginList plugins;
    plugins.push_back(std::make_unique<GateProbePlugin>(std::move(gate), &asked));
    return std::make_unique<core::plugin_dispatcher::PluginSet>(std::move(plugins));
  };
  const auto good = set_of({.literals = {"x"}});
  EXPECT_EQ(asked, 0);  // a set that only restores never compiles the gates
  const core::plugin_dispatcher::GateIndex* first = good->gates();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(good->gates(), first);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(first->evaluate("a x", core::text_slicer::SliceType::Line).entries(0), uint64_t{1});
  EXPECT_EQ(first->evaluate("a y", core::text_slicer::SliceType::Line).entries(0), uint64_t{0});
  EXPECT_EQ(set_of({.patterns = {"(unclosed"}})->gates(), nullptr);
}

}  // namespace
}  // namespace quellarix
