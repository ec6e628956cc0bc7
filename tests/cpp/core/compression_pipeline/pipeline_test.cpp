/*
 * Tests the thread pool helpers, the passes that join text tokens, the output counts and whole
 * compressions. A typical compression test builds a text, feeds it to compress_stream and compares
 * the concatenated token texts with the input. The road taken is read from metadata.slice_count:
 * large inputs on the parallel road report 0, while small and sequential ones report how many
 * slices they had. Two stub plugins defined here stand in for real ones, so that peeling,
 * redaction and the rescue of error lines can be checked against exact output.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/compression_pipeline/pipeline.hpp"
#include "core/compression_pipeline/road_pool.hpp"

namespace quellarix::core::compression_pipeline {
namespace {

using compression::MarkerKind;
using compression::Token;
using compression::TokenKind;
using compression::TokenList;

// Appends each token's text as it stands, so a dictionary reference contributes its key, such as
// "$M1", and not the line behind it. Comparing the result with the input therefore also proves
// that no line was replaced by a reference.
std::string joined(const TokenList& tokens) {
  std::string s;
  for (const auto& t : tokens) s.append(t.str());
  return s;
}

// The parallel road's pool, as both builds run it (oneTBB, or plain threads
// under the thread checker).
TEST(RoadPoolTest, RunsEveryIndexAndFollowUpOnceBeforeReturning) {
  constexpr size_t kCount = 64;
  std::vector<std::atomic<int>> runs(kCount);
  // The three inner calls for one index may run on different threads at once, so the counters are
  // atomic. They are read without further waiting, which relies on on_pool returning only after
  // its tasks are done.
  std::vector<std::atomic<int>> nested(kCount);
  on_pool(kCount, [&](size_t i) {
    runs[i].fetch_add(1);
    // The parallel road's adoptions run the pool from inside a task.
    on_pool(3, [&](size_t) { nested[i].fetch_add(1); });
  });
  for (size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(nested[i].load(), 3) << i;
  }

  std::vector<std::atomic<int>> tasks(kCount);
  // Each task owns two slots, 2i and 2i + 1, so task 5 fills 10 and 11. A follow-up that is lost
  // or run twice then shows up at its own index.
  std::vector<std::atomic<int>> followups(2 * kCount);
  on_pool_with_followups(kCount, [&](size_t i, const Later& later) {
    tasks[i].fetch_add(1);
    // The index is captured by value because the follow-up may run after the task's body has
    // returned, when a reference to its parameter would dangle. The counters can be captured by
    // reference, since they outlive the whole pool call.
    later([&, i] { followups[2 * i].fetch_add(1); });
    later([&, i] { followups[2 * i + 1].fetch_add(1); });
  });
  for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(tasks[i].load(), 1) << i;
  for (size_t i = 0; i < 2 * kCount; ++i) EXPECT_EQ(followups[i].load(), 1) << i;

  // A count of zero must return without calling the task even once.
  on_pool(0, [](size_t) { ADD_FAILURE() << "no index to run"; });
  EXPECT_GE(pool_concurrency(), 1u);
}

// An exception thrown in a task or in a follow-up has to reach the thread that called the pool,
// with its type intact, instead of ending the program or being swallowed.
TEST(RoadPoolTest, HandsAFailingTasksExceptionToTheCaller) {
  const auto fail_at_five = [](size_t i) {
    if (i == 5) throw std::runtime_error("task 5");
  };
  EXPECT_THROW(on_pool(8, fail_at_five), std::runtime_error);
  EXPECT_THROW(on_pool_with_followups(8,
                                      [](size_t i, const Later& later) {
                                        if (i == 2) later([] { throw std::runtime_error("follow-up"); });
                                      }),
               std::runtime_error);
  // The pool still serves after a failure.
  std::atomic<int> after{0};
  on_pool(4, [&](size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 4);
}

// Neighbouring texts "a" and "b" become one token although one is borrowed and the other owned,
// while the reference between "b" and "c" keeps those two apart.
TEST(JoinAdjacentTextsTest, JoinsOnlyNeighbouringText) {
  TokenList in;
  in.push_back(Token::text_view("a"));
  in.push_back(Token::text_owned("b"));
  in.push_back(Token::dict_ref("$M1"));
  in.push_back(Token::text_view("c"));
  auto out = CompressionPipeline::join_adjacent_texts(std::move(in));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], Token::text_owned("ab"));
  EXPECT_EQ(out[1], Token::dict_ref("$M1"));
  EXPECT_EQ(out[2], Token::text_owned("c"));

  // An empty text without a text neighbour is kept here, so three tokens stay three. This is where
  // the function differs from fuse_text_runs, which drops such a token.
  TokenList lone;
  lone.push_back(Token::dict_ref("$M1"));
  lone.push_back(Token::text_view(""));
  lone.push_back(Token::dict_ref("$M2"));
  EXPECT_EQ(CompressionPipeline::join_adjacent_texts(std::move(lone)).size(), 3u);
  EXPECT_TRUE(CompressionPipeline::join_adjacent_texts({}).empty());
}

// Eight tokens become four: the empty texts at the start, after "y\r\n" and before "$M2"
// disappear, and "x\n" and "y\r\n" merge. The marker and the references end a run and keep their
// places.
TEST(FuseTextRunsTest, JoinsTextRunsAndDropsEmptyOnes) {
  TokenList in;
  in.push_back(Token::text_view(""));
  in.push_back(Token::dict_ref("$M1"));
  in.push_back(Token::text_view("x\n"));
  in.push_back(Token::text_owned("y\r\n"));
  in.push_back(Token::text_view(""));
  in.push_back(Token::marker(MarkerKind::LogLine, "7"));
  in.push_back(Token::text_view(""));
  in.push_back(Token::dict_ref("$M2"));
  auto out = CompressionPipeline::fuse_text_runs(std::move(in));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], Token::dict_ref("$M1"));
  EXPECT_EQ(out[1], Token::text_owned("x\ny\r\n"));
  // The two pieces come from separate storage, so the joined text cannot be a view of either and
  // has to own its bytes.
  EXPECT_TRUE(out[1].text.is_owned());
  EXPECT_EQ(out[2], Token::marker(MarkerKind::LogLine, "7"));
  EXPECT_EQ(out[3], Token::dict_ref("$M2"));
}

// Tokens move through every list of a compression; a moved, copied or
// appended-to token must keep its text whichever form it holds.
TEST(TokenTextTest, BorrowedAndOwnedSurviveCopyMoveAndAppend) {
  const std::string backing = "borrowed text that is longer than a small string";
  Token view = Token::text_view(backing);
  Token owned = Token::text_owned("owned text that is longer than a small string");
  Token copy_of_view = view;
  Token copy_of_owned = owned;
  // Copying a borrowed token copies only the view, so the copy points at the same bytes and
  // depends on the backing string just as the source does. Copying an owned token duplicates the
  // buffer.
  EXPECT_FALSE(copy_of_view.text.is_owned());
  EXPECT_EQ(copy_of_view.str().data(), backing.data());
  EXPECT_EQ(copy_of_owned.str(), owned.str());
  EXPECT_NE(copy_of_owned.str().data(), owned.str().data());

  Token moved = std::move(copy_of_owned);
  EXPECT_EQ(moved.str(), "owned text that is longer than a small string");
  moved = view;  // owned -> borrowed
  EXPECT_EQ(moved.str(), backing);
  moved = std::move(owned);  // borrowed -> owned
  EXPECT_EQ(moved.str(), "owned text that is longer than a small string");

  // Appending to a view must first take a copy of the borrowed bytes, because they belong to
  // someone else. The earlier copy of the view is untouched and still borrows, which gives
  // into_owned() something to convert below.
  view.text.append("!");
  EXPECT_TRUE(view.text.is_owned());
  EXPECT_EQ(view.str(), backing + "!");
  EXPECT_EQ(backing, "borrowed text that is longer than a small string");
  Token owned_again = std::move(copy_of_view).into_owned();
  EXPECT_TRUE(owned_again.text.is_owned());
  EXPECT_EQ(owned_again.str(), backing);
}

// The token texts hold 2 + 3 + 3 = 8 bytes but the expected size is 12, so the count includes 4
// bytes beyond them. With 3 compressed tokens against 1 original, the savings stop at 0 instead of
// wrapping below zero.
TEST(CountOutputTest, SizesTokensAndRatios) {
  TokenList tokens;
  tokens.push_back(Token::text_owned("ab"));
  tokens.push_back(Token::dict_ref("$M1"));
  tokens.push_back(Token::marker(MarkerKind::LogLine, "xyz"));
  auto m = compression::count_output(tokens, 5, 1);
  EXPECT_EQ(m.compressed_size, 12u);
  EXPECT_EQ(m.compressed_tokens, 3u);
  EXPECT_EQ(m.original_tokens, 1u);
  EXPECT_EQ(m.token_savings, 0u);
  EXPECT_GT(m.token_ratio, 1.0f);
  EXPECT_EQ(m.compression_ratio, 12.0f / 5.0f);

  // With an original size and token count of zero there is nothing to divide by, and both ratios
  // are defined as 1.
  auto empty = compression::count_output({}, 0, 0);
  EXPECT_EQ(empty.compression_ratio, 1.0f);
  EXPECT_EQ(empty.token_ratio, 1.0f);
}

TEST(CompressionPipelineTest, RoadsBySize) {
  // The switch lies at 2048 bytes: 2047 bytes are handled as one slice, while 2048 bytes give one
  // slice for each line, 2048 / 32 = 64. An empty input has no slices at all.
  struct Case { size_t size; uint64_t slice_count; };
  // Lines of 32 bytes; the road decides slice_count.
  for (const Case& c : {Case{0, 0}, Case{2047, 1}, Case{2048, 64}}) {
    // Distinct lines of 32 bytes, so nothing is de-duplicated.
    std::string text;
    for (int i = 0; text.size() < c.size; ++i) {
      std::string line = "distinct line number " + std::to_string(100000 + i);
      line.resize(31, ' ');
      text += line + "\n";
    }
    // Cuts the text to the exact size. For 2047 bytes this leaves 63 full lines and a last one of
    // 31 bytes that has lost its line feed, so an unterminated end is covered too.
    text.resize(c.size);
    CompressionPipeline pipeline(PipelineConfig{}, core::plugin::PluginList{}, metrics::MetricsCollector{});
    auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
    EXPECT_EQ(out.metadata.slice_count, c.slice_count) << c.size;
    EXPECT_EQ(out.metadata.original_size, c.size);
    EXPECT_EQ(joined(out.tokens), text);
  }
}

TEST(CompressionPipelineTest, ParallelRoadKeepsEveryByteInOrder) {
  std::string text;
  // 3 MiB is enough to take the parallel road with default settings. Mixed line ends, an
  // additional empty line after every hundredth line and an unterminated tail would reveal a chunk
  // border that drops, doubles or normalises bytes.
  for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
    text += "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
    if (i % 100 == 0) text += "\n";
  }
  text += "tail without line feed";
  PipelineConfig config;
  CompressionPipeline pipeline(config, core::plugin::PluginList{}, metrics::MetricsCollector{});
  auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
  EXPECT_EQ(out.metadata.slice_count, 0u);
  EXPECT_EQ(joined(out.tokens), text);
}

// The document takes the parallel road's list as it comes: the join leaves
// no two texts side by side and no empty text, wherever chunks meet.
TEST(CompressionPipelineTest, ParallelRoadLeavesNoTwoTextsSideBySide) {
  const std::string repeated = "a repeated line long enough to become a reference\n";
  // The period sets how far apart the repeated lines are: at 2 they alternate with unique lines,
  // at 400 long stretches of text lie between them. Chunk borders thus meet both references and
  // texts.
  for (const int period : {2, 5, 400}) {
    std::string text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
      text += i % period == 0 ? repeated : "line " + std::to_string(i) + "\n";
    }
    CompressionPipeline pipeline(PipelineConfig{}, core::plugin::PluginList{}, metrics::MetricsCollector{});
    auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
    EXPECT_EQ(out.metadata.slice_count, 0u);  // the parallel road
    std::string restored;
    size_t references = 0;
    for (size_t i = 0; i < out.tokens.size(); ++i) {
      const Token& t = out.tokens[i];
      // Expands the reference through the dictionary. at() throws for an unknown key, so a
      // reference without an entry fails the test instead of vanishing from the restored text.
      if (t.kind == TokenKind::DictRef) {
        ++references;
        restored += out.dictionary.macros.at(std::string(t.str()));
        continue;
      }
      ASSERT_EQ(t.kind, TokenKind::Text) << i;
      ASSERT_FALSE(t.str().empty()) << i;
      // The test for index 0 comes first so that i - 1 is never computed for the first token,
      // where the unsigned index would wrap around.
      ASSERT_TRUE(i == 0 || out.tokens[i - 1].kind != TokenKind::Text) << period << " " << i;
      restored += t.str();
    }
    // Without a single reference the output could be one long text, and the check on neighbouring
    // texts would prove nothing.
    EXPECT_GT(references, 0u) << period;
    EXPECT_EQ(restored, text) << period;
  }
}

TEST(CompressionPipelineTest, SequentialRoadKeepsLineEnds) {
  // The run of 3000 letters lifts the input over the 2048-byte limit of the one-slice road. The
  // line feeds end four lines, which matches the slice count below: the lone carriage return in
  // "b\rc" does not end a line.
  std::string text = std::string(3000, 'a') + "\r\n\n\nb\rc\n";
  CompressionPipeline pipeline(PipelineConfig{}, core::plugin::PluginList{}, metrics::MetricsCollector{});
  auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
  ASSERT_EQ(out.tokens.size(), 1u);
  EXPECT_EQ(out.tokens[0].kind, TokenKind::Text);
  EXPECT_EQ(joined(out.tokens), text);
  EXPECT_EQ(out.metadata.slice_count, 4u);
}

}  // namespace
}  // namespace quellarix::core::compression_pipeline

namespace quellarix::core::compression_pipeline {
namespace {

// A "syslog" plugin that only peels: the skin is fixed, the inner text is
// the document's last line.
struct PeelingPlugin : plugin::Plugin {
  std::string skin;
  bool decline = false;
  std::string_view name() const override { return "syslog"; }
  uint8_t priority() const override { return 160; }
  plugin::Detection detect(const text_slicer::Slice&) const override { return {}; }
  plugin::CompressResult compress(const text_slicer::Slice&, const plugin::PluginContext&) const override {
    return {};
  }
  // Removes one closing line feed, then takes what follows the last remaining one. If there is
  // none, rfind returns npos and adding 1 wraps to 0, so a single line is returned whole. The
  // inner text carries no line feed at its end.
  std::optional<plugin::PeeledDocument> peel_document(std::string_view text) const override {
    if (decline) return std::nullopt;
    std::string_view body = text;
    if (body.ends_with('\n')) body.remove_suffix(1);
    return plugin::PeeledDocument{skin, std::string(body.substr(body.rfind('\n') + 1))};
  }
};

// Four lines, far below 2048 bytes, so the document takes the small-input road on which peeling is
// tried. The CRON line comes last and is therefore the one the stub returns as inner text.
const std::string kSyslog =
    "Jan 12 10:00:01 host sshd[1234]: Accepted publickey for root from 10.0.0.1 port 22 ssh2\n"
    "Jan 12 10:00:02 host systemd[1]: Started Session 5 of user root.\n"
    "Jan 12 10:00:03 host kernel: [12345.678] eth0: link up\n"
    "Jan 12 10:00:04 host CRON[99]: (root) CMD (run-parts /etc/cron.hourly)\n";

// Takes over the plugin, so a test must set its skin and decline flag before the call. The name
// and priority in the row repeat what the stub's name() and priority() return; keep them in step.
compression::CompressionOutput compress_with(std::unique_ptr<PeelingPlugin> plugin, const std::string& text) {
  // The row that makes syslog the plugin of a syslog-shaped document.
  static constexpr plugin::PluginDescriptor kRows[] = {
      {"syslog", 160, nullptr, plugin::categories(content_classifier::Category::syslog)}};
  plugin::PluginList plugins;
  plugins.push_back(std::move(plugin));
  PipelineConfig config;
  config.registry = kRows;
  CompressionPipeline pipeline(config, std::move(plugins), metrics::MetricsCollector{});
  return pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
}

TEST(SmallInputPeelTest, PayingPeelPutsTheSkinFirst) {
  auto plugin = std::make_unique<PeelingPlugin>();
  plugin->skin = "[syslog] 4 lines, host";
  const auto out = compress_with(std::move(plugin), kSyslog);
  ASSERT_FALSE(out.tokens.empty());
  // The skin has 22 characters, and the 23rd is the line feed that the pipeline puts between the
  // skin and the inner text.
  EXPECT_EQ(out.tokens[0].str().substr(0, 23), "[syslog] 4 lines, host\n");
  EXPECT_EQ(joined(out.tokens),
            "[syslog] 4 lines, host\nJan 12 10:00:04 host CRON[99]: (root) CMD (run-parts /etc/cron.hourly)");
  EXPECT_EQ(out.metadata.slice_count, 1u);
}

// When the plugin returns an empty skin, the pipeline uses the document's first line in its place.
// The comparison includes that line's line feed, and the size check shows that the peel was used
// and not refused.
TEST(SmallInputPeelTest, EmptySkinIsTheFirstLine) {
  auto plugin = std::make_unique<PeelingPlugin>();
  const auto out = compress_with(std::move(plugin), kSyslog);
  EXPECT_TRUE(joined(out.tokens).starts_with(kSyslog.substr(0, kSyslog.find('\n') + 1)));
  EXPECT_LT(joined(out.tokens).size(), kSyslog.size());
}

// Both cases must return the input unchanged. The costly skin is as long as the whole document, so
// together with the inner line the peeled form would be larger than what it replaces.
TEST(SmallInputPeelTest, DeclinedOrUnpaidPeelGivesTheOneSliceOutput) {
  auto declining = std::make_unique<PeelingPlugin>();
  declining->decline = true;
  EXPECT_EQ(joined(compress_with(std::move(declining), kSyslog).tokens), kSyslog);
  auto costly = std::make_unique<PeelingPlugin>();
  costly->skin = std::string(kSyslog.size(), 's');
  EXPECT_EQ(joined(compress_with(std::move(costly), kSyslog).tokens), kSyslog);
}

TEST(SmallInputPeelTest, TheSkinKeepsTheErrorLinesOfThePeeledLines) {
  auto plugin = std::make_unique<PeelingPlugin>();
  plugin->skin = "[syslog] 4 lines, host";
  std::string text = kSyslog;
  // 31 is the length of the replaced sentence, so the line's prefix and line feed stay. The stub
  // knows nothing of this line; the pipeline itself has to put it between the skin and the inner
  // text, while the harmless kernel line stays out.
  text.replace(text.find("Started Session 5 of user root."), 31, "error: disk full on /var/log");
  const auto out = compress_with(std::move(plugin), text);
  EXPECT_EQ(joined(out.tokens),
            "[syslog] 4 lines, host\nJan 12 10:00:02 host systemd[1]: error: disk full on /var/log\n"
            "Jan 12 10:00:04 host CRON[99]: (root) CMD (run-parts /etc/cron.hourly)");
}

// A plugin that sums every slice up in one line: it loses error lines and
// shows what it was given of a secret.
struct SummingPlugin : plugin::Plugin {
  std::string_view name() const override { return "summing"; }
  uint8_t priority() const override { return 100; }
  plugin::Detection detect(const text_slicer::Slice&) const override { return 0.9f; }
  plugin::CompressResult compress(const text_slicer::Slice& slice, const plugin::PluginContext&) const override {
    // If the slice has no line feed, find returns npos and substr yields the whole slice. The line
    // feeds counted below cover the first line too, so a header with seven lines after it is
    // summed up as "(8 lines)".
    const std::string_view first = slice.content.substr(0, slice.content.find('\n'));
    plugin::CompressResult r;
    r.tokens.push_back(compression::Token::text_owned(
        std::string(first) + " (" + std::to_string(std::count(slice.content.begin(), slice.content.end(), '\n')) +
        " lines)\n"));
    r.plugin_name = name();
    return r;
  }
};

// Runs one text with a high and a very low parallel threshold and expects identical tokens. On
// either road secrets must be masked before they show in the output, and error lines that the
// plugin threw away must come back.
TEST(CompressionPipelineTest, NetsHoldOnEveryRoadAndGiveOneDocument) {
  std::string text;
  for (int block = 0; text.size() < 6000; ++block) {
    text += "block " + std::to_string(block) + " token=s3cretvalue" + std::to_string(block) + "\n";
    for (int i = 0; i < 6; ++i) text += "step " + std::to_string(i) + " of block " + std::to_string(block) + " ok\n";
    // Blocks 1, 4, 7 and so on get a failing line, so blocks with and without something to rescue
    // follow each other.
    if (block % 3 == 1) text += "step 6 of block " + std::to_string(block) + " failed: disk full\n";
    text += "\n";
  }
  std::vector<compression::TokenList> outputs;
  for (uint64_t threshold : {uint64_t{1048576}, uint64_t{1}}) {
    PipelineConfig config;
    config.parallel_threshold_bytes = threshold;
    plugin::PluginList plugins;
    plugins.push_back(std::make_unique<SummingPlugin>());
    CompressionPipeline pipeline(config, std::move(plugins), metrics::MetricsCollector{});
    const auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
    const std::string compact = joined(out.tokens);
    EXPECT_EQ(compact.find("s3cretvalue"), std::string::npos);
    // Block 1 has its header, six steps and the failing line, hence 8 lines; the empty line after
    // it is not counted. The rescued line must stand directly after the summary of its own block.
    EXPECT_NE(compact.find("block 1 token=[SEC] (8 lines)\nstep 6 of block 1 failed: disk full\n"), std::string::npos);
    for (size_t at = 0; (at = text.find(" failed: disk full", at)) != std::string::npos; ++at) {
      // The line starts one past the previous line feed, so the distance between the two line
      // feeds is its length with its own line feed included. Block 0 has no failing line, so a
      // previous line feed is always found.
      const std::string line = text.substr(text.rfind('\n', at) + 1, text.find('\n', at) - text.rfind('\n', at));
      EXPECT_NE(compact.find(line), std::string::npos) << line;
    }
    EXPECT_LT(out.metadata.compressed_size, text.size());
    outputs.push_back(out.tokens);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// The user's redaction files apply to every result, read once for the call.
TEST(CompressionPipelineTest, UserRulesAndAllowListReachEveryResult) {
  namespace fs = std::filesystem;
  // The redaction files are found through the working directory, which belongs to the whole
  // process, so it is remembered here and restored before the directory is deleted. The process id
  // in the name keeps simultaneous runs apart.
  const fs::path previous = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("qx_nets_user_files_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  // Each stream is a temporary that closes at the end of its statement, so the contents are on
  // disk before the pipeline is constructed and reads them.
  std::ofstream(".quellarix-redact.toml") << "ACME-[0-9]+\n";
  std::ofstream(".quellarix-redact-allowlist") << "ACME-42\n";
  plugin::PluginList plugins;
  plugins.push_back(std::make_unique<SummingPlugin>());
  CompressionPipeline pipeline(PipelineConfig{}, std::move(plugins), metrics::MetricsCollector{});
  fs::remove(".quellarix-redact.toml");  // read already: the call keeps what it read
  const auto out = pipeline.compress_stream(
      stream_reader::StreamReader::from_str_owned("ticket ACME-7 and ACME-42 = build 7\nsecond line of the report\n"));
  fs::current_path(previous);
  fs::remove_all(dir);
  // Both ticket numbers match the user's pattern, but ACME-42 is on the allow list and stays,
  // while ACME-7 becomes "[UR]". The plugin's one-line summary shows that the rules apply to
  // plugin results.
  EXPECT_EQ(joined(out.tokens), "ticket [UR] and ACME-42 = build 7 (2 lines)\n");
}

TEST(CompressionPipelineTest, RepeatedLineAfterPendingParagraphKeepsOrder) {
  // The paragraph "a/b" is still pending when the first repeat arrives; the
  // line repeats often enough for its reference to pay for its legend line.
  const std::string repeated = "first repeated line of text\n";
  // The first occurrence stays in the text and the next two become references. The filler lifts
  // the text over 2048 bytes, onto the road that works line by line, and each filler line holds
  // the size so far, so none repeats.
  std::string text = repeated + "second line\n" + repeated + repeated;
  while (text.size() < 2100) text += "filler line number " + std::to_string(text.size()) + "\n";
  CompressionPipeline pipeline(PipelineConfig{}, core::plugin::PluginList{}, metrics::MetricsCollector{});
  auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
  ASSERT_GE(out.tokens.size(), 4u);
  // The waiting paragraph must be written out before the first reference; otherwise "$M1" would
  // come ahead of text that precedes it in the input.
  EXPECT_EQ(out.tokens[0].str(), repeated + "second line\n");
  EXPECT_EQ(out.tokens[1], compression::Token::dict_ref("$M1"));
  EXPECT_EQ(out.tokens[2], compression::Token::dict_ref("$M1"));
  EXPECT_EQ(out.dictionary.macros.at("$M1"), repeated);
}

TEST(CompressionPipelineTest, DocumentThatWouldGrowIsTheInputAsOneText) {
  // One repeat of a short line: "$M1" and its legend line cost more than the
  // line it stands for, so the document is the input as it came in.
  std::string text = "first repeated line of text\nsecond line\nfirst repeated line of text\n";
  while (text.size() < 2100) text += "filler line number " + std::to_string(text.size()) + "\n";
  CompressionPipeline pipeline(PipelineConfig{}, core::plugin::PluginList{}, metrics::MetricsCollector{});
  auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
  ASSERT_EQ(out.tokens.size(), 1u);
  EXPECT_EQ(out.tokens[0], compression::Token::text_owned(text));
  // Falling back to the input must also discard the dictionary built on the way, or the document
  // would carry a legend that no token uses.
  EXPECT_EQ(out.dictionary, dictionary_engine::Dictionary{});
  EXPECT_EQ(out.metadata.compressed_size, text.size());
  EXPECT_EQ(out.metadata.original_size, text.size());
  EXPECT_EQ(out.metadata.compression_ratio, 1.0f);
  // The slice count still reports the lines that were processed, although the output is a single
  // text.
  EXPECT_EQ(out.metadata.slice_count, static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')));
  EXPECT_FALSE(out.metadata.base_timestamp.has_value());
}

}  // namespace
}  // namespace quellarix::core::compression_pipeline

namespace quellarix::core::compression_pipeline {
namespace {

TEST(CompressionPipelineTest, RegroupingKeepsEveryLineOnTheSequentialRoad) {
  std::string text;
  for (int i = 0; text.size() < 4096; ++i) {
    // Alternating the two worker tags gives the regrouping lines to bring together, and the step
    // number makes each line unique, so a lost or doubled line cannot hide behind an equal one.
    text += "[" + std::string(i % 2 ? "worker-a" : "worker-b") + "] step " + std::to_string(i) + "\n";
  }
  PipelineConfig config;
  config.reorder.enabled = true;
  config.parallel_threshold_bytes = 1;  // regrouping keeps even this on the sequential road
  CompressionPipeline pipeline(config, core::plugin::PluginList{}, metrics::MetricsCollector{});
  auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
  // A count above zero shows that the sequential road ran despite the threshold of one byte.
  EXPECT_GT(out.metadata.slice_count, 0u);
  const std::string restored = joined(out.tokens);
  EXPECT_EQ(std::count(restored.begin(), restored.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
  std::vector<std::string> in_lines, out_lines;
  // Splits the input and the output in the same way and sorts both lists. Regrouping may change
  // the order, so only the set of lines and how often each occurs can be compared.
  for (auto* pair : {&in_lines, &out_lines}) {
    const std::string& s = pair == &in_lines ? text : restored;
    size_t start = 0;
    for (size_t lf; (lf = s.find('\n', start)) != std::string::npos; start = lf + 1) {
      pair->push_back(s.substr(start, lf - start));
    }
    std::sort(pair->begin(), pair->end());
  }
  EXPECT_EQ(in_lines, out_lines);  // same lines, possibly regrouped
}

}  // namespace
}  // namespace quellarix::core::compression_pipeline
