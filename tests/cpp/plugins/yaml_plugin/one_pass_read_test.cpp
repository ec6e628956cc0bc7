// The document reading builds its node graph from the parse events in one
// pass; held here against yaml-cpp's own loader on the same texts.
#include <gtest/gtest.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugins/yaml_plugin/document.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::yaml_plugin {
namespace {

namespace fs = std::filesystem;
using Kind = YamlValue::Kind;

// With this prefix, the shorthand !!str is the full tag tag:yaml.org,2002:str, the form that
// yaml-cpp reports on a node.
constexpr std::string_view kCore = "tag:yaml.org,2002:";

// Counts events and stops past a cap, so the loader below only sees texts
// whose parse ends.
class Bounded final : public YAML::EventHandler {
 public:
  explicit Bounded(size_t cap) : cap_(cap) {}
  void OnDocumentStart(const YAML::Mark&) override { count(); }
  void OnDocumentEnd() override { count(); }
  void OnNull(const YAML::Mark&, YAML::anchor_t) override { count(); }
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override { count(); }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override { count(); }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    count();
  }
  void OnSequenceEnd() override { count(); }
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    count();
  }
  void OnMapEnd() override { count(); }

 private:
  void count() {
    // Event number cap + 1 throws. The exception leaves HandleNextDocument in the middle of the
    // parse, and read_by_loader catches it as a refusal.
    if (++events_ > cap_) throw std::length_error("cap");
  }
  size_t cap_;
  size_t events_ = 0;
};

// The reference: yaml-cpp's loader and a plain walk over its nodes with the
// reading's rules (core-schema resolution of plain scalars, core tags
// dropped where they say what the node is anyway, other tags kept, repeated
// keys and too deep or too large graphs refused).
struct Walk {
  // Nodes the walk may still visit, shared by the whole recursion. A node reached through an alias
  // is charged again on each visit, so the limit holds for the expanded tree, not for the shared
  // graph.
  size_t budget;
  std::optional<YamlValue> operator()(const YAML::Node& node, size_t depth) {
    // The root has depth 0, so a node at depth 256 still reads and one at 257 refuses the text.
    // This is also what ends the walk on a sequence that holds itself, as in the seed r: &r [1,
    // *r].
    if (depth > 256 || budget == 0) return std::nullopt;
    --budget;
    const std::string tag = node.Tag();
    // yaml-cpp gives "?" to plain scalars without a tag and "!" to quoted ones, so both count as
    // untagged here. The scalar case below has to tell them apart again.
    const bool untagged = tag.empty() || tag == "?" || tag == "!";
    const auto core = [&](std::string_view name) { return tag == std::string(kCore) + std::string(name); };
    const auto keep = [&](YamlValue v, std::string_view name) {
      return untagged || core(name) ? v : YamlValue::tagged(tag, std::move(v));
    };
    switch (node.Type()) {
      case YAML::NodeType::Null:
        if (untagged || core("null")) return YamlValue::null();
        // An explicit !!str on a missing value makes it an empty string rather than null.
        if (core("str")) return YamlValue::string("");
        return YamlValue::tagged(tag, YamlValue::null());
      case YAML::NodeType::Scalar: {
        const std::string& text = node.Scalar();
        const Kind resolved = resolve_plain_scalar(text);
        // Only a plain scalar gets its kind from its text. When it stays a string, the plain flag
        // is set, because the writer's choice of quotes depends on it.
        if (tag == "?") return resolved == Kind::String ? YamlValue::string(text, true) : YamlValue::scalar(resolved, text);
        if (tag.empty() || tag == "!" || core("str")) return YamlValue::string(text);
        // A core tag is dropped only if the text resolves to that kind. !!float also accepts an
        // integer text: !!float 3 resolves to Int and stays an Int scalar with the text 3.
        if ((core("int") && resolved == Kind::Int) || (core("bool") && resolved == Kind::Bool) ||
            (core("float") && (resolved == Kind::Float || resolved == Kind::Int)) ||
            (core("null") && resolved == Kind::Null)) {
          return resolved == Kind::Null ? YamlValue::null() : YamlValue::scalar(resolved, text);
        }
        // Left here are foreign tags and core tags the text does not fit, such as !!binary aGk=.
        // The tag is kept around a string.
        return YamlValue::tagged(tag, YamlValue::string(text));
      }
      case YAML::NodeType::Sequence: {
        std::vector<YamlValue> items;
        for (const YAML::Node& item : node) {
          std::optional<YamlValue> v = (*this)(item, depth + 1);
          // One refused child refuses the whole document; no partial tree is returned.
          if (!v) return std::nullopt;
          items.push_back(std::move(*v));
        }
        return keep(YamlValue::sequence(std::move(items)), "seq");
      }
      case YAML::NodeType::Map: {
        std::vector<YamlValue::Pair> pairs;
        for (const auto& entry : node) {
          std::optional<YamlValue> k = (*this)(entry.first, depth + 1);
          if (!k) return std::nullopt;
          std::optional<YamlValue> v = (*this)(entry.second, depth + 1);
          if (!v) return std::nullopt;
          // Keys are compared after resolution, by value and kind, so 1 and '1' are two keys while
          // two equal collections are a repeat.
          for (const auto& p : pairs) {
            if (p.first == *k) return std::nullopt;
          }
          pairs.emplace_back(std::move(*k), std::move(*v));
        }
        return keep(YamlValue::mapping(std::move(pairs)), "map");
      }
      default:
        return std::nullopt;
    }
  }
};

std::optional<YamlValue> read_by_loader(const std::string& text) {
  // This must come before any yaml-cpp call, since its parser recurses with the nesting of the
  // text.
  if (estimate_nesting(text) > 256) return std::nullopt;
  std::vector<YAML::Node> documents;
  try {
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    // The cap grows with the text: 10 bytes allow 4 * 10 + 64 = 104 events.
    Bounded bounded(4 * text.size() + 64);
    size_t count = 0;
    while (parser.HandleNextDocument(bounded)) ++count;
    // Zero documents are refused just like two or more, so at(0) below always has an element.
    if (count != 1) return std::nullopt;
    // The second parse builds the nodes, and runs only once the counting pass has shown that the
    // text ends.
    documents = YAML::LoadAll(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Sixteen nodes per byte, held between 4096 and 4194304: 100 bytes get 4096, 1000 bytes get
  // 16000, and the upper limit is reached at 262144 bytes.
  const size_t budget = std::min<size_t>(std::max<size_t>(text.size() * 16, 4096), size_t{1} << 22);
  return Walk{budget}(documents.at(0), 0);
}

// Equal values, and equal where layout shows too: each string's plain flag.
void expect_same(const std::optional<YamlValue>& a, const std::optional<YamlValue>& b, const std::string& text) {
  // A failed ASSERT returns from this helper only, so the calling test goes on with its next text.
  ASSERT_EQ(a.has_value(), b.has_value()) << text;
  if (!a) return;
  EXPECT_EQ(*a, *b) << text;
  EXPECT_EQ(write_yaml_document(*a), write_yaml_document(*b)) << text;
}

TEST(YamlOnePassReadTest, ReadsAsTheLoaderOnMutatedDocuments) {
  const std::vector<std::string> seeds = {
      "a: 1\nb: [x, y]\nc: {d: e}\n",
      "base: &b {x: 1, y: [1, 2]}\ncopy: *b\nlist:\n  - *b\n  - &s str\n  - *s\n",
      "? [k, l]\n: v\n? {m: n}\n: w\n",
      "t: !thing {y: 2}\nbin: !!binary aGk=\nn: !!null ''\ns: !!str 5\ni: !!int 0x1F\nf: !!float 3\n",
      "- a\n- - b\n  - c\n- d: e\n  f: g\n",
      "r: &r [1, *r]\n", "k: |\n  text\n  more\nl: >-\n  folded\n",
      "---\na: 1\n...\n", "a: 1\n---\nb: 2\n", "'q': \"w\"\n~: null\n", "{a: [b, {c: d}], e: f}\n",
      "Loading: \nLoading: 0\n", "plain text\nmore text\n", "a: b: c\n", "x:\ny\n",
  };
  const std::vector<std::string> pieces = {"a", ":", ": ", "- ", "\n", "  ", "[", "]", "{", "}", ",", "&a ",
                                           "*a", "!t ", "!!str ", "? ", "'", "\"", "|", ">", "#", "---",
                                           "~", "0x1", "\t"};
  // The fixed seed gives the same random numbers on each run, so a failing text can be met again.
  std::mt19937 rng(16);
  size_t documents = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 1500; ++i) {
      // The first round takes the seed unedited, so each listed text is itself compared.
      const std::string text = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      const std::optional<YamlValue> read = read_yaml_document(text);
      documents += read ? 1 : 0;
      expect_same(read, read_by_loader(text), text);
    }
  }
  EXPECT_GT(documents, 5000u);  // enough texts of both answers
}

TEST(YamlOnePassReadTest, ReadsTheFixturesAsTheLoader) {
  const fs::path root = fs::path(QX_TEST_FIXTURES) / ".." / "fixtures";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The limit of 262144 bytes is the size at which the node budget in read_by_loader stops
    // growing.
    if (!entry.is_regular_file() || entry.file_size() > (size_t{256} << 10)) continue;
    // Binary mode keeps line endings as stored, so both readers get the file's exact bytes.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expect_same(read_yaml_document(text), read_by_loader(text), entry.path().string());
  }
}

}  // namespace
}  // namespace quellarix::plugins::yaml_plugin
