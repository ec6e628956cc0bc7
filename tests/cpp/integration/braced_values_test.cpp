// Braced values under a connection string's password keys, through the
// whole pipeline: an expression in braces (names, strings, calls, a
// conversion, a format, a template's filters, a printf conversion) is the
// program's slot and stays; a value in braces (a word mixing letters and
// digits, other bytes, a string in an interpolated string) is masked to
// where its braces close, past ODBC's escaped "}}", or to its line's end
// where they never close. Each line also stands after a log's prefix,
// and ends in a CR LF as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/redaction/rules.hpp"
#include "document_round_trip.hpp"

namespace quellarix {
namespace {

struct BracedRow {
  const char* name;
  std::string line;      // without its line feed
  std::string expected;  // what a reader gets: the line itself where it holds no credential
};

// A log's prefix before each line. A CI runner's time stamp is taken off a
// line that holds nothing to mask, and stays before a mask.
struct Frame {
  const char* name;
  std::string prefix;
  bool dropped_where_nothing_is_masked;
};

std::string tokens_in_order(const core::compression::CompressionOutput& doc) {
  std::string out;
  for (const core::compression::Token& t : doc.tokens) out.append(t.str());
  return out;
}

TEST(BracedValuesTest, SlotsStayAndBracedValuesAreMaskedWhateverPrefixesTheLine) {
  const std::vector<BracedRow> rows = {
      // Slots: an expression in braces, no word of it mixing letters and digits.
      {"template_filter", "Server=db01;Uid=app;Password={{ db_password | default(omit) }};",
       "Server=db01;Uid=app;Password={{ db_password | default(omit) }};"},
      {"template_lookup", "Server=db01;Uid=app;Password={{ lookup('env', 'DB_PASSWORD') }};",
       "Server=db01;Uid=app;Password={{ lookup('env', 'DB_PASSWORD') }};"},
      {"template_lookup_before_the_server", "Password={{ lookup('env', 'DB_PASSWORD') }};Server=db01",
       "Password={{ lookup('env', 'DB_PASSWORD') }};Server=db01"},
      {"template_lookup_as_an_account_key", "AccountName=shop;AccountKey={{ lookup('env', 'STORAGE_KEY') }};",
       "AccountName=shop;AccountKey={{ lookup('env', 'STORAGE_KEY') }};"},
      {"format_conversion", R"(cs = "Server=db01;Uid=app;Password={password!r};".format(**settings))",
       R"(cs = "Server=db01;Uid=app;Password={password!r};".format(**settings))"},
      {"printf_conversion_in_braces", R"(log.Printf("Server=%s;Uid=%s;Password={%d};", host, user, n))",
       R"(log.Printf("Server=%s;Uid=%s;Password={%d};", host, user, n))"},
      {"configuration_index", R"(var cs = $"Server=db01;Database=shop;User Id=app;Password={config["Db:Password"]};";)",
       R"(var cs = $"Server=db01;Database=shop;User Id=app;Password={config["Db:Password"]};";)"},
      {"environment_index", R"(conn = pyodbc.connect(f"Server=db01;Uid=app;PWD={os.environ['DB_PASSWORD']};"))",
       R"(conn = pyodbc.connect(f"Server=db01;Uid=app;PWD={os.environ['DB_PASSWORD']};"))"},
      {"environment_index_before_the_server",
       R"(conn = pyodbc.connect(f"PWD={os.environ['DB_PASSWORD']};Uid=app;Server=db01"))",
       R"(conn = pyodbc.connect(f"PWD={os.environ['DB_PASSWORD']};Uid=app;Server=db01"))"},
      {"call", R"(cs = f"Server=db01;Uid=app;Pwd={get_password()};")",
       R"(cs = f"Server=db01;Uid=app;Pwd={get_password()};")"},
      {"conversion_and_format", R"(cs = f"Server=db01;Uid=app;Pwd={settings.DB_PASSWORD!s:>10};")",
       R"(cs = f"Server=db01;Uid=app;Pwd={settings.DB_PASSWORD!s:>10};")"},
      {"odbc_braces_written_around_a_slot", R"(var cs = $"Server=db;Uid=app;Pwd={{{password}}};";)",
       R"(var cs = $"Server=db;Uid=app;Pwd={{{password}}};";)"},
      {"expression_going_on_on_the_next_line", R"(var cs = $"Server={host};Pwd={)",
       R"(var cs = $"Server={host};Pwd={)"},
      // Values: a word mixing letters and digits, bytes no expression holds.
      {"braced_value", "Server=db;Password={Qx7real};User=x", "Server=db;Password=[SEC];User=x"},
      {"braced_value_before_the_server", "Password={Qx7real};Server=db", "Password=[SEC];Server=db"},
      {"escaped_brace_in_a_value", "Server=db;Password={Xy7Kq2}}Lm2Wq9};User=x", "Server=db;Password=[SEC];User=x"},
      {"escaped_brace_before_the_server", "Password={Xy7Kq2}}Lm2Wq9};Server=db", "Password=[SEC];Server=db"},
      {"escaped_brace_in_an_account_key", "AccountName=shop;AccountKey={Xy7Kq2}}Lm2Wq9};",
       "AccountName=shop;AccountKey=[SEC];"},
      {"value_through_a_filter", "Server=db;Password={{ Qx7real | default(omit) }};User=x",
       "Server=db;Password=[SEC];User=x"},
      {"value_as_a_lookup_name", "Server=db;Password={{ lookup('env', 'Qx7real') }};User=x",
       "Server=db;Password=[SEC];User=x"},
      {"value_with_a_conversion", "Server=db;Password={Qx7real!r};User=x", "Server=db;Password=[SEC];User=x"},
      {"value_in_parentheses", "Server=db;Password={hunter(2)};User=x", "Server=db;Password=[SEC];User=x"},
      {"word_glued_after_parentheses", "Server=db;Password={Pass(word)1};User=x", "Server=db;Password=[SEC];User=x"},
      {"percent_before_a_value", "Server=db;Password={%Qx7};User=x", "Server=db;Password=[SEC];User=x"},
      {"other_bytes", "Server=db;Password={p@ss!};User=x", "Server=db;Password=[SEC];User=x"},
      {"string_in_an_interpolated_string", R"(cs = f"Server=db01;Uid=app;Pwd={'Qx7real'}")",
       R"(cs = f"Server=db01;Uid=app;Pwd=[SEC]")"},
      // A brace that never closes: the value runs to the line's end.
      {"value_cut_at_the_line_end", "Server=db;Uid=app;Password={Qx7re", "Server=db;Uid=app;Password=[SEC]"},
      {"brace_left_open_before_more_pairs", "Server=s;Pwd={x;Server=t;Pwd=Qz7Pw;", "Server=s;Pwd=[SEC]"},
      {"account_key_left_open", "AccountName=a;AccountKey={x;AccountKey=Qz7Key;", "AccountName=a;AccountKey=[SEC]"},
      {"brace_left_open_before_its_key", "Pwd={Qx7real;Uid=app;Server=db", "Pwd=[SEC]"},
  };
  const std::vector<Frame> frames = {
      {"bare", "", false},
      {"journald", "Dec 17 12:00:01 host app[123]: ", false},
      {"compose", "app_1  | ", false},
      {"ci_time_stamp", "2026-12-17T12:00:01.1234567Z ", true},
      {"buildkit", "#8 0.512 ", false},
  };
  // A value read to its line's end leaves a CR LF line's carriage return
  // beside its mask (the line ends of lines that hold no mask are the
  // plugins' business).
  const std::string endings[] = {"\n", "\r\n"};
  for (const BracedRow& row : rows) {
    const bool masked = core::redaction::count_masks(row.expected) > 0;
    for (const Frame& frame : frames) {
      for (const std::string& ending : endings) {
        if (ending != "\n" && !masked) continue;
        SCOPED_TRACE(std::string(row.name) + " " + frame.name + (ending == "\n" ? "" : " crlf"));
        const std::string line = frame.prefix + row.line;
        const std::string expected =
            (frame.dropped_where_nothing_is_masked && !masked ? "" : frame.prefix) + row.expected + ending;
        const test_support::DocumentRoundTrip out =
            test_support::document_round_trip(line + ending, cli::app::standard_config());
        EXPECT_EQ(tokens_in_order(out.document), expected);
        EXPECT_EQ(out.restored, expected);
        std::vector<std::string> hidden;
        core::redaction::append_hidden(line, frame.prefix + row.expected, hidden);
        EXPECT_EQ(hidden.empty(), !masked);
        for (const std::string& credential : hidden) {
          EXPECT_EQ(out.json.find(credential), std::string::npos) << credential;
          EXPECT_EQ(out.restored.find(credential), std::string::npos) << credential;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quellarix
