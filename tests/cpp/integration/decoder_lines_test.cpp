// Decoders that declare they rewrite lines alone are handed only the lines
// holding their literals. What restoration gives must be what the same
// decoders give when each is shown the whole text: the process's plugins
// restore a table of row documents both ways, rows between untouched lines,
// with CR LF ends, without a final line feed, with references whose values
// hold another decoder's rows. A decoder handed text without its forms
// says so rather than giving a copy back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix {
namespace {

using core::compression::CompressionOutput;
using core::compression::Token;
using core::dictionary_engine::Dictionary;

// One of the process's plugins, shown the whole text when it restores.
class WholeTextDecoder : public core::plugin::Plugin {
 public:
  explicit WholeTextDecoder(const core::plugin::Plugin& plugin) : plugin_(plugin) {}
  std::string_view name() const override { return plugin_.name(); }
  uint8_t priority() const override { return plugin_.priority(); }
  core::plugin::Detection detect(const core::text_slicer::Slice&) const override { return {}; }
  core::plugin::CompressResult compress(const core::text_slicer::Slice&,
                                        const core::plugin::PluginContext&) const override {
    return {};
  }
  std::span<const std::string_view> decoder_literals() const override { return plugin_.decoder_literals(); }
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Text; }
  core::plugin::Decoded decode(std::string_view text, const Dictionary& dict) const override {
    return plugin_.decode(text, dict);
  }

 private:
  const core::plugin::Plugin& plugin_;
};

core::plugin::PluginList whole_text_plugins() {
  core::plugin::PluginList list;
  for (const auto& plugin : cli::app::plugin_set()->plugins()) {
    list.push_back(std::make_unique<WholeTextDecoder>(*plugin));
  }
  return list;
}

std::string restore(const CompressionOutput& doc, core::rehydration_pipeline::RehydrationPipeline& pipeline) {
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
  core::rehydration_pipeline::RehydrationPipeline whole(whole_text_plugins(), dict, true);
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

}  // namespace
}  // namespace quellarix
