// Decoders that declare they rewrite lines alone are handed only the lines
// holding their literals. What restoration gives must be what the same
// decoders give when each is shown the whole text: the process's plugins
// restore a table of row documents both ways, rows between untouched lines,
// with CR LF ends, without a final line feed, with references whose values
// hold another decoder's rows. A decoder handed text without its forms
// says so rather than giving a copy back.
//
// Restoration also adds up what the decoders of lines will take from its
// budget before they write, and refuses at once a document it cannot pay
// for. That early refusal must be exact: each decoder's price is what its
// rows take, never more, so a document whose rows take the whole budget to
// the byte still restores, and one that takes a byte per row more is
// refused, as by the same decoders without a price.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix {
namespace {

using core::compression::CompressionOutput;
using core::compression::Token;
using core::dictionary_engine::Dictionary;

// One of the process's plugins, restoring only: shown the whole text when
// `whole_text`, and without a price, so that its lines are restored as they
// come, however many the budget can pay for.
class RestoringOnly : public core::plugin::Plugin {
 public:
  RestoringOnly(const core::plugin::Plugin& plugin, bool whole_text) : plugin_(plugin), whole_text_(whole_text) {}
  std::string_view name() const override { return plugin_.name(); }
  uint8_t priority() const override { return plugin_.priority(); }
  core::plugin::Detection detect(const core::text_slicer::Slice&) const override { return {}; }
  core::plugin::CompressResult compress(const core::text_slicer::Slice&,
                                        const core::plugin::PluginContext&) const override {
    return {};
  }
  std::span<const std::string_view> decoder_literals() const override { return plugin_.decoder_literals(); }
  core::plugin::DecoderReach decoder_reach() const override {
    return whole_text_ ? core::plugin::DecoderReach::Text : plugin_.decoder_reach();
  }
  core::plugin::Decoded decode(std::string_view text, const Dictionary& dict) const override {
    return plugin_.decode(text, dict);
  }

 private:
  const core::plugin::Plugin& plugin_;
  bool whole_text_;
};

core::plugin::PluginList restoring_plugins(bool whole_text) {
  core::plugin::PluginList list;
  for (const auto& plugin : cli::app::plugin_set()->plugins()) {
    list.push_back(std::make_unique<RestoringOnly>(*plugin, whole_text));
  }
  return list;
}

std::string restore(const CompressionOutput& doc, const core::rehydration_pipeline::RehydrationPipeline& pipeline) {
  auto text = pipeline.rehydrate(doc);
  return text ? std::move(text).value() : "error " + text.error().text();
}

TEST(DecoderLinesTest, LinesRestoreAsTheWholeTextDoes) {
  const std::vector<std::string> rows = {
      "$PY|TB", "  pre $PY|TB", "$PY|FL|1|12|run|$PK1", "$PY|FL|1", "$PY|EX|$PK1|boom|and|more", "$PY|EX|x",
      "$ND|EX|TypeError|$M1", "$ND|FR|    |fn|$PK1|3|4", "$ND|FR|  |<anonymous>", "$SYS|Jan  1 00:00:00|$M1|app|12|msg",
      "$SYS|t|h|p||m", "$SYS|short", "$JEX|Exception in thread \"main\" |$PK1|: boom", "$JST|$PK1|run|(A.java:3)",
      "$JCB|$PK2|: cause", "$JEX|", "$JSON|{\"$M1\":[\"$M2\",1]}", "$JSON|", "plain $M1 line", "",
      "x $SYS|t|h|p||m", "$PY|EX|$M3|nested", "PG|pid=7|LOG|$M1", "!MY|tid=3|Note|a | b", "MY|", "x PG|a|b|c",
      "$XC|CD|4|$M1", "$XC|B|2|/usr/bin/touch|-c $PK1", "$XC|C|Touch|$PK1||(in target 'A')", "$XC|PROBE|x3",
      "$XC|B|99999|/x|y",
      // Rows whose values hold the literals of decoders shown the whole text.
      "$PY|EX|$PK3|m", "$ND|EX|$M4|y", "$SC|1"};
  Dictionary dict;
  dict.macros = {{"$M1", "web-01"}, {"$M2", "va\"lue"}, {"$M3", "$SYS|t|h|p||inner"}};
  dict.packages = {{"$PK1", "com.example.App"}, {"$PK2", "$JSON|{\"$M1\":2}"}, {"$PK3", "$YAML|"}};
  dict.macros.emplace("$M4", "PG|x|y");
  core::rehydration_pipeline::RehydrationPipeline lines(cli::app::plugin_set(), dict, true);
  core::rehydration_pipeline::RehydrationPipeline whole(restoring_plugins(true), dict, true);
  size_t documents = 0;
  for (const std::string end : {"\n", "\r\n"}) {
    for (const bool final_end : {true, false}) {
      for (size_t first = 0; first < rows.size(); ++first) {
        std::string text;
        for (size_t i = 0; i < rows.size(); ++i) {
          if (i > 0) text += end;
          text += rows[(first + i) % rows.size()];
        }
        if (final_end) text += end;
        CompressionOutput doc;
        doc.tokens = {Token::text_owned(text)};
        EXPECT_EQ(restore(doc, lines), restore(doc, whole)) << text;
        ++documents;
      }
    }
  }
  EXPECT_EQ(documents, 4 * rows.size());
}

// What the rows restore to, beside lines no decoder touches.
TEST(DecoderLinesTest, RowsBetweenUntouchedLines) {
  Dictionary dict;
  dict.macros = {{"$M1", "web-01"}};
  dict.packages = {{"$PK1", "com.example.App"}};
  core::rehydration_pipeline::RehydrationPipeline pipeline(cli::app::plugin_set(), dict, true);
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a\n$SYS|Jan  1 00:00:00|$M1|app|12|msg\nb\n", "a\nJan  1 00:00:00 web-01 app[12]: msg\nb\n"},
      {"a\r\n$JST|$PK1|run|(A.java:3)\r\nb", "a\r\n\tat com.example.App.run(A.java:3)\r\nb"},
      {"$ND|EX|TypeError|boom\n$M1", "TypeError: boom\nweb-01"},
      {"x\n$JSON|{\"k\":\"$M1\"}", "x\n{\"k\":\"web-01\"}"},
  };
  for (const Case& c : cases) {
    CompressionOutput doc;
    doc.tokens = {Token::text_owned(c.text)};
    EXPECT_EQ(restore(doc, pipeline), c.expected) << c.text;
  }
}

// Every decoder of the process's plugins, shown text that holds none of its
// forms, answers unchanged; what restoration then gives is that text.
TEST(DecoderLinesTest, DecodersAnswerUnchangedForTextWithoutTheirForms) {
  Dictionary dict;
  dict.macros = {{"$M1", "web-01"}};
  const std::vector<std::string> texts = {"", "plain line\n", "a $M1 b\r\nno final line feed",
                                          "x | y $ z\n\n"};
  size_t decoders = 0;
  for (const auto& plugin : cli::app::plugin_set()->plugins()) {
    if (plugin->decoder_literals().empty()) continue;
    ++decoders;
    for (const std::string& text : texts) {
      EXPECT_FALSE(plugin->decode(text, dict).changed()) << plugin->name() << ": " << text;
      EXPECT_EQ(plugin->decompress(text, dict), text) << plugin->name();
    }
  }
  EXPECT_GE(decoders, 12u);
}

// Rows naming "$M1" once, in the field their decoder expands.
struct PricedRow {
  std::string_view plugin;
  std::string_view row;
};
constexpr PricedRow kRows[] = {
    {"json", "$JSON|{\"a\":\"$M1\"}"},
    {"python_traceback", "$PY|FL|12|run|$M1"},
    {"python_traceback", "$PY|EX|$M1|boom"},
    {"syslog", "$SYS|Jan  1 00:00:00|$M1|app|12|started"},
    {"node_error", "$ND|EX|$M1|boom"},
    {"node_error", "$ND|FL|4|fn|$M1|3|4"},
    {"java_stack", "$JEX|Exception in thread \"main\" |$M1|: boom"},
    {"java_stack", "$JST|$M1|run|(A.java:3)"},
    {"java_stack", "$JCB|$M1|: cause"},
};

// 128 rows of a document small enough for the budget's floor (16 MiB): an
// entry of 131,075 bytes adds 131,072 where each row names it, 16 MiB in
// all, the budget to the byte.
constexpr size_t kRowsPerDocument = 128;
constexpr size_t kBudget = size_t{16} << 20;
constexpr size_t kExact = kBudget / kRowsPerDocument + 3;

Dictionary entry_of(size_t size) {
  Dictionary dict;
  std::string value;
  while (value.size() < size) value += "abcdefg ";
  value.resize(size);
  dict.macros = {{"$M1", value}};
  return dict;
}

CompressionOutput document_of(const std::vector<std::string_view>& rows, const Dictionary& dict) {
  std::string text;
  for (size_t i = 0; i < kRowsPerDocument; ++i) text.append(rows[i % rows.size()]).append("\n");
  CompressionOutput doc;
  doc.tokens = {Token::text_owned(text)};
  doc.dictionary = dict;
  return doc;
}

TEST(DecoderLinesTest, RowsTakingTheWholeBudgetRestoreAndOneByteMoreIsRefused) {
  const std::string refused = "error E_REHYDRATION_EXPANSION_LIMIT:" + std::to_string(kBudget);
  std::vector<std::vector<std::string_view>> documents;
  for (const PricedRow& row : kRows) documents.push_back({row.row});
  documents.emplace_back();
  for (const PricedRow& row : kRows) documents.back().push_back(row.row);  // every kind at once
  for (const std::vector<std::string_view>& rows : documents) {
    SCOPED_TRACE(rows.size() == 1 ? std::string(rows.front()) : "every kind");
    for (const size_t size : {kExact, kExact + 1}) {
      const Dictionary dict = entry_of(size);
      const CompressionOutput doc = document_of(rows, dict);
      ASSERT_LE(core::rehydration_pipeline::methods::document_size(doc.tokens, dict), kBudget / 64);
      const core::rehydration_pipeline::RehydrationPipeline with_prices(cli::app::plugin_set(), dict, true);
      const core::rehydration_pipeline::RehydrationPipeline without(restoring_plugins(false), dict, true);
      const std::string priced = restore(doc, with_prices);
      const std::string unpriced = restore(doc, without);
      // Texts of 16 MB: told apart by their starts.
      EXPECT_TRUE(priced == unpriced) << priced.substr(0, 80) << " against " << unpriced.substr(0, 80);
      if (size == kExact) {
        EXPECT_FALSE(priced.starts_with("error ")) << priced.substr(0, 80);
        EXPECT_EQ(priced.find('$'), std::string::npos);
      } else {
        EXPECT_EQ(priced.substr(0, 80), refused);
      }
    }
  }
}

TEST(DecoderLinesTest, EachRowIsPricedAtWhatItsEntryAdds) {
  // The price of a row is its take to the byte (one byte more would refuse
  // a document that restores), and only its own plugin prices it.
  const Dictionary dict = entry_of(kExact);
  std::set<std::string_view> pricing;
  for (const auto& plugin : cli::app::plugin_set()->plugins()) {
    for (const PricedRow& row : kRows) {
      const std::string line = std::string(row.row) + "\n";
      const size_t price = plugin->decode_price(line, dict);
      if (price == 0) continue;
      pricing.insert(plugin->name());
      EXPECT_EQ(plugin->name(), row.plugin) << row.row;
      EXPECT_EQ(price, kExact - 3) << row.row;
    }
  }
  std::set<std::string_view> listed;
  for (const PricedRow& row : kRows) listed.insert(row.plugin);
  EXPECT_EQ(pricing, listed);
}

TEST(DecoderLinesTest, RowsTheDecoderLeavesOrCannotExpandCostNothing) {
  // Malformed rows, unknown references, an anonymous frame, and a field
  // the decoder does not expand (restoration expands that one later, as
  // any text).
  const Dictionary dict = entry_of(64);
  for (const std::string_view line : {"$PY|FL|12|run", "$PY|EX|$M1", "$SYS|t|$M1|app", "$ND|EX|$M1",
                                      "$ND|FL|4|fn|<anonymous>", "$ND|EX|E|$M1", "$JEX|$M1", "$JST|$M9|run|x",
                                      "$JSON|{\"a\":\"$M9\"}", "x $JSON|{\"a\":\"$M1\"}", "plain $M1"}) {
    for (const auto& plugin : cli::app::plugin_set()->plugins()) {
      EXPECT_EQ(plugin->decode_price(std::string(line) + "\n", dict), 0U) << plugin->name() << ": " << line;
    }
  }
}

}  // namespace
}  // namespace quellarix
