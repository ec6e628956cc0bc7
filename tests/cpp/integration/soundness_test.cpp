// The soundness suite: every real tool output among the test fixtures
// (tests/fixtures/real/<tool>/<name>) goes through compress and decompress,
// on the sequential road and on the parallel one, and must come out with no
// error line lost, no planted secret readable, its lines in order, nothing
// larger than the input, every line the document carries unchanged restored
// as it was, and no exception. A new fixture file is a new row.
//
// The checks are written here from the rules themselves, apart from the
// core's own nets, so that a fault in the nets cannot hide itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/app.hpp"
#include "core/decoder_shield/decoder_shield.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/regex/regex.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "../plugins/fixture_file.hpp"
#include "document_round_trip.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix {
namespace {

namespace fs = std::filesystem;
using core::compression::CompressionOutput;
using core::compression::Token;
using core::compression::TokenKind;
using core::dictionary_engine::Dictionary;

fs::path real_fixture_root() { return fs::path(QX_TEST_FIXTURES) / ".." / "fixtures" / "real"; }

enum class Road { Sequential, Parallel };

struct Row {
  std::string file;  // below the real fixture root
  Road road;
};

std::vector<Row> rows() {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(real_fixture_root(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), real_fixture_root()).generic_string());
  }
  std::sort(files.begin(), files.end());
  std::vector<Row> out;
  for (const std::string& f : files) {
    out.push_back({f, Road::Sequential});
    out.push_back({f, Road::Parallel});
  }
  return out;
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (char c : info.param.file) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name + (info.param.road == Road::Sequential ? "_sequential" : "_parallel");
}

// A fixture that cannot be read fails the test instead of testing nothing.
std::string read_file(const fs::path& path) {
  std::optional<std::string> bytes = test_support::read_file_bytes(path);
  EXPECT_TRUE(bytes.has_value()) << "cannot read " << path;
  return bytes ? std::move(*bytes) : std::string();
}

// ---- The library, as the module runs it ----------------------------------------

using Outcome = test_support::DocumentRoundTrip;

Outcome round_trip(const std::string& text, Road road) {
  auto config = cli::app::standard_config();
  // Any input from 2048 bytes on takes the parallel road.
  if (road == Road::Parallel) config.parallel_threshold_bytes = 1;
  return test_support::document_round_trip(text, std::move(config));
}

// ---- What a reader of the document reads ---------------------------------------

const core::regex::Regex& reference_re() {
  static const core::regex::Regex re(R"(\$[A-Za-z0-9_]+)");
  return re;
}

// The token texts one after the other, a reference token by its value, then
// every reference expanded: the compact text with its legend applied.
std::string reader_view(const CompressionOutput& doc) {
  std::string joined;
  for (const Token& t : doc.tokens) {
    joined += t.kind == TokenKind::DictRef ? doc.dictionary.resolve(t.str()).value_or(std::string(t.str()))
                                           : std::string(t.str());
  }
  return core::decoder_shield::restore_shields(doc.dictionary.resolve_recursive(joined), doc.dictionary.aliases,
                                               nullptr);
}

// Bytes a reader needs: the tokens as written (a marker by its value plus
// 4) and one legend line (reference, "=", expanded value, line end) per
// entry used, a shield's included. Look-alikes the document names as
// written cost nothing more: the metadata naming them is no reader's.
uint64_t reader_bytes(const CompressionOutput& doc) {
  uint64_t bytes = 0;
  std::unordered_set<std::string> refs;
  for (const Token& t : doc.tokens) {
    bytes += t.str().size() + (t.kind == TokenKind::Marker ? 4 : 0);
    for (const core::regex::Match& m : reference_re().find_all(t.str())) refs.emplace(m.text);
  }
  for (const std::string& ref : refs) {
    const auto shield = doc.dictionary.aliases.find(ref);
    if (shield != doc.dictionary.aliases.end()) {
      bytes += ref.size() + 1 + shield->second.size() + 1;
    } else if (auto value = doc.dictionary.resolve(ref)) {
      bytes += ref.size() + 1 + value->size() + 1;
    }
  }
  return bytes;
}

// ---- Error lines -----------------------------------------------------------------

const core::regex::Regex& signal_re() {
  static const core::regex::Regex re(
      R"((?i:(error|fatal|failed|failure|exception|panic|traceback|abort|denied|rejected|)"
      R"(segmentation[ \t]+fault))|\b(?:E\d{4}|TS\d{4,5}|CS\d{4})\b)");
  return re;
}

bool ascii_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A conflict as version-control tools report one: "CONFLICT" in capitals,
// a conflict with where or how it came up after it ("Merge conflict in x",
// "conflicts while merging"), or an unresolved one; not one in prose
// ("resolve all conflicts"), after "no" or a zero, nor a count of them.
bool reports_conflict(std::string_view line) {
  static const core::regex::Regex word(R"((?i)\bconflicts?\b)");
  static const core::regex::Regex happened(
      R"(^[ \t]+(?i:in|on|while|during|found|discovered|detected|encountered)\b)");
  static const core::regex::Regex unresolved(R"((?i)\b(?:unresolved|had)[ \t]+(?:[a-z]+[ \t]+)?$)");
  static const core::regex::Regex none(R"((?i)(?:\b(?:no|without)|(?:^|[^\w.,])0+)[ \t]+$)");
  static const core::regex::Regex count(R"(^[ \t]*[=:][ \t]*["']?\d)");
  for (const core::regex::Match& m : word.find_all(line)) {
    const std::string_view before = line.substr(0, m.start), after = line.substr(m.end);
    if (none.is_match(before) || count.is_match(after)) continue;
    const bool capitals = m.text.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos;
    if (capitals || happened.is_match(after) || unresolved.is_match(before)) return true;
  }
  return false;
}

// Whether the signal word at `m` is a piece of a name: joined by "_" to
// another word ("error_handler", "EXIT_FAILURE"), or, unless written in
// capitals, by "-", "." or "/" ("error-chain", "failures.md",
// "src/error/mod.rs", "non-fatal"), or running on into a camelCase hump
// ("errorHandler"). A dotted path that ends in the word names an
// exception's class and stays a signal.
bool inside_name(std::string_view line, const core::regex::Match& m) {
  size_t end = m.end;
  bool hump = false;
  while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end]))) {
    hump = hump || (std::isupper(static_cast<unsigned char>(line[end])) &&
                    std::islower(static_cast<unsigned char>(line[end - 1])));
    ++end;
  }
  const char before = m.start > 0 ? line[m.start - 1] : ' ';
  const char after = end < line.size() ? line[end] : ' ';
  if (before == '_' || after == '_') return true;
  if (m.text.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos) return false;
  if (hump) return true;
  if ((after == '-' || after == '.' || after == '/') && end + 1 < line.size() &&
      (ascii_alnum(line[end + 1]) || line[end + 1] == '_' ||
       (static_cast<unsigned char>(line[end + 1]) >= 0x80 &&
        core::text::is_alphanumeric(core::text::decode_at(line, end + 1).value)))) {
    return true;
  }
  return before == '/' || (before == '-' && m.start >= 2 && ascii_alnum(line[m.start - 2]));
}

// A line with an error signal: a signal word that starts a word (or closes a
// CamelCase name), names no count ("errors=0"), follows no count of zero
// ("0 failed"), closes no markup element and stands inside no name, a
// reported conflict, or a compiler code.
bool is_error_line(std::string_view line) {
  if (reports_conflict(line)) return true;
  for (const core::regex::Captures& c : signal_re().captures_all(line)) {
    const core::regex::Match& m = c.whole();
    if (!c.group(1)) return true;
    const bool camel = m.text.size() > 1 && std::isupper(static_cast<unsigned char>(m.text[0])) &&
                       std::islower(static_cast<unsigned char>(m.text[1]));
    if (m.start > 0 && ascii_alnum(line[m.start - 1]) && !camel) continue;
    if (m.start >= 2 && line.substr(m.start - 2, 2) == "</") continue;
    if (inside_name(line, m)) continue;
    size_t zeros = m.start;
    while (zeros > 0 && (line[zeros - 1] == ' ' || line[zeros - 1] == '\t')) --zeros;
    const size_t blanks = zeros;
    while (zeros > 0 && line[zeros - 1] == '0') --zeros;
    if (blanks < m.start && zeros < blanks && (zeros == 0 || !(ascii_alnum(line[zeros - 1]) ||
                                                              line[zeros - 1] == '_' || line[zeros - 1] == '.' ||
                                                              line[zeros - 1] == ','))) {
      continue;  // "0 failed": nothing failed
    }
    size_t i = m.end;
    while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && (line[i] == '=' || line[i] == ':')) {
      ++i;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && (line[i] == '"' || line[i] == '\'')) ++i;
      if (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) continue;  // a count
    }
    return true;
  }
  return false;
}

// Lower-cased words (letters, digits, "_"; string escapes such as "\t"
// separate them) with the byte offset each starts at.
std::vector<std::pair<std::string, size_t>> words_of(std::string_view line) {
  std::vector<std::pair<std::string, size_t>> out;
  const std::string lower = core::text::ascii_lower(line);
  size_t i = 0;
  const auto word_char = [&](size_t at) -> size_t {
    const unsigned char c = static_cast<unsigned char>(lower[at]);
    if (c < 0x80) return (std::isalnum(c) || c == '_') ? 1 : 0;
    const core::text::Decoded d = core::text::decode_at(lower, at);
    return core::text::is_alphanumeric(d.value) ? d.size : 0;
  };
  while (i < lower.size()) {
    if (lower[i] == '\\' && i + 1 < lower.size() &&
        std::string_view("ntrbfu").find(lower[i + 1]) != std::string_view::npos) {
      i += 2;
      continue;
    }
    size_t step = word_char(i);
    if (step == 0) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < lower.size() && (step = word_char(i)) != 0) i += step;
    out.emplace_back(lower.substr(start, i - start), start);
  }
  return out;
}

// A line less the date and time opening it: what it says.
std::string_view without_stamp(std::string_view line) {
  static const core::regex::Regex stamp(
      R"(^[ \t]*\[?(?:\d{4}[-/]\d{2}[-/]\d{2}[tT ]\d{2}:\d{2}:\d{2}(?:[.,]\d+)?(?:[zZ]|[+-]\d{2}:?\d{2})?)"
      R"((?: [A-Za-z]{3,4}\b)?|[A-Za-z]{3} +\d{1,2} \d{2}:\d{2}:\d{2})\]?)");
  if (auto m = stamp.find(line)) line.remove_prefix(m->end);
  return line;
}

// The words that tell a reader which line it is: not a leading date and
// time, not the name of a field or tag, not a plain number, timestamp piece
// or hex id (two letters at least, or a compiler code), not a signal word.
std::vector<std::string> telling_words(std::string_view raw) {
  static const core::regex::Regex code(R"(^(?:e\d{4}|ts\d{4,5}|cs\d{4})$)");
  static const std::unordered_set<std::string> signal_words = {
      "error",     "errors",     "fatal",     "failed",    "failure", "failures", "exception",
      "exceptions", "panic",     "panicked",  "traceback", "abort",   "aborted",  "aborting",
      "denied",    "rejected",   "conflict",  "conflicts", "segmentation", "fault"};
  const std::string_view line = without_stamp(raw);
  std::vector<std::string> out;
  for (auto& [word, at] : words_of(line)) {
    const size_t end = at + word.size();
    const bool tag = at >= 1 && (line[at - 1] == '<' || (at >= 2 && line[at - 1] == '/' && line[at - 2] == '<'));
    const bool key = (end < line.size() && line[end] == '=' && (end + 1 >= line.size() || line[end + 1] != '=')) ||
                     (end + 1 < line.size() && line[end] == '"' &&
                      core::text::trim_start(line.substr(end + 1)).starts_with(':'));
    size_t letters = 0;
    for (char c : word) letters += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
    for (size_t i = 0; i < word.size(); ++i) {
      if (static_cast<unsigned char>(word[i]) >= 0x80) letters = 2;  // Unicode letters count as letters
    }
    const bool hex_id = word.find_first_not_of("0123456789abcdef") == std::string::npos &&
                        word.find_first_of("0123456789") != std::string::npos;
    const bool tells = word.size() >= 3 && ((letters >= 2 && !hex_id) || code.is_match(word));
    if (tag || key || !tells || signal_words.contains(word)) continue;
    if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
  }
  return out;
}

// The lines around line `i` up to the blank lines before and after it: the
// slice the line is compressed in.
// The lines of a text by the words they hold, so that looking a line up
// costs the lines sharing its words, not the whole text.
class WordIndex {
 public:
  explicit WordIndex(std::string_view text) : text_(text) {
    const std::vector<std::string_view> lines = core::text::split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      for (auto& [word, at] : words_of(lines[i])) {
        std::vector<size_t>& where = lines_of_[std::move(word)];
        if (where.empty() || where.back() != i) where.push_back(i);
      }
    }
  }

  // Whether one line holds at least three quarters of `words` (or, for a
  // line without telling words, whether the text holds it as written, a date
  // and time opening it aside).
  bool readable(std::string_view line, const std::vector<std::string>& words) const {
    if (words.empty()) return text_.find(core::text::trim(without_stamp(line))) != std::string_view::npos;
    const size_t needed = (3 * words.size() + 3) / 4;
    std::unordered_map<size_t, size_t> held;
    for (const std::string& w : words) {
      const auto found = lines_of_.find(w);
      if (found == lines_of_.end()) continue;
      for (size_t i : found->second) {
        if (++held[i] >= needed) return true;
      }
    }
    return false;
  }

  // How many lines hold the word.
  size_t lines_with(const std::string& word) const {
    const auto found = lines_of_.find(word);
    return found == lines_of_.end() ? 0 : found->second.size();
  }

 private:
  std::string_view text_;
  std::unordered_map<std::string, std::vector<size_t>> lines_of_;
};

// The paragraphs of a text (runs of non-blank lines), each with its index,
// found once and shared by every error line in it.
class Paragraphs {
 public:
  explicit Paragraphs(const std::vector<std::string_view>& lines) : lines_(lines) {}

  // Words on more than half of the line's paragraph's lines (of four or more)
  // tell no line apart; they go unless none would be left.
  std::vector<std::string> without_common_words(std::vector<std::string> words, size_t i) {
    size_t first = i, last = i;
    while (first > 0 && !core::text::trim(lines_[first - 1]).empty()) --first;
    while (last + 1 < lines_.size() && !core::text::trim(lines_[last + 1]).empty()) ++last;
    const size_t size = last - first + 1;
    if (size < 4) return words;
    auto [it, fresh] = index_.try_emplace(first);
    if (fresh) {
      std::string joined;
      for (size_t k = first; k <= last; ++k) joined.append(lines_[k]).push_back('\n');
      texts_.push_back(std::make_unique<std::string>(std::move(joined)));
      it->second = std::make_unique<WordIndex>(*texts_.back());
    }
    std::vector<std::string> telling;
    for (const std::string& w : words) {
      if (it->second->lines_with(w) * 2 <= size) telling.push_back(w);
    }
    return telling.empty() ? words : telling;
  }

 private:
  const std::vector<std::string_view>& lines_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::unordered_map<size_t, std::unique_ptr<WordIndex>> index_;
};

// ---- Planted secrets ---------------------------------------------------------------

struct Secret {
  std::string line;   // what is planted, line feeds included
  std::string value;  // what must not be readable afterwards
};

const std::vector<Secret>& secrets() {
  static const std::vector<Secret> all = {
      {"deploy key AKIAQX7EXAMPLE4KEY9Z in use\n", "AKIAQX7EXAMPLE4KEY9Z"},
      {"aws_secret_access_key = wJalrXUtnFEMIqK7MDENGbPxRfiCYzEXAMPLEKEY\n",
       "wJalrXUtnFEMIqK7MDENGbPxRfiCYzEXAMPLEKEY"},
      {"curl -H 'Authorization: Bearer qx7TOKENvalue0123456789abcdef' https://api.example.test/v1\n",
       "qx7TOKENvalue0123456789abcdef"},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEAqxQX7plantedKEYmaterialLINEone\n"
       "Zm9vYmFyYmF6cXV4cGxhbnRlZGtleW1hdGVyaWFsdHdv\n-----END RSA PRIVATE KEY-----\n",
       "MIIEpAIBAAKCAQEAqxQX7plantedKEYmaterialLINEone"},
      {"DATABASE_URL=postgres://shop:Qx7pgPlantedPass@db.internal:5432/shop\n", "Qx7pgPlantedPass"},
      {"report source mysql://report:Qx7myPlantedPass@10.0.0.7/app\n", "Qx7myPlantedPass"},
      {"cache at redis://default:Qx7rdPlantedPass@cache:6379/0\n", "Qx7rdPlantedPass"},
      {"replica mongodb+srv://ops:Qx7mgPlantedPass@cluster0.example.net/app\n", "Qx7mgPlantedPass"},
      {"git push https://ghp_Qx7PlantedGitHubToken0123456789abcdef@github.com/o/r\n",
       "ghp_Qx7PlantedGitHubToken0123456789abcdef"},
      {"password=Qx7PlantedPassword99\n", "Qx7PlantedPassword99"},
      {"    conn = connect('https://admin:Qx7HttpsPlantedPass@api.example.test')\n", "Qx7HttpsPlantedPass"},
      {"mirror ftp://backup:Qx7FtpPlantedPass@files.example.test:2121/nightly/\n", "Qx7FtpPlantedPass"},
      {"broker amqp://app:Qx7AmqpPlantedPass@mq.internal:5672/ connected\n", "Qx7AmqpPlantedPass"},
      {"pip install git+https://ci:Qx7GitPlusPlantedPass@git.example.test/grp/pkg.git@v1\n",
       "Qx7GitPlusPlantedPass"},
      {"ssh://deploy:Qx7SshPlantedPass@[2001:db8::7]:2222/srv\n", "Qx7SshPlantedPass"},
      {"git clone https://oauth2:Qx7glpatPlantedToken0@gitlab.example.test/g/p.git\n", "Qx7glpatPlantedToken0"},
      {"remote https://Qx7a1B2c3D4e5F6g7H8PlantedTok@git.example.test/o/r.git\n", "Qx7a1B2c3D4e5F6g7H8PlantedTok"},
      {"upload using AKIAQX7PLANTEDPAIR01:Qx7wJalrXUtnFEMIK7MDENGbPxRfiCYPlanted01 to s3://b/x\n",
       "Qx7wJalrXUtnFEMIK7MDENGbPxRfiCYPlanted01"},
      {"curl -sS -H 'Authorization: Basic UXg3UGxhbnRlZEJhc2ljQ3JlZA==' https://api.example.test/v1\n",
       "UXg3UGxhbnRlZEJhc2ljQ3JlZA"},
      {"curl -u deploy:Qx7CurlPlantedPass https://api.example.test/v1\n", "Qx7CurlPlantedPass"},
      {"stripe key sk_live_Qx7PlantedStripeKey0123 loaded\n", "Qx7PlantedStripeKey0123"},
      {"{\"SecretAccessKey\": \"/Qx7PlantedSlashValue0123456789abcdef\"}\n", "Qx7PlantedSlashValue0123456789abcdef"},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGXqQx7PlantedPgpKeyBodyLine0123456789abcdef\n=Qx7P\n"
       "-----END PGP PRIVATE KEY BLOCK-----\n",
       "Qx7PlantedPgpKeyBodyLine0123456789abcdef"},
      {"Driver={ODBC Driver 18};Server=db;Uid=app;Pwd=Qx7OdbcPlantedPass9;Encrypt=yes;\n", "Qx7OdbcPlantedPass9"},
      {"AccountName=shop;AccountKey=Qx7AzurePlantedKey0123456789abcdef+/==;EndpointSuffix=x\n",
       "Qx7AzurePlantedKey0123456789abcdef"},
      {"docker login -u ci-bot -p Qx7DockerPlantedPass registry.example.com\n", "Qx7DockerPlantedPass"},
      {"mysql -h db -u root -pQx7MysqlPlantedPass shop\n", "Qx7MysqlPlantedPass"},
      {"machine api.example.test login ci-bot password Qx7NetrcPlantedPass\n", "Qx7NetrcPlantedPass"},
      {"Cookie: sessionid=Qx7CookiePlantedSession01; theme=dark\n", "Qx7CookiePlantedSession01"},
      {"publish with npm_Qx7PlantedNpmToken0123456789abcdefgh ok\n", "Qx7PlantedNpmToken0123456789abcdefgh"},
      {"post https://hooks.slack.com/services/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1\n",
       "Qx7PlantedWebhookSecret01"},
  };
  return all;
}

// A copy of `text` with every secret planted between its lines, spread over
// the whole text.
std::string with_planted_secrets(const std::string& text) {
  const std::vector<std::string_view> lines = core::text::split_lines_keep_ends(text);
  const size_t every = std::max<size_t>(1, lines.size() / (secrets().size() + 1));
  std::string out;
  size_t planted = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    out.append(lines[i]);
    if (!out.ends_with('\n')) out.push_back('\n');
    if ((i + 1) % every == 0 && planted < secrets().size()) out += secrets()[planted++].line;
  }
  while (planted < secrets().size()) out += secrets()[planted++].line;
  return out;
}

// ---- The suite ----------------------------------------------------------------------

class RealOutputTest : public ::testing::TestWithParam<Row> {};

TEST_P(RealOutputTest, KeepsWhatMatters) {
  const std::string input = read_file(real_fixture_root() / GetParam().file);
  ASSERT_FALSE(input.empty());
  Outcome out;
  ASSERT_NO_THROW(out = round_trip(input, GetParam().road));

  // Never larger than the input, legend lines included.
  EXPECT_LE(reader_bytes(out.document), input.size());

  // No error line lost: each stays readable in the compact text (with its
  // legend) or in the restored text.
  const std::string view = reader_view(out.document);
  const WordIndex in_view(view), in_restored(out.restored);
  const std::string cleaned = core::utils::strip_ansi(input);
  const std::vector<std::string_view> cleaned_lines = core::text::split_lines(cleaned);
  Paragraphs paragraphs(cleaned_lines);
  for (size_t i = 0; i < cleaned_lines.size(); ++i) {
    const std::string_view line = cleaned_lines[i];
    if (!is_error_line(line)) continue;
    const std::vector<std::string> words = paragraphs.without_common_words(telling_words(line), i);
    EXPECT_TRUE(in_view.readable(line, words) || in_restored.readable(line, words))
        << "error line lost: " << line;
  }

  // Every line the document carries unchanged comes back as it was.
  std::string compact;
  for (const Token& t : out.document.tokens) {
    if (t.kind == TokenKind::Text) compact.append(t.str());
  }
  std::unordered_set<std::string_view> input_lines;
  for (std::string_view line : core::text::split_lines(input)) input_lines.insert(line);
  std::unordered_set<std::string_view> restored_lines;
  for (std::string_view line : core::text::split_lines(out.restored)) restored_lines.insert(line);
  for (std::string_view line : core::text::split_lines(compact)) {
    if (input_lines.contains(line)) {
      EXPECT_TRUE(restored_lines.contains(line)) << "carried line not restored: " << line;
    }
  }

  // Lines keep their order: the restored lines that stand once in the input
  // come in input order.
  std::unordered_map<std::string_view, size_t> position;
  std::unordered_set<std::string_view> repeated;
  const std::vector<std::string_view> lines = core::text::split_lines(input);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (core::text::trim(lines[i]).size() < 8) continue;
    if (!position.emplace(lines[i], i).second) repeated.insert(lines[i]);
  }
  size_t last = 0;
  std::string_view last_line;
  for (std::string_view line : core::text::split_lines(out.restored)) {
    auto it = position.find(line);
    if (it == position.end() || repeated.contains(line)) continue;
    EXPECT_GE(it->second, last) << "\"" << line << "\" comes after \"" << last_line << "\"";
    if (it->second >= last) {
      last = it->second;
      last_line = line;
    }
  }
}

TEST_P(RealOutputTest, LeavesNoPlantedSecretReadable) {
  const std::string input = with_planted_secrets(read_file(real_fixture_root() / GetParam().file));
  Outcome out;
  ASSERT_NO_THROW(out = round_trip(input, GetParam().road));
  for (const Secret& s : secrets()) {
    EXPECT_EQ(out.json.find(s.value), std::string::npos) << "secret in the document: " << s.value;
    EXPECT_EQ(out.restored.find(s.value), std::string::npos) << "secret restored: " << s.value;
  }
  EXPECT_LE(reader_bytes(out.document), input.size());
}

INSTANTIATE_TEST_SUITE_P(Soundness, RealOutputTest, ::testing::ValuesIn(rows()), row_name);

// ---- Secrets in every common form, in every kind of text --------------------------

// A secret as a tool may print it: its lines, and the parts of it that must
// not be readable anywhere in the document (dictionary included) nor in the
// restored text.
struct SecretForm {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> values;
  // Names and neighbours of the secret that stay readable where the text's
  // lines are kept: in the restored text of the settings that keep them.
  std::vector<std::string> kept = {};
};

const std::vector<SecretForm>& secret_forms() {
  static const std::vector<SecretForm> forms = {
      {"key_id_and_secret",
       {"upload using credentials AKIAIOSFODNN7EXAMPLQ:wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB to s3://bucket/x"},
       {"AKIAIOSFODNN7EXAMPLQ", "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB"}},
      {"basic_authorization", {"Authorization: Basic dXNlcjpzM2NyZXRQYXNzd29yZDEyMw=="},
       {"dXNlcjpzM2NyZXRQYXNzd29yZDEyMw"}},
      {"token_authorization", {"Authorization: token 9f8e7d6c5b4a39281706f5e4d3c2b1a0ffeeddcc"},
       {"9f8e7d6c5b4a39281706f5e4d3c2b1a0ffeeddcc"}},
      {"curl_user", {"curl -u deploy:Hunter2Sup3rSecretCu https://api.example.test/v1/items"},
       {"Hunter2Sup3rSecretCu"}},
      {"passwd", {"passwd = Hunter2Sup3rSecretPw"}, {"Hunter2Sup3rSecretPw"}},
      {"stripe_key", {"charging with sk_live_4eC39HqLyjWDarjtT1zdp7dc"}, {"4eC39HqLyjWDarjtT1zdp7dc"}},
      {"google_key", {"maps key AIzaSyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW loaded"},
       {"SyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW"}},
      {"gitlab_token", {"push with glpat-xYz12AbCdEf34GhIjKl5"}, {"xYz12AbCdEf34GhIjKl5"}},
      {"slack_token", {"notify via xoxb-1234567890-0987654321-AbCdEfGhIjKlMnOpQrStUvWx"},
       {"AbCdEfGhIjKlMnOpQrStUvWx"}},
      {"slash_value", {R"("SecretAccessKey": "/wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL")"},
       {"wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL"}},
      {"plus_value", {R"("password": "+Hunter2Sup3rSecretPl")"}, {"Hunter2Sup3rSecretPl"}},
      {"json_in_json", {R"("detail": "{\"client_secret\": \"Hunter2Sup3rSecretJs\"}")"}, {"Hunter2Sup3rSecretJs"}},
      {"two_private_keys",
       {"-----BEGIN PRIVATE KEY-----", "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC/firstKEYbodyLINEone",
        "Zm9vYmFyYmF6cXV4/firstKEYbodyLINEtwo", "-----END PRIVATE KEY-----", "-----BEGIN PRIVATE KEY-----",
        "MIIEvgIBADANBgkqhkiG9w0BAQEFAASC/secondKEYbodyLINEone", "QmFyYmF6cXV4/secondKEYbodyLINEtwo",
        "-----END PRIVATE KEY-----"},
       {"firstKEYbodyLINEone", "firstKEYbodyLINEtwo", "secondKEYbodyLINEone", "secondKEYbodyLINEtwo"}},
      {"pgp_private_key",
       {"-----BEGIN PGP PRIVATE KEY BLOCK-----", "Version: GnuPG v2", "",
        "lQOYBGXq7PgpKEYbodyLINEoneQx7abcdefghijklmnopqrstuvwxyz0123456789AB",
        "pgpKEYbodyLINEtwoQx7abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ", "=pgQx",
        "-----END PGP PRIVATE KEY BLOCK-----"},
       {"pgpKEYbodyLINEone", "pgpKEYbodyLINEtwo"}},
      {"odbc_password",
       {"conn Driver={ODBC Driver 18 for SQL Server};Server=tcp:db.example.test,1433;Uid=app_user;"
        "Pwd=Qx7OdbcPlantedPass9;Encrypt=yes;"},
       {"Qx7OdbcPlantedPass9"},
       {"Uid=app_user;Pwd=", "Encrypt=yes"}},
      {"azure_account_key",
       {"conn DefaultEndpointsProtocol=https;AccountName=shopstore;"
        "AccountKey=Qx7AzureKeyPlanted0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW+/0123456789ab==;"
        "EndpointSuffix=core.windows.net"},
       {"Qx7AzureKeyPlanted0123456789abcdefghij"},
       {"AccountName=shopstore;AccountKey=", "EndpointSuffix=core.windows.net"}},
      {"azure_sas_signature",
       {"fetch https://shopstore.blob.core.windows.net/c/b.txt?sv=2021-08-06&sp=rl&se=2026-01-01T00:00:00Z"
        "&sig=Qx7SasPlantedSig%2Babc0123456789defGHIJ%3D done"},
       {"Qx7SasPlantedSig"},
       {"sv=2021-08-06&sp=rl", "&sig="}},
      {"azure_shared_access_key",
       {"conn Endpoint=sb://shop.servicebus.windows.net/;SharedAccessKeyName=RootManageSharedAccessKey;"
        "SharedAccessKey=Qx7SbusPlantedKey0123456789abcdefghijklmnopqr="},
       {"Qx7SbusPlantedKey0123456789"},
       {"SharedAccessKeyName=RootManageSharedAccessKey;SharedAccessKey="}},
      {"az_login_password",
       {"az login --service-principal -u http://shop-ci -p Qx7AzLoginPlantedPass --tenant 0f0e0d0c-shop"},
       {"Qx7AzLoginPlantedPass"},
       {"az login --service-principal -u http://shop-ci -p", "--tenant 0f0e0d0c-shop"}},
      {"docker_login_password",
       {"docker login -u ci-bot -p Qx7DockerPlantedPass registry.example.com"},
       {"Qx7DockerPlantedPass"},
       {"docker login -u ci-bot -p", "registry.example.com"}},
      // A command of its own wherever a context puts it: after "echo" or
      // in a message the client's name would be a word's argument.
      {"mysql_attached_password",
       {"cd /srv && mysql -h db.internal -u root -pQx7MysqlPlantedPass shop"},
       {"Qx7MysqlPlantedPass"},
       {"mysql -h db.internal -u root -p", "shop"}},
      {"name_value_pair", {R"({"name": "API_TOKEN", "value": "Qx7PairPlantedValue"})"}, {"Qx7PairPlantedValue"},
       {"API_TOKEN"}},
      {"sshpass_password",
       {"sshpass -p 'Qx7SshpassPlantedPass' ssh deploy@build-host uptime"},
       {"Qx7SshpassPlantedPass"},
       {"sshpass -p", "ssh deploy@build-host uptime"}},
      {"netrc_entry",
       {"machine api.example.test login ci-bot password Qx7NetrcPlantedPass"},
       {"Qx7NetrcPlantedPass"},
       {"machine api.example.test login ci-bot password"}},
      {"npmrc_auth",
       {"//registry.npmjs.org/:_auth=UXg3TnBtcmNQbGFudGVkQXV0aDpwYXNzd29yZA=="},
       {"UXg3TnBtcmNQbGFudGVkQXV0aDpwYXNz"},
       {"//registry.npmjs.org/:_auth="}},
      {"npmrc_auth_set_by_npm",
       {"npm config set _auth UXg3TnBtcmNQbGFudGVkQXV0aDpwYXNzd29yZA=="},
       {"UXg3TnBtcmNQbGFudGVkQXV0aDpwYXNz"},
       {"npm config set _auth"}},
      {"docker_config_auth",
       {R"({"auths": {"registry.example.com": {"auth": "UXg3RG9ja2VyQ2ZnUGxhbnRlZDpwYXNzd29yZA=="}}})"},
       {"UXg3RG9ja2VyQ2ZnUGxhbnRlZDpwYXNz"},
       {"registry.example.com", "auths"}},
      {"password_in_a_query",
       {"connect jdbc:mysql://db.example.test:3306/shop?user=app&password=Qx7QueryPlantedPass9&useSSL=true"},
       {"Qx7QueryPlantedPass9"},
       {"?user=app&password=", "&useSSL=true"}},
      {"cookie_header",
       {"curl -H 'Cookie: sessionid=Qx7CookiePlantedSession01; theme=dark' https://shop.example.test/cart"},
       {"Qx7CookiePlantedSession01"},
       {"Cookie: sessionid=", "https://shop.example.test/cart"}},
      {"google_access_token", {"refreshed ya29.a0AfQx7PlantedGoogleAccessToken0123456789 for ci"},
       {"a0AfQx7PlantedGoogleAccessToken0123456789"}, {"refreshed", "for ci"}},
      {"google_client_secret", {"client secret GOCSPX-Qx7PlantedClientSecret0123 loaded"},
       {"Qx7PlantedClientSecret0123"}, {"client secret", "loaded"}},
      {"github_fine_grained_token",
       {"push with github_pat_11QX7PLANTED0_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567 ok"},
       {"11QX7PLANTED0_abcdefghijklmnopqrstuvwxyz"}, {"push with"}},
      {"npm_token", {"publish with npm_Qx7PlantedNpmToken0123456789abcdefgh ok"},
       {"Qx7PlantedNpmToken0123456789abcdefgh"}, {"publish with"}},
      {"openai_project_key", {"using sk-proj-Qx7PlantedOpenAiKey0123456789abcdefghij today"},
       {"Qx7PlantedOpenAiKey0123456789abcdefghij"}, {"using", "today"}},
      {"anthropic_key", {"using sk-ant-api03-Qx7PlantedAnthropicKey0123456789abcdefghij today"},
       {"Qx7PlantedAnthropicKey0123456789abcdefghij"}, {"using", "today"}},
      {"vault_token", {"vault token hvs.CAESIQx7PlantedVaultToken0123456789abcd issued"},
       {"CAESIQx7PlantedVaultToken0123456789abcd"}, {"vault token", "issued"}},
      {"sendgrid_key", {"mail key SG.Qx7PlantedSendGrid0123.Qx7abcdefghijklmnopqrstuvwxyz0123456789ABCD set"},
       {"Qx7PlantedSendGrid0123", "Qx7abcdefghijklmnopqrstuvwxyz0123456789ABCD"}, {"mail key", "set"}},
      {"slack_webhook",
       {"posting to https://hooks.slack.com/services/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1 now"},
       {"Qx7PlantedWebhookSecret01"}, {"https://hooks.slack.com/services/", "now"}},
  };
  return forms;
}

std::string json_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A kind of text: how its i-th ordinary line reads, and how it carries the
// lines of a secret.
struct SecretContext {
  const char* name;
  std::string (*line)(size_t i);
  std::string (*carry)(const std::vector<std::string>& lines);
  // Whether the restored text keeps the lines that carry the secret, so
  // that what the masks leave of them is readable there.
  bool keeps_lines = true;
};

std::string each_line_with(const std::vector<std::string>& lines, const std::string& before,
                           const std::string& after = "") {
  std::string out;
  for (const std::string& l : lines) out += before + l + after + "\n";
  return out;
}

// The lines joined by escaped line feeds, as one string field holds them.
std::string in_one_string(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\\n") + json_escaped(l);
  return out;
}

const std::vector<SecretContext>& secret_contexts() {
  static const std::vector<SecretContext> contexts = {
      {"plain",
       [](size_t i) { return "worker " + std::to_string(i) + " finished batch " + std::to_string(i * 7) + "\n"; },
       [](const std::vector<std::string>& l) { return each_line_with(l, ""); }},
      {"json_log",
       [](size_t i) {
         return R"({"ts":"2024-05-01T10:00:)" + std::to_string(10 + i % 50) +
                R"(Z","level":"info","msg":"processed batch )" + std::to_string(i) + "\"}\n";
       },
       [](const std::vector<std::string>& l) {
         return R"({"ts":"2024-05-01T10:01:00Z","level":"warn","msg":")" + in_one_string(l) + "\"}\n";
       }},
      {"stack_trace",
       [](size_t i) {
         return "  File \"/srv/app/module_" + std::to_string(i) + ".py\", line " + std::to_string(10 + i) +
                ", in handler_" + std::to_string(i) + "\n";
       },
       [](const std::vector<std::string>& l) {
         return "Traceback (most recent call last):\n  File \"/srv/app/main.py\", line 3, in <module>\n" +
                each_line_with(l, "ValueError: ");
       }},
      {"shell_session",
       [](size_t i) { return "$ ls build/out_" + std::to_string(i) + "\nbuild/out_" + std::to_string(i) + "/a.o\n"; },
       [](const std::vector<std::string>& l) { return each_line_with(l, "$ echo "); }},
      {"ci_log",
       [](size_t i) {
         return "2024-05-01T10:00:0" + std::to_string(i % 10) + ".1234567Z Step " + std::to_string(i) +
                ": compiling unit " + std::to_string(i) + "\n";
       },
       [](const std::vector<std::string>& l) { return each_line_with(l, "2024-05-01T10:01:00.0000000Z "); }},
      {"access_log",
       [](size_t i) {
         return "10.0.0." + std::to_string(i % 200) + " - - [01/May/2024:10:00:" + std::to_string(10 + i % 50) +
                " +0000] \"GET /api/items/" + std::to_string(i) + " HTTP/1.1\" 200 " + std::to_string(100 + i) +
                " \"-\" \"curl/8.0\"\n";
       },
       [](const std::vector<std::string>& l) {
         return each_line_with(
             l, "10.0.0.9 - - [01/May/2024:10:01:00 +0000] \"GET /x HTTP/1.1\" 200 12 \"-\" \"curl/8.0\" ");
       }},
      {"repeated",
       [](size_t i) { return "poll " + std::to_string(i) + ": waiting for the registry\n"; },
       [](const std::vector<std::string>& l) {
         const std::string once = each_line_with(l, "");
         return once + "retrying in 5s\n" + once + "retrying in 5s\n" + once;
       }},
      // A compiler warning's note holding the secret's first line, its
      // other lines after it: the warning's fold moves the note to the
      // warning's end, away from the lines after it.
      {"cargo_warning",
       [](size_t i) {
         return "   Compiling crate_" + std::to_string(i) + " v0.1." + std::to_string(i) + " (/home/ci/crate_" +
                std::to_string(i) + ")\n";
       },
       [](const std::vector<std::string>& l) {
         std::string out = "warning: unused variable: `key`\n  --> src/main.rs:4:9\n   |\n   = note: embedded text: ";
         for (const std::string& line : l) out += line + "\n";
         return out + "\n";
       }},
      {"shell_trace",
       [](size_t i) {
         return "+ make -C build target_" + std::to_string(i) + "\nmake: Nothing to be done for 'target_" +
                std::to_string(i) + "'.\n";
       },
       [](const std::vector<std::string>& l) { return each_line_with(l, "+ "); }},
      {"yaml",
       [](size_t i) { return "  item_" + std::to_string(i) + ":\n    size: " + std::to_string(i * 3) + "\n"; },
       [](const std::vector<std::string>& l) { return "  note: |\n" + each_line_with(l, "    "); }},
      {"toml",
       [](size_t i) { return "[server_" + std::to_string(i) + "]\nport = " + std::to_string(8000 + i) + "\n"; },
       [](const std::vector<std::string>& l) { return "note = \"" + in_one_string(l) + "\"\n"; }},
  };
  return contexts;
}

struct SweepRow {
  size_t context;
  bool large;  // over the small-input size, on the given road
  Road road;
};

std::vector<SweepRow> sweep_rows() {
  std::vector<SweepRow> rows;
  for (size_t c = 0; c < secret_contexts().size(); ++c) {
    rows.push_back({c, false, Road::Sequential});
    rows.push_back({c, true, Road::Sequential});
    rows.push_back({c, true, Road::Parallel});
  }
  return rows;
}

std::string sweep_row_name(const ::testing::TestParamInfo<SweepRow>& info) {
  return std::string(secret_contexts()[info.param.context].name) +
         (!info.param.large ? "_small" : info.param.road == Road::Sequential ? "_sequential" : "_parallel");
}

// The text of a context with the secret carried among its ordinary lines:
// a few of them in a small text; in a large one, enough that it takes the
// roads that cut the text into lines, with the secret once near the start
// and again further on.
std::string text_with_secret(const SecretContext& context, const SecretForm& form, bool large) {
  const size_t lines = large ? 120 : 6;
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    out += context.line(i);
    if (i == 2 || (large && i == lines / 2)) out += context.carry(form.lines);
  }
  return out;
}

class SecretSweepTest : public ::testing::TestWithParam<SweepRow> {};

TEST_P(SecretSweepTest, NoSecretReadable) {
  const SecretContext& context = secret_contexts()[GetParam().context];
  for (const SecretForm& form : secret_forms()) {
    SCOPED_TRACE(form.name);
    const std::string input = text_with_secret(context, form, GetParam().large);
    ASSERT_EQ(input.size() >= core::compression_pipeline::kSmallInputLimit, GetParam().large);
    Outcome out;
    ASSERT_NO_THROW(out = round_trip(input, GetParam().road));
    for (const std::string& value : form.values) {
      EXPECT_EQ(out.json.find(value), std::string::npos) << "secret in the document: " << value;
      EXPECT_EQ(out.restored.find(value), std::string::npos) << "secret restored: " << value;
    }
    if (!context.keeps_lines) continue;
    for (const std::string& word : form.kept) {
      EXPECT_NE(out.restored.find(word), std::string::npos) << "neighbour lost: " << word;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Soundness, SecretSweepTest, ::testing::ValuesIn(sweep_rows()), sweep_row_name);

// An empty fixture folder would make the suite pass vacuously.
TEST(SoundnessSuiteTest, FindsTheRealOutputs) { EXPECT_GE(rows().size(), 2u * 30u); }

}  // namespace
}  // namespace quellarix
