// Who wins a whole text. Each row of tests/fixtures/claims/*.claims names a
// fixture below tests/fixtures and the plugin that must take it ("<plugin>
// <path>") or must leave it to others ("!<plugin> <path>"). The fixture goes
// to the dispatcher of the registered plugins as one slice, with the content
// analyser's hints and no sticky plugin, as the pipeline dispatches a slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/arena.hpp"
#include "core/content_analyzer/types.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/error_isolation/safe_executor.hpp"
#include "core/plugin_dispatcher/dispatcher.hpp"
#include "core/text/text.hpp"
#include "../plugins/fixture_file.hpp"

namespace quellarix {
namespace {

namespace fs = std::filesystem;

const fs::path& fixtures_root() {
  static const fs::path root = fs::path(QX_SOURCE_ROOT) / "tests" / "fixtures";
  return root;
}

struct ClaimRow {
  std::string file;     // the claims file's stem
  size_t line = 0;      // 1-based
  std::string plugin;
  std::string path;     // relative to tests/fixtures
  bool must_win = true;
  std::string problem;  // set when the row cannot be read
  std::string test_name;
};

void PrintTo(const ClaimRow& row, std::ostream* os) {
  *os << row.file << ".claims:" << row.line << " " << (row.must_win ? "" : "!") << row.plugin << " "
      << row.path;
}

std::string identifier(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

ClaimRow read_row(const std::string& file, size_t line_number, std::string_view line) {
  ClaimRow row;
  row.file = file;
  row.line = line_number;
  const std::vector<std::string_view> words = core::text::split_whitespace(line);
  if (words.size() != 2) {
    row.problem = "a row is \"<plugin> <path>\" or \"!<plugin> <path>\"";
  } else {
    std::string_view plugin = words[0];
    row.must_win = !plugin.starts_with('!');
    if (!row.must_win) plugin.remove_prefix(1);
    row.plugin = std::string(plugin);
    row.path = std::string(words[1]);
  }
  const std::string stem = fs::path(row.path).stem().string();
  row.test_name = identifier(file) + "_" + std::to_string(line_number) + "_" + (row.must_win ? "" : "not_") +
                  identifier(row.plugin) + "_" + identifier(stem);
  return row;
}

std::vector<ClaimRow> load_rows() {
  std::vector<fs::path> files;
  const fs::path dir = fixtures_root() / "claims";
  if (fs::is_directory(dir)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".claims") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<ClaimRow> rows;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::string_view trimmed = core::text::trim(line);
      if (trimmed.empty() || trimmed.starts_with('#')) continue;
      rows.push_back(read_row(file.stem().string(), number, trimmed));
    }
  }
  return rows;
}

// One dispatch of a whole text, as the pipeline makes it for a slice.
struct Dispatch {
  std::optional<std::string> winner;
  std::string report;  // hints and candidates, for a failure message
};

Dispatch dispatch_whole(std::string_view text) {
  core::plugin_dispatcher::PluginDispatcher dispatcher(
      cli::app::get_plugins(), 1000, core::error_isolation::SafeExecutor(std::chrono::seconds(1), true));
  const auto manager = std::make_shared<core::dictionary_manager::DictionaryManager>();
  const auto dict = core::dictionary_engine::DictionaryEngine::with_manager(manager);
  core::dedup_engine::DedupEngine dedup(core::dedup_engine::DedupConfig{});
  core::TextArena arena;
  const core::plugin::CallSwitches switches;
  const core::plugin::PluginContext context{dict, dedup, arena, nullptr, switches};

  core::text_slicer::Slice slice;
  slice.content = text;
  const core::content_analyzer::ContentAnalyzer analyzer;
  const auto hints = analyzer.candidate_plugins_for_slice(slice);
  std::optional<std::string> sticky;
  const core::plugin::CompressResult result = dispatcher.dispatch_slice_sticky(slice, hints, context, sticky);

  Dispatch d;
  if (result.plugin_name) d.winner = std::string(*result.plugin_name);
  d.report = "hints:";
  for (std::string_view h : hints) d.report += " " + std::string(h);
  d.report += "; candidates:";
  const core::text_slicer::Slice working = core::plugin_dispatcher::methods::strip_ansi_slice(slice, arena);
  for (const auto& plugin : dispatcher.plugins()) {
    if (const core::plugin::Detection c = plugin->detect(working)) {
      d.report += " " + std::string(plugin->name()) + "=" + std::to_string(*c);
    }
  }
  return d;
}

bool in_registry(std::string_view name) {
  const core::plugin::Registry registry = cli::app::registry();
  return std::any_of(registry.begin(), registry.end(),
                     [name](const core::plugin::PluginDescriptor& row) { return row.name == name; });
}

class ClaimsTest : public testing::TestWithParam<ClaimRow> {};

TEST_P(ClaimsTest, TheRightPluginTakesTheWholeText) {
  const ClaimRow& row = GetParam();
  ASSERT_TRUE(row.problem.empty()) << row.problem;
  ASSERT_TRUE(in_registry(row.plugin)) << "no registry row is named " << row.plugin;
  const std::optional<std::string> text = test_support::read_file_bytes(fixtures_root() / row.path);
  ASSERT_TRUE(text.has_value()) << "cannot read " << (fixtures_root() / row.path);
  const Dispatch d = dispatch_whole(*text);
  const std::string won = d.winner.value_or("<no plugin>");
  if (row.must_win) {
    EXPECT_EQ(won, row.plugin) << row.path << " (" << d.report << ")";
  } else {
    EXPECT_NE(won, row.plugin) << row.path << " (" << d.report << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ClaimsTest, testing::ValuesIn(load_rows()),
                         [](const testing::TestParamInfo<ClaimRow>& info) { return info.param.test_name; });

// Every plugin the registry builds is named by some row, so that a new plugin
// cannot join without saying which texts are its own and which are not.
TEST(ClaimsCoverage, EveryBuiltPluginHasRows) {
  std::set<std::string> named;
  for (const ClaimRow& row : load_rows()) named.insert(row.plugin);
  for (const auto& plugin : cli::app::get_plugins()) {
    EXPECT_TRUE(named.count(std::string(plugin->name()))) << plugin->name() << " has no claims row";
  }
}

}  // namespace
}  // namespace quellarix
