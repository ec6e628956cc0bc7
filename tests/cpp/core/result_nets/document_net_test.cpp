#include "core/result_nets/document_net.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/text/text.hpp"

namespace quellarix::core::result_nets {
namespace {

using compression::CompressionOutput;
using compression::Token;

CompressionOutput document(std::initializer_list<Token> tokens) {
  CompressionOutput out;
  for (const Token& t : tokens) out.tokens.push_back(t);
  return out;
}

TEST(ReaderBytesTest, TokensAndOneLegendLinePerEntryUsed) {
  CompressionOutput doc = document({Token::text_owned("cc $P1/a.c $P1/b.c\n"), Token::dict_ref("$M1"),
                                    Token::marker(compression::MarkerKind::LogLine, "abc")});
  doc.dictionary.paths["$P1"] = "$D1/src";
  doc.dictionary.directories["$D1"] = "/home/user/project";
  doc.dictionary.macros["$M1"] = "repeated line\n";
  doc.dictionary.macros["$M2"] = "not used by any token";
  // 19 + 3 + (3 + 4) of tokens; "$P1=/home/user/project/src\n" is 27 bytes,
  // "$M1=repeated line\n\n" 19; the unused entry costs nothing.
  EXPECT_EQ(reader_bytes(doc.tokens, doc.dictionary), 19u + 3u + 7u + 27u + 19u);
}

TEST(SealDocumentTest, AShorterDocumentStaysItsDictionaryMasked) {
  const std::string input(200, 'x');
  CompressionOutput doc = document({Token::text_owned("summary $M1 $C1\n")});
  doc.dictionary.macros["$M1"] = "password=hunter22";
  doc.dictionary.flags["$C1"] = "gcc -DAPI_KEY=abc123def -c a.c";
  EXPECT_FALSE(seal_document(doc, input, input.size(), redaction::Redactor(), {}));
  EXPECT_EQ(doc.tokens[0].str(), "summary $M1 $C1\n");
  EXPECT_EQ(doc.dictionary.macros.at("$M1"), "password=[SEC]");
  EXPECT_EQ(doc.dictionary.flags.at("$C1"), "gcc -DAPI_KEY=[SEC] -c a.c");
}

// An entry registered from a line before its secret was masked leaves with
// it: dropped when nothing refers to it, a marker when something does. A
// value the masked input still shows, and one of a line without secrets,
// stays.
TEST(SealDocumentTest, EntriesHoldingOnlyMaskedTextLeave) {
  const std::string input =
      "note = \"SecretAccessKey: /wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL\"\n"
      "token=/srv/shared/tok/abcdef0123 and again /srv/shared/tok\n"
      "build /usr/lib/gcc ok" + std::string(200, ' ') + "\n";
  CompressionOutput doc = document({Token::text_owned("note = \"SecretAccessKey: [SEC]\"\n$P3 $P2\nbuild $P4 ok\n")});
  doc.dictionary.paths["$P1"] = "/wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL";
  doc.dictionary.paths["$P2"] = "/srv/shared/tok/abcdef0123";
  doc.dictionary.paths["$P3"] = "/srv/shared/tok";
  doc.dictionary.paths["$P4"] = "/usr/lib/gcc";
  EXPECT_FALSE(seal_document(doc, input, input.size(), redaction::Redactor(), {}));
  EXPECT_FALSE(doc.dictionary.paths.contains("$P1"));
  EXPECT_EQ(doc.dictionary.paths.at("$P2"), "[SEC]");
  EXPECT_EQ(doc.dictionary.paths.at("$P3"), "/srv/shared/tok");
  EXPECT_EQ(doc.dictionary.paths.at("$P4"), "/usr/lib/gcc");
}

TEST(SealDocumentTest, ADocumentThatWouldGrowIsTheInputAsOneText) {
  const std::string input = "\x1b[31mred\x1b[0m line with token=abcdef123\n";
  CompressionOutput doc = document({Token::text_owned("$M1 and a little more"), Token::dict_ref("$M1")});
  doc.dictionary.macros["$M1"] = "some long repeated line of text";
  EXPECT_TRUE(seal_document(doc, input, input.size(), redaction::Redactor(), {}));
  ASSERT_EQ(doc.tokens.size(), 1u);
  // As the pass-through road writes it: escape sequences gone, secrets masked.
  EXPECT_EQ(doc.tokens[0], Token::text_owned("red line with token=[SEC]\n"));
  EXPECT_EQ(doc.dictionary, dictionary_engine::Dictionary{});
  // An empty input has nothing to fall back to and nothing that grows.
  CompressionOutput empty;
  EXPECT_FALSE(seal_document(empty, "", 0, redaction::Redactor(), {}));
}

TEST(SealDocumentTest, ReferenceTokensThatDoNotPayAreWrittenOut) {
  const std::string line = "a line of forty bytes repeated here....\n";
  // Used once, "$M1" and its legend line cost more than the line; used five
  // times, "$M2" pays. A reference inside a text stays for the slice nets.
  CompressionOutput doc = document({Token::text_owned(line), Token::dict_ref("$M1"), Token::text_owned("x\n"),
                                    Token::dict_ref("$M2"), Token::dict_ref("$M2"), Token::dict_ref("$M2"),
                                    Token::dict_ref("$M2"), Token::dict_ref("$M2"), Token::text_owned("see $M3\n"),
                                    Token::dict_ref("$M3")});
  doc.dictionary.macros["$M1"] = line;
  doc.dictionary.macros["$M2"] = "another line of forty bytes, repeated.\n";
  doc.dictionary.macros["$M3"] = "a line named in a text\n";
  const std::string input(2000, 'x');
  EXPECT_FALSE(seal_document(doc, input, input.size(), redaction::Redactor(), {}));
  ASSERT_EQ(doc.tokens.size(), 8u);
  EXPECT_EQ(doc.tokens[0], Token::text_owned(line + line + "x\n"));
  EXPECT_EQ(doc.tokens[1], Token::dict_ref("$M2"));
  EXPECT_EQ(doc.tokens[7], Token::dict_ref("$M3"));
  EXPECT_FALSE(doc.dictionary.macros.contains("$M1"));
  EXPECT_TRUE(doc.dictionary.macros.contains("$M2"));
}

TEST(SealDocumentTest, AnUnpaidEntryThatAnotherValueNamesStays) {
  const std::string line = "a line of forty bytes repeated here....\n";
  const std::string naming = "this line of forty bytes names $M1 ...\n";
  CompressionOutput doc = document({Token::text_owned(line), Token::dict_ref("$M1"), Token::dict_ref("$M4"),
                                    Token::dict_ref("$M4"), Token::dict_ref("$M4"), Token::dict_ref("$M4"),
                                    Token::dict_ref("$M4"), Token::dict_ref("$M5")});
  doc.dictionary.macros["$M1"] = line;
  doc.dictionary.macros["$M4"] = naming;
  doc.dictionary.macros["$M5"] = line + "!";  // unpaid, named by no value
  const std::string input(2000, 'x');
  EXPECT_FALSE(seal_document(doc, input, input.size(), redaction::Redactor(), {}));
  EXPECT_EQ(doc.tokens.front(), Token::text_owned(line + line));
  EXPECT_EQ(doc.tokens.back(), Token::text_owned(line + "!"));
  EXPECT_TRUE(doc.dictionary.macros.contains("$M1"));  // "$M4" still names it
  EXPECT_TRUE(doc.dictionary.macros.contains("$M4"));
  EXPECT_FALSE(doc.dictionary.macros.contains("$M5"));
}

// The seal weighs the document a reader gets once references are written
// out and unused entries have left, without reading the tokens again
// where it can tell what changed: a document exactly as long as the input
// stays, one byte longer falls back. Written-out values that join a text
// may make a reference neither part showed ("$P1" + "2" is "$P12"), and a
// value may name entries of its own.
TEST(SealDocumentTest, WeighsWhatAReaderGetsAfterWritingReferencesOut) {
  const std::string pays = "a line of text long enough to pay for its legend line, used by tokens\n";
  struct Case {
    const char* name;
    std::vector<Token> tokens;
    std::vector<std::pair<std::string, std::string>> macros, paths;
  };
  const std::vector<Case> cases = {
      {"a joined value makes a reference",
       {Token::text_owned("at $P1"), Token::dict_ref("$M1"), Token::text_owned(" done\n")},
       {{"$M1", "2"}},
       {{"$P1", "/srv/short"}, {"$P12", "/srv/a/much/longer/path/than/the/other/one"}}},
      {"a joined value ends a reference",
       {Token::text_owned("at $P12"), Token::dict_ref("$M1")},
       {{"$M1", "x"}},
       {{"$P1", "/srv/short"}, {"$P12", "/srv/a/much/longer/path/than/the/other/one"}}},
      {"a written value names an entry",
       {Token::text_owned("head\n"), Token::dict_ref("$M1"), Token::dict_ref("$M2"), Token::dict_ref("$M2"),
        Token::dict_ref("$M2"), Token::dict_ref("$M2")},
       {{"$M1", "see $P1\n"}, {"$M2", pays}},
       {{"$P1", "/srv/build/output/of/the/project"}}},
      {"unused entries leave",
       {Token::text_owned("at $P2/main.c\n"), Token::dict_ref("$M1"), Token::dict_ref("$M2"),
        Token::dict_ref("$M2"), Token::dict_ref("$M2")},
       {{"$M1", "short\n"}, {"$M2", pays}, {"$M3", "only a result that gave way used this"}},
       {{"$P1", "/srv/build"}, {"$P2", "$P1/src"}, {"$P3", "/srv/unused/by/any/token"}}},
  };
  for (const Case& c : cases) {
    const auto fresh = [&] {
      CompressionOutput doc;
      doc.tokens = c.tokens;
      for (const auto& [k, v] : c.macros) doc.dictionary.macros[k] = v;
      for (const auto& [k, v] : c.paths) doc.dictionary.paths[k] = v;
      return doc;
    };
    const std::string input(4000, 'x');
    CompressionOutput sealed = fresh();
    ASSERT_FALSE(seal_document(sealed, input, input.size(), redaction::Redactor(), {})) << c.name;
    const uint64_t read = reader_bytes(sealed.tokens, sealed.dictionary);
    CompressionOutput exact = fresh();
    EXPECT_FALSE(seal_document(exact, input, read, redaction::Redactor(), {})) << c.name;
    EXPECT_EQ(exact.tokens, sealed.tokens) << c.name;
    CompressionOutput longer = fresh();
    EXPECT_TRUE(seal_document(longer, input, read - 1, redaction::Redactor(), {})) << c.name;
  }
}

TEST(SealDocumentTest, TaintedEntriesGoOrShowOnlyAMarker) {
  const std::string input(500, 'x');
  CompressionOutput doc = document({Token::text_owned("value $M2 $M3\n")});
  doc.dictionary.macros["$M1"] = "hunter2supersecret";
  doc.dictionary.macros["$M2"] = "hunter3supersecret";
  doc.dictionary.macros["$M3"] = "harmless macro text";
  EXPECT_FALSE(seal_document(doc, input, input.size(), redaction::Redactor(), {"$M1", "$M2"}));
  EXPECT_FALSE(doc.dictionary.macros.contains("$M1"));       // nobody refers to it
  EXPECT_EQ(doc.dictionary.macros.at("$M2"), "[SEC]");       // a token still does
  EXPECT_EQ(doc.dictionary.macros.at("$M3"), "harmless macro text");
}

// An entry that no token refers to, directly or through the entries it
// refers to, leaves the document, whatever registered it: a result that gave
// way to its slice, the slicer's scan for compile commands. An entry a kept
// token refers to, directly or through another entry, or that a file or
// custom value names, stays. Entries that leave leave their numbers unused.
TEST(SealDocumentTest, EntriesNoTokenUsesLeave) {
  const std::string input(500, 'x');
  CompressionOutput doc = document({Token::text_owned("at $P2/main.c\n"), Token::dict_ref("$M1"),
                                    Token::dict_ref("$M1"), Token::dict_ref("$M1")});
  doc.dictionary.paths["$P1"] = "/srv/build";
  doc.dictionary.paths["$P2"] = "$P1/src";
  doc.dictionary.paths["$P3"] = "$P6/coreutils";  // only a result that gave way used it
  doc.dictionary.paths["$P6"] = "real";
  doc.dictionary.paths["$P4"] = "/srv/include";
  doc.dictionary.paths["$P5"] = "/srv/lib";
  doc.dictionary.paths["$P7"] = "$D1/bin";
  doc.dictionary.directories["$D1"] = "/srv/unused/tree";
  doc.dictionary.macros["$M1"] = "a line of text long enough to pay for its legend line, used by a token\n";
  doc.dictionary.macros["$M2"] = "a line only a result that gave way to its slice referred to\n";
  doc.dictionary.flags["$C1"] = "gcc -DDEBUG -O2 -c main.c -o main.o";
  doc.dictionary.files["$F1"] = "$P4/a.h";
  doc.dictionary.custom["kind"]["$X1"] = "$P5/b.so";
  EXPECT_FALSE(seal_document(doc, input, input.size(), redaction::Redactor(), {}));
  for (const char* kept : {"$P1", "$P2", "$P4", "$P5"}) EXPECT_TRUE(doc.dictionary.paths.contains(kept)) << kept;
  for (const char* gone : {"$P3", "$P6", "$P7"}) EXPECT_FALSE(doc.dictionary.paths.contains(gone)) << gone;
  EXPECT_TRUE(doc.dictionary.directories.empty());
  EXPECT_TRUE(doc.dictionary.macros.contains("$M1"));
  EXPECT_FALSE(doc.dictionary.macros.contains("$M2"));
  EXPECT_TRUE(doc.dictionary.flags.empty());
  EXPECT_EQ(doc.dictionary.files.size(), 1u);
  EXPECT_EQ(doc.dictionary.custom.at("kind").size(), 1u);
}

TEST(SealDocumentTest, SecretsComeBeforeSize) {
  // The plugin masked a value the rules do not know; the input as one text
  // would show it, so the longer document stays.
  const std::string input = "DB_PASS=abc\n";
  CompressionOutput doc = document({Token::text_owned("DB_PASS=[REDACTED]\n")});
  EXPECT_FALSE(seal_document(doc, input, input.size(), redaction::Redactor(), {}));
  EXPECT_EQ(doc.tokens[0].str(), "DB_PASS=[REDACTED]\n");
}

// Runs the stretches on threads of their own, the last one started first.
void run_on_threads(size_t count, const std::function<void(size_t)>& work) {
  std::vector<std::thread> threads;
  for (size_t i = count; i-- > 0;) threads.emplace_back([&work, i] { work(i); });
  for (std::thread& t : threads) t.join();
}

TEST(SealDocumentTest, ALongDocumentIsSealedAsOneWalkWouldSealIt) {
  // Long enough to be walked in many stretches: the written-out reference
  // tokens join the texts around them across every stretch boundary.
  constexpr size_t kLines = 40000;
  const std::string paying = "a line of forty bytes, repeated often..\n";
  CompressionOutput doc;
  std::string joined;
  for (size_t i = 0; i < kLines; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    doc.tokens.push_back(Token::text_owned(line));
    doc.tokens.push_back(Token::dict_ref("$M1"));  // shorter than itself: never pays
    joined += line + "v\n";
  }
  for (size_t i = 0; i < 100; ++i) doc.tokens.push_back(Token::dict_ref("$M2"));
  doc.tokens.push_back(Token::text_owned("last $M3 $P1\n"));
  doc.dictionary.macros["$M1"] = "v\n";
  doc.dictionary.macros["$M2"] = paying;
  doc.dictionary.macros["$M3"] = "token=abcdef123456";
  doc.dictionary.macros["$M4"] = "token=fedcba654321";
  doc.dictionary.paths["$P1"] = "/opt/app/main.c";
  const std::string input(2 * joined.size(), 'x');

  for (const RunEach& run : {RunEach(run_in_turn), RunEach(run_on_threads)}) {
    CompressionOutput sealed = doc;
    EXPECT_FALSE(seal_document(sealed, input, input.size(), redaction::Redactor(), {"$M3", "$M4"}, run));
    ASSERT_EQ(sealed.tokens.size(), 102u);
    EXPECT_EQ(sealed.tokens[0], Token::text_owned(joined));
    for (size_t i = 1; i <= 100; ++i) EXPECT_EQ(sealed.tokens[i], Token::dict_ref("$M2"));
    EXPECT_EQ(sealed.tokens[101], Token::text_owned("last $M3 $P1\n"));
    EXPECT_FALSE(sealed.dictionary.macros.contains("$M1"));
    EXPECT_EQ(sealed.dictionary.macros.at("$M3"), "[SEC]");   // the last text refers to it
    EXPECT_FALSE(sealed.dictionary.macros.contains("$M4"));   // nothing does
    // The texts, 100 reference tokens and the legend lines of $M2, $M3, $P1.
    EXPECT_EQ(reader_bytes(sealed.tokens, sealed.dictionary, run),
              joined.size() + 300 + 13 + (3 + 1 + paying.size() + 1) + (3 + 1 + 5 + 1) + (3 + 1 + 15 + 1));
  }
}

// A long input is compared with its masked form in stretches: the lines a
// secret was masked in are found wherever they stand, at a stretch's edge,
// with "\r\n" ends, or last and unended.
TEST(SealDocumentTest, EntriesHoldingOnlyMaskedTextLeaveALongInput) {
  std::string input;
  for (size_t i = 0; input.size() < (size_t{5} << 20); ++i) {
    input += "build step " + std::to_string(i) + " ok /usr/lib/gcc\r\n";
    if (i % 40000 == 17) input += "note = \"SecretAccessKey: /wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL\"\n";
  }
  input += "token=/srv/shared/tok/abcdef0123 and again /srv/shared/tok";
  const redaction::Redactor redactor;
  for (const RunEach& run : {RunEach(run_in_turn), RunEach(run_on_threads)}) {
    // The masked input made by the seal, and made before it (as the parallel
    // road makes it beside its chunks).
    const MaskedInput beforehand = mask_input(input, redactor, run);
    for (const MaskedInput* masked : {static_cast<const MaskedInput*>(nullptr), &beforehand}) {
      // Entries enough to be weighed in several stretches, each used.
      std::string uses = "note = \"SecretAccessKey: [SEC]\"\n$P3 $P2 $P4\n";
      for (size_t i = 0; i < 5000; ++i) uses += "$M" + std::to_string(i) + "\n";
      CompressionOutput doc = document({Token::text_owned(uses)});
      for (size_t i = 0; i < 5000; ++i) doc.dictionary.macros["$M" + std::to_string(i)] = "step " + std::to_string(i);
      doc.dictionary.paths["$P1"] = "/wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL";
      doc.dictionary.paths["$P2"] = "/srv/shared/tok/abcdef0123";
      doc.dictionary.paths["$P3"] = "/srv/shared/tok";
      doc.dictionary.paths["$P4"] = "/usr/lib/gcc";
      EXPECT_FALSE(seal_document(doc, input, input.size(), redactor, {}, run, {}, masked));
      EXPECT_FALSE(doc.dictionary.paths.contains("$P1"));
      EXPECT_EQ(doc.dictionary.paths.at("$P2"), "[SEC]");
      EXPECT_EQ(doc.dictionary.paths.at("$P3"), "/srv/shared/tok");
      EXPECT_EQ(doc.dictionary.paths.at("$P4"), "/usr/lib/gcc");
    }
  }
}

// Masking that changes no line leaves nothing to weigh, and keeps no copy
// of the input.
TEST(MaskInputTest, AnInputWithoutSecretsGivesNothing) {
  const redaction::Redactor redactor;
  for (const std::string& input : {std::string(), std::string("build ok /usr/lib/gcc\n"),
                                  std::string("password reset docs at /srv/help\n")}) {
    const MaskedInput masked = mask_input(input, redactor);
    EXPECT_TRUE(masked.whole.empty()) << input;
    EXPECT_TRUE(masked.changed.empty()) << input;
    EXPECT_TRUE(masked.changed_text.empty()) << input;
  }
}

// A long input masked in stretches, with no whole masked copy, tells what
// the input masked whole tells: the lines masking changed, one of them
// last and unended, with "\r\n" ends, beside secrets that run over line
// feeds near where stretches may end, and what the masked input still
// shows, a carriage return at a changed line's end included.
TEST(MaskInputTest, ALongInputMaskedInStretchesTellsWhatTheWholeTells) {
  const std::vector<std::string> secrets = {
      "export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB\r\n",
      "password:\n\n   Qx7LaterLine\n",
      "machine h.example.com\n  login ci\n  password Qx7NetrcPass\n",
      "Authorization:\n  Bearer Qx7abcdefgh12345\r\n",
      "token=/srv/shared/tok/abcdef0123 and /srv/shared/tok\n",
  };
  std::string input;
  for (size_t i = 0; input.size() < (size_t{3} << 20); ++i) {
    input += "build step " + std::to_string(i) + " ok /usr/lib/gcc\r\n";
    if (i % 9000 == 4500) input += secrets[(i / 9000) % secrets.size()];
  }
  input += "password=Qx7LastLine";
  const redaction::Redactor redactor;
  const std::string whole = redactor.redact(input);
  std::vector<std::pair<std::string, std::string>> expected;
  const std::vector<std::string_view> before = text::split_lines(input), after = text::split_lines(whole);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) expected.emplace_back(before[i], after[i]);
  }
  ASSERT_FALSE(expected.empty());
  const std::vector<std::string> values = {"/srv/shared/tok/abcdef0123", "/srv/shared/tok", "Qx7LaterLine",
                                           "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB", "[SEC]\r", "[AWSKEY]\r",
                                           "ok /usr/lib/gcc\r", "Qx7LastLine", "Bearer [BEARER]", "nowhere"};
  for (const RunEach& run : {RunEach(run_in_turn), RunEach(run_on_threads)}) {
    const MaskedInput masked = mask_input(input, redactor, run);
    EXPECT_TRUE(masked.whole.empty());
    std::vector<std::pair<std::string, std::string>> changed;
    for (const MaskedInput::Line& line : masked.changed) changed.emplace_back(line.original, line.masked);
    EXPECT_EQ(changed, expected);
    for (const std::string& value : values) {
      EXPECT_EQ(masked.shows(value), whole.find(value) != std::string::npos) << value;
    }
  }
}

// Tokens that still carry their chunk's numbers get the document's at the
// seal, each by its own chunk's map and once: chunks number apart, so a
// number one chunk gave may be another entry's in the document.
TEST(SealDocumentTest, ChunkStretchesGetTheDocumentsNumbersOnce) {
  constexpr size_t kPerChunk = 1500;  // several walk stretches per chunk
  const std::string first = "the first chunk's repeated line......\n";
  const std::string second = "the second chunk's repeated line.....\n";
  CompressionOutput doc;
  ChunkNumbering numbering;
  std::vector<Token> expected;
  const auto chunk = [&](const std::string& text, const std::string& reference, const std::string& text_after,
                         const std::string& reference_after, dictionary_manager::ReferenceMap map) {
    const size_t begin = doc.tokens.size();
    for (size_t i = 0; i < kPerChunk; ++i) {
      doc.tokens.push_back(i % 2 == 0 ? Token::text_owned(text) : Token::dict_ref(reference));
      expected.push_back(i % 2 == 0 ? Token::text_owned(text_after) : Token::dict_ref(reference_after));
    }
    numbering.stretches.push_back({begin, doc.tokens.size(), std::move(map)});
  };
  chunk("a $M1\n", "$M1", "a $M1\n", "$M1", {{"$M1", "$M1"}});
  chunk("b $M1 $M2 $P1\n", "$M2", "b $M2 $M1 $P1\n", "$M1", {{"$M1", "$M2"}, {"$M2", "$M1"}});
  // Where two chunks' texts joined, the road numbered the joined text.
  doc.tokens.push_back(Token::text_owned("joined $M2\n"));
  expected.push_back(Token::text_owned("joined $M2\n"));
  chunk("c\n", "$M1", "c\n", "$M2", {{"$M1", "$M2"}});
  doc.dictionary.macros["$M1"] = first;
  doc.dictionary.macros["$M2"] = second;
  doc.dictionary.paths["$P1"] = "/opt/app/src/main.c";
  const std::string input(100 * kPerChunk * first.size(), 'x');

  for (const RunEach& run : {RunEach(run_in_turn), RunEach(run_on_threads)}) {
    CompressionOutput sealed = doc;
    EXPECT_FALSE(seal_document(sealed, input, input.size(), redaction::Redactor(), {}, run, numbering));
    EXPECT_EQ(sealed.tokens, expected);
    EXPECT_EQ(sealed.dictionary.macros.at("$M1"), first);
    EXPECT_EQ(sealed.dictionary.macros.at("$M2"), second);
  }
}

TEST(SealDocumentTest, StretchBoundariesAnywhereGiveTheSameDocument) {
  // Lists around and past the length at which the walks split, so that
  // stretches begin on texts, on references written out and on references
  // that stay: every cut must give the document one walk gives.
  for (const size_t tokens : {1023u, 1024u, 1025u, 2047u, 3001u, 9000u, 20011u}) {
    SCOPED_TRACE(tokens);
    const std::string paying = "a line of forty bytes, repeated often..\n";
    CompressionOutput doc;
    std::string expected_text;
    std::vector<Token> expected;
    for (size_t i = 0; i < tokens; ++i) {
      switch (i % 5) {
        case 0:
        case 3: {
          const std::string line = "line " + std::to_string(i) + "\n";
          doc.tokens.push_back(Token::text_owned(line));
          expected_text += line;
          break;
        }
        case 1:
        case 2:
          doc.tokens.push_back(Token::dict_ref("$M1"));  // never pays: written out
          expected_text += "v\n";
          break;
        default:
          doc.tokens.push_back(Token::dict_ref("$M2"));  // pays: stays a reference
          if (!expected_text.empty()) expected.push_back(Token::text_owned(expected_text));
          expected_text.clear();
          expected.push_back(Token::dict_ref("$M2"));
      }
    }
    if (!expected_text.empty()) expected.push_back(Token::text_owned(expected_text));
    doc.dictionary.macros["$M1"] = "v\n";
    doc.dictionary.macros["$M2"] = paying;
    const std::string input(4 * tokens * paying.size(), 'x');

    std::vector<uint64_t> bytes;
    for (const RunEach& run : {RunEach(run_in_turn), RunEach(run_on_threads)}) {
      CompressionOutput sealed = doc;
      EXPECT_FALSE(seal_document(sealed, input, input.size(), redaction::Redactor(), {}, run));
      EXPECT_EQ(sealed.tokens, expected);
      EXPECT_FALSE(sealed.dictionary.macros.contains("$M1"));
      EXPECT_EQ(sealed.dictionary.macros.at("$M2"), paying);
      bytes.push_back(reader_bytes(sealed.tokens, sealed.dictionary, run));
    }
    EXPECT_EQ(bytes[0], bytes[1]);
  }
}

}  // namespace
}  // namespace quellarix::core::result_nets
