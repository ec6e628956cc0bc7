// A document carries only the dictionary entries it uses: every entry is
// referred to by a token (text, reference or marker) or by the value of an
// entry that is itself referred to. Whatever registered an entry during the
// compression (a result that gave way to its slice, a step of a plugin chain
// that was undone, the slicer's scan for macros and compile commands, a line
// that masking replaced), an entry nothing refers to has no reader and may
// hold what the document must not show. Checked for every fixture (real tool
// output and hand-made), on both roads, with and without the
// version-control plugin's AI-compact mode, and for the documents of the
// fuzz seeds that compress wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../plugins/fixture_file.hpp"
#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/dictionary_engine/dictionary.hpp"
#include "document_round_trip.hpp"

namespace quellarix::dictionary_use_test {
namespace {

namespace fs = std::filesystem;
using core::compression::CompressionOutput;
using core::compression::Token;
using core::dictionary_engine::Dictionary;
using core::dictionary_engine::StringMap;

fs::path tests_root() { return fs::path(QX_TEST_FIXTURES) / ".."; }

enum class Road { Sequential, Parallel };

struct Call {
  Road road = Road::Sequential;
  bool ai_compact = false;
};

using Compressed = test_support::DocumentRoundTrip;

Compressed compress_and_restore(const std::string& text, Call call) {
  auto config = cli::app::standard_config();
  // Any input from 2048 bytes on takes the parallel road.
  if (call.road == Road::Parallel) config.parallel_threshold_bytes = 1;
  config.switches.vcs_ai_compact = call.ai_compact;
  return test_support::document_round_trip(text, std::move(config));
}

// Calls f(reference) for every reference token of `text`: "$" and the run
// of letters, digits and "_" after it, as restoration reads it.
template <class F>
void each_reference(std::string_view text, F&& f) {
  for (size_t at = text.find('$'); at != std::string_view::npos;) {
    const size_t end = core::dictionary_engine::reference_token_end(text, at);
    if (end > at + 1) f(text.substr(at, end - at));
    at = text.find('$', std::max(end, at + 1));
  }
}

// The entries of the document that nothing refers to, as "map: reference".
std::vector<std::string> unreferenced_entries(const CompressionOutput& doc) {
  const Dictionary& d = doc.dictionary;
  const std::vector<std::pair<const char*, const StringMap*>> maps = {
      {"paths", &d.paths}, {"packages", &d.packages}, {"macros", &d.macros}, {"directories", &d.directories},
      {"flags", &d.flags}, {"files", &d.files}, {"aliases", &d.aliases}};
  // A reference names the entry resolution finds for it, or a shield.
  const auto holding = [&](std::string_view ref) -> const StringMap* {
    if (const StringMap* map = d.map_for_reference(ref); map != nullptr && map->contains(std::string(ref))) return map;
    return d.aliases.contains(std::string(ref)) ? &d.aliases : nullptr;
  };
  std::vector<std::pair<const StringMap*, std::string>> used, pending;
  const auto use = [&](std::string_view ref) {
    const StringMap* map = holding(ref);
    if (map == nullptr) return;
    std::pair<const StringMap*, std::string> entry{map, std::string(ref)};
    if (std::find(used.begin(), used.end(), entry) != used.end()) return;
    used.push_back(entry);
    pending.push_back(std::move(entry));
  };
  for (const Token& t : doc.tokens) each_reference(t.str(), use);
  for (const auto& [kind, map] : d.custom) {
    for (const auto& [key, value] : map) each_reference(value, use);
  }
  while (!pending.empty()) {
    const auto [map, ref] = pending.back();
    pending.pop_back();
    each_reference(map->at(ref), use);
  }
  std::vector<std::string> unreferenced;
  for (const auto& [name, map] : maps) {
    for (const auto& [key, value] : *map) {
      if (std::find(used.begin(), used.end(), std::pair<const StringMap*, std::string>{map, key}) == used.end()) {
        unreferenced.push_back(std::string(name) + ": " + key + " = " + value);
      }
    }
  }
  std::sort(unreferenced.begin(), unreferenced.end());
  return unreferenced;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n  " + line;
  return out;
}

// ---- Every fixture ------------------------------------------------------------------

struct FixtureRow {
  std::string file;  // below tests/
  Call call;
};

std::vector<FixtureRow> fixture_rows() {
  std::vector<std::string> files;
  for (const char* dir : {"fixtures/real", "fixtures/handmade"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(tests_root() / dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) files.push_back(fs::relative(it->path(), tests_root()).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<FixtureRow> rows;
  for (const std::string& f : files) {
    for (const Road road : {Road::Sequential, Road::Parallel}) {
      for (const bool ai_compact : {false, true}) rows.push_back({f, {road, ai_compact}});
    }
  }
  return rows;
}

std::string fixture_row_name(const ::testing::TestParamInfo<FixtureRow>& info) {
  std::string name;
  for (char c : info.param.file) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  name += info.param.call.road == Road::Sequential ? "_sequential" : "_parallel";
  return name + (info.param.call.ai_compact ? "_ai_compact" : "");
}

class FixtureDictionaryTest : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(FixtureDictionaryTest, EveryEntryIsReferredTo) {
  const std::optional<std::string> input = test_support::read_file_bytes(tests_root() / GetParam().file);
  ASSERT_TRUE(input.has_value()) << GetParam().file;
  Compressed out;
  ASSERT_NO_THROW(out = compress_and_restore(*input, GetParam().call));
  const std::vector<std::string> unreferenced = unreferenced_entries(out.document);
  EXPECT_TRUE(unreferenced.empty()) << "entries nothing refers to:" << joined(unreferenced);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureDictionaryTest, ::testing::ValuesIn(fixture_rows()), fixture_row_name);

// The fuzz seeds hold documents compress wrote for real outputs
// (tests/fuzz/make_seeds.py): they are documents as a reader gets them.
TEST(SeedDictionaryTest, EveryEntryOfAWrittenDocumentIsReferredTo) {
  size_t documents = 0;
  std::error_code ec;
  for (fs::directory_iterator it(tests_root() / "fuzz" / "corpus", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with("real_doc_")) continue;
    const std::optional<std::string> json = test_support::read_file_bytes(it->path());
    ASSERT_TRUE(json.has_value()) << it->path();
    auto document = core::compression::read_compression_output(*json);
    ASSERT_TRUE(document) << it->path();
    const std::vector<std::string> unreferenced = unreferenced_entries(document.value());
    EXPECT_TRUE(unreferenced.empty()) << it->path().filename() << ": entries nothing refers to:"
                                      << joined(unreferenced);
    ++documents;
  }
  EXPECT_GT(documents, 0u);
}

// ---- Key material a plugin registered before masking --------------------------------

// A private-key block (synthetic material) whose body lines hold "/", in a
// slice a plugin that registers paths takes: the lines may be registered
// while the slice is compressed, and the masking then replaces the block in
// the text. Nothing of the block may stay, in the tokens, the dictionary or
// the restored text.
TEST(MaskedKeyDictionaryTest, NoBodyLineOfAMaskedKeyStays) {
  const std::vector<std::string> body = {
      "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7/synthetic+body",
      "Zm9vYmFyL3N5bnRoZXRpYy9rZXkvbWF0ZXJpYWwvbGluZS90d28vZm9yL3Rlc3Rz",
      "c3ludGhldGljL2tleS9saW5lL3RocmVlL25vdC9hL3JlYWwva2V5L2F0L2FsbA==",
      "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo/abc/def/ghi/jkl/mno/pqr/stu",
  };
  std::string block = "-----BEGIN PRIVATE KEY-----\n";
  for (const std::string& line : body) block += line + "\n";
  block += "-----END PRIVATE KEY-----\n";
  std::string long_toml;
  for (int i = 0; long_toml.size() < 4096; ++i) {
    long_toml += "[tool" + std::to_string(i) + "]\nkey = " + std::to_string(i) + "\n";
  }
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a small TOML tail", block + "[tool]\nkey = 1\n"},
      {"a small INI tail", block + "[server]\nport = 8080\nhost = localhost\n"},
      {"a TOML head", "[tool]\nkey = 1\n" + block},
      {"a long TOML tail", block + long_toml},
      {"two blocks", block + "[tool]\nkey = 1\n" + block},
  };
  for (const Case& c : cases) {
    for (const Road road : {Road::Sequential, Road::Parallel}) {
      SCOPED_TRACE(std::string(c.name) + (road == Road::Sequential ? ", sequential" : ", parallel"));
      Compressed out;
      ASSERT_NO_THROW(out = compress_and_restore(c.text, {road, false}));
      std::string shown;
      for (const Token& t : out.document.tokens) shown.append(t.str()).push_back('\n');
      const Dictionary& d = out.document.dictionary;
      for (const StringMap* map :
           {&d.paths, &d.packages, &d.macros, &d.files, &d.directories, &d.flags, &d.aliases}) {
        for (const auto& [key, value] : *map) shown.append(value).push_back('\n');
      }
      for (const std::string& line : body) {
        // Each "/"-separated piece long enough to be key material.
        for (size_t at = 0; at < line.size();) {
          const size_t slash = std::min(line.find('/', at), line.size());
          const std::string piece = line.substr(at, slash - at);
          at = slash + 1;
          if (piece.size() < 12) continue;
          EXPECT_EQ(shown.find(piece), std::string::npos) << "in the document: " << piece;
          EXPECT_EQ(out.restored.find(piece), std::string::npos) << "restored: " << piece;
        }
      }
      EXPECT_TRUE(unreferenced_entries(out.document).empty()) << joined(unreferenced_entries(out.document));
    }
  }
}

}  // namespace
}  // namespace quellarix::dictionary_use_test
