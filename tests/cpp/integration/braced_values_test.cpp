// Braced values under a connection string's password keys, through the
// whole pipeline: an expression in braces (names, strings, calls, a
// conversion, a format, a template's filters, a printf conversion) is the
// program's slot and stays; a value in braces (a word mixing letters and
// digits, other bytes, a string in an interpolated string) is masked to
// where its braces close, past ODBC's escaped "}}", or to its line's end
// where they never close. Each line also stands after a log's prefix,
// and ends in a CR LF as well. The expressions of other languages and
// templates ("?.", "??", "$", a debug format, a template's keywords and
// statements, a dynamic reference) are slots wherever a value stands for
// one (a connection string, a name/value pair, an assignment), beside the
// values of their shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"
#include "core/redaction/redactor.hpp"
#include "core/redaction/rules.hpp"
#include "core/text/text.hpp"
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

const std::vector<Frame>& log_frames() {
  static const std::vector<Frame> frames = {
      {"bare", "", false},
      {"journald", "Dec 17 12:00:01 host app[123]: ", false},
      {"compose", "app_1  | ", false},
      {"ci_time_stamp", "2026-12-17T12:00:01.1234567Z ", true},
      {"buildkit", "#8 0.512 ", false},
  };
  return frames;
}

// `text` with the frame's prefix before each of its lines.
std::string under(const Frame& frame, std::string_view text) {
  std::string out;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    out.append(frame.prefix).append(text.substr(at, end - at));
    if (end < text.size()) out.push_back('\n');
    at = end + 1;
  }
  return out;
}

// The stretches the masks of `expected` stand for in `text`: each readable
// nowhere, not in the document, not in the restore.
std::vector<std::string> expect_hidden_nowhere(const std::string& text, const std::string& expected,
                                               const test_support::DocumentRoundTrip& out) {
  std::vector<std::string> hidden;
  core::redaction::append_hidden(text, expected, hidden);
  for (const std::string& credential : hidden) {
    EXPECT_EQ(out.json.find(credential), std::string::npos) << credential;
    EXPECT_EQ(out.restored.find(credential), std::string::npos) << credential;
  }
  return hidden;
}

// A line under a frame through the whole pipeline: exactly as expected, a
// CI runner's stamp taken off where nothing is masked.
void expect_read_as(const BracedRow& row, const Frame& frame, const std::string& ending) {
  const bool masked = core::redaction::count_masks(row.expected) > 0;
  const std::string line = frame.prefix + row.line;
  const std::string expected =
      (frame.dropped_where_nothing_is_masked && !masked ? "" : frame.prefix) + row.expected + ending;
  const test_support::DocumentRoundTrip out =
      test_support::document_round_trip(line + ending, cli::app::standard_config());
  EXPECT_EQ(tokens_in_order(out.document), expected);
  EXPECT_EQ(out.restored, expected);
  EXPECT_EQ(expect_hidden_nowhere(line, frame.prefix + row.expected, out).empty(), !masked);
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
  // A value read to its line's end leaves a CR LF line's carriage return
  // beside its mask (the line ends of lines that hold no mask are the
  // plugins' business).
  const std::string endings[] = {"\n", "\r\n"};
  for (const BracedRow& row : rows) {
    const bool masked = core::redaction::count_masks(row.expected) > 0;
    for (const Frame& frame : log_frames()) {
      for (const std::string& ending : endings) {
        if (ending != "\n" && !masked) continue;
        SCOPED_TRACE(std::string(row.name) + " " + frame.name + (ending == "\n" ? "" : " crlf"));
        expect_read_as(row, frame, ending);
      }
    }
  }
}

// The expressions of other languages and templates where a value stands
// for a slot, beside values of their shape: C#'s "?." and "??" (blanks
// around it), PHP's variables, Rust's debug formats, a template's keywords,
// a read of a secret store and its statements, actions in a row, and
// CloudFormation's dynamic references, whose paths, versions and fields
// hold digits ("shop2", ":3"). A value keeps its mask: a word mixing
// letters and digits outside a store's path, a "?" or "$" no expression
// places so, text between a template's actions, another keyword.
TEST(BracedValuesTest, OtherLanguagesExpressionsStayAndValuesOfTheirShapeAreMasked) {
  const std::vector<BracedRow> rows = {
      // Slots.
      {"null_conditional_in_an_interpolated_string",
       R"(var cs = $"Server=db01;Uid=app;Password={settings?.Db?.Password};";)",
       R"(var cs = $"Server=db01;Uid=app;Password={settings?.Db?.Password};";)"},
      {"null_conditional", "Server=db01;Uid=app;Password={settings?.Db?.Password};",
       "Server=db01;Uid=app;Password={settings?.Db?.Password};"},
      {"null_conditional_before_the_server", "Password={settings?.Db?.Password};Server=db01",
       "Password={settings?.Db?.Password};Server=db01"},
      {"null_conditional_account_key", "AccountName=shop;AccountKey={settings?.Storage?.Key};",
       "AccountName=shop;AccountKey={settings?.Storage?.Key};"},
      {"default_for_null", "Server=db01;Uid=app;Password={pw ?? string.Empty};",
       "Server=db01;Uid=app;Password={pw ?? string.Empty};"},
      {"default_from_a_call",
       R"(Data Source=db;User Id=app;Pwd={cfg?.Pw ?? Environment.GetEnvironmentVariable("DB_PW")};)",
       R"(Data Source=db;User Id=app;Pwd={cfg?.Pw ?? Environment.GetEnvironmentVariable("DB_PW")};)"},
      {"rust_debug_format", R"(let cs = format!("Server=db01;Uid=app;Password={pw:?};");)",
       R"(let cs = format!("Server=db01;Uid=app;Password={pw:?};");)"},
      {"rust_pretty_debug_format", "Server=db01;Uid=app;Password={pw:#?};",
       "Server=db01;Uid=app;Password={pw:#?};"},
      {"rust_debug_format_of_an_argument", R"(format!("Server=db01;Uid=app;Password={:?};", pw))",
       R"(format!("Server=db01;Uid=app;Password={:?};", pw))"},
      {"php_array", R"($dsn = "Server=db01;Uid=app;Password={$config['db']['password']};";)",
       R"($dsn = "Server=db01;Uid=app;Password={$config['db']['password']};";)"},
      {"php_variable", "Server=db01;Uid=app;Password={$password};", "Server=db01;Uid=app;Password={$password};"},
      {"go_template_reading_a_store",
       R"(Server=db01;Uid=app;Password={{ with secret "kv/data/shop2/db" }}{{ .Data.data.password }}{{ end }};)",
       R"(Server=db01;Uid=app;Password={{ with secret "kv/data/shop2/db" }}{{ .Data.data.password }}{{ end }};)"},
      {"go_template_root", "Server=db01;Uid=app;Password={{ $.Values.db.password }};",
       "Server=db01;Uid=app;Password={{ $.Values.db.password }};"},
      {"jinja_statement", "Server=db01;Uid=app;Password={% if db_password is defined %};",
       "Server=db01;Uid=app;Password={% if db_password is defined %};"},
      {"dynamic_reference_in_a_connection_string",
       "Server=db01;Uid=app;Password={{resolve:ssm-secure:/shop2/prod/db-pw:3}};",
       "Server=db01;Uid=app;Password={{resolve:ssm-secure:/shop2/prod/db-pw:3}};"},
      {"helm_env_reading_a_store",
       "- name: DB_PASSWORD\n"
       "  value: '{{ with secret \"kv/data/shop2/db\" }}{{ .Data.data.password }}{{ end }}'",
       "- name: DB_PASSWORD\n"
       "  value: '{{ with secret \"kv/data/shop2/db\" }}{{ .Data.data.password }}{{ end }}'"},
      {"env_debug_format", "- name: DB_PASSWORD\n  value: \"{pw:?}\"", "- name: DB_PASSWORD\n  value: \"{pw:?}\""},
      {"env_default_for_null", "- name: DB_PASSWORD\n  value: \"{pw ?? string.Empty}\"",
       "- name: DB_PASSWORD\n  value: \"{pw ?? string.Empty}\""},
      {"env_php_array", "- name: DB_PASSWORD\n  value: \"{$config['db']['password']}\"",
       "- name: DB_PASSWORD\n  value: \"{$config['db']['password']}\""},
      {"env_statements_around_a_slot", "- name: DB_PASSWORD\n  value: '{% if prod %}{{ pw }}{% endif %}'",
       "- name: DB_PASSWORD\n  value: '{% if prod %}{{ pw }}{% endif %}'"},
      {"cloudformation_environment",
       "Environment:\n"
       "  - Name: DB_PASSWORD\n"
       "    Value: '{{resolve:ssm-secure:/shop2/prod/db-pw:3}}'\n"
       "  - Name: API_TOKEN\n"
       "    Value: '{{resolve:ssm:/shop2/prod/api-token:12}}'",
       "Environment:\n"
       "  - Name: DB_PASSWORD\n"
       "    Value: '{{resolve:ssm-secure:/shop2/prod/db-pw:3}}'\n"
       "  - Name: API_TOKEN\n"
       "    Value: '{{resolve:ssm:/shop2/prod/api-token:12}}'"},
      {"cloudformation_environment_json",
       R"({"Name": "DB_PASSWORD", "Value": "{{resolve:ssm-secure:/shop2/prod/db-pw:3}}"})",
       R"({"Name": "DB_PASSWORD", "Value": "{{resolve:ssm-secure:/shop2/prod/db-pw:3}}"})"},
      {"cloudformation_secret_field",
       "Properties:\n"
       "  MasterUsername: admin\n"
       "  MasterUserPassword: '{{resolve:secretsmanager:MyRDSSecret:SecretString:password}}'",
       "Properties:\n"
       "  MasterUsername: admin\n"
       "  MasterUserPassword: '{{resolve:secretsmanager:MyRDSSecret:SecretString:password}}'"},
      {"cloudformation_secret_field_and_stage",
       "Password: '{{resolve:secretsmanager:MyRDSSecret:SecretString:password::}}'",
       "Password: '{{resolve:secretsmanager:MyRDSSecret:SecretString:password::}}'"},
      {"cloudformation_secret_field_json",
       R"("MasterUserPassword": "{{resolve:secretsmanager:MyRDSSecret:SecretString:password:AWSCURRENT}}",)",
       R"("MasterUserPassword": "{{resolve:secretsmanager:MyRDSSecret:SecretString:password:AWSCURRENT}}",)"},
      // Values.
      {"default_glued_after_a_value", "Server=db01;Uid=app;Password={S3cr3t??};",
       "Server=db01;Uid=app;Password=[SEC];"},
      {"default_glued_before_its_server", "Password={S3cr3t??};Server=db01", "Password=[SEC];Server=db01"},
      {"question_mark_in_a_value", "Server=db01;Uid=app;Password={p@ss?word1};", "Server=db01;Uid=app;Password=[SEC];"},
      {"default_glued_between_words", "Server=db01;Uid=app;Password={pass??word};",
       "Server=db01;Uid=app;Password=[SEC];"},
      {"question_mark_alone", "Server=db01;Uid=app;Password={pw?};", "Server=db01;Uid=app;Password=[SEC];"},
      {"null_conditional_on_a_value", "Server=db01;Uid=app;Password={Qx7?.real};",
       "Server=db01;Uid=app;Password=[SEC];"},
      {"default_written_in_place", R"(var cs = $"Server=db01;Uid=app;Password={pw ?? "Qx7real"};";)",
       R"(var cs = $"Server=db01;Uid=app;Password=[SEC];";)"},
      {"debug_format_of_a_value", "Server=db01;Uid=app;Password={Qx7:?};", "Server=db01;Uid=app;Password=[SEC];"},
      {"dollar_before_a_value", "Server=db01;Uid=app;Password={$Qx7real};", "Server=db01;Uid=app;Password=[SEC];"},
      {"dollar_in_a_value", "Server=db01;Uid=app;Password={p$ss};", "Server=db01;Uid=app;Password=[SEC];"},
      {"question_mark_in_an_account_key", "AccountName=shop;AccountKey={Xk3?Lm9Qp2};",
       "AccountName=shop;AccountKey=[SEC];"},
      {"template_default_written_in_place", R"(Server=db01;Uid=app;Password={{ .Values.pw | default "Qx7real" }};)",
       "Server=db01;Uid=app;Password=[SEC];"},
      {"another_function_than_a_store_read", R"(Server=db01;Uid=app;Password={{ with secret2 "kv/data/shop2/db" }};)",
       "Server=db01;Uid=app;Password=[SEC];"},
      {"statement_of_a_value", "Server=db01;Uid=app;Password={% Qx7real %};", "Server=db01;Uid=app;Password=[SEC];"},
      {"reference_to_another_store", "Server=db01;Uid=app;Password={{resolve:vault:/shop2/db:3}};",
       "Server=db01;Uid=app;Password=[SEC];"},
      {"env_value_between_statements",
       "- name: DB_PASSWORD\n  value: '{% if prod %}{{ pw }}{% else %}Qx7real{% endif %}'",
       "- name: DB_PASSWORD\n  value: '[SEC]'"},
      {"env_default_glued_after_a_value", "- name: DB_PASSWORD\n  value: \"{S3cr3t??}\"",
       "- name: DB_PASSWORD\n  value: \"[SEC]\""},
      {"value_before_a_reference", R"({"Name": "DB_PASSWORD", "Value": "Qx7real-{{resolve:ssm:/p:1}}"})",
       R"({"Name": "DB_PASSWORD", "Value": "[SEC]"})"},
      // Where unsure, masked: a JSON key's name that mixes letters and
      // digits as a value does, a field glued between colons elsewhere.
      {"secret_field_of_a_values_shape", "Password: '{{resolve:secretsmanager:MyRDSSecret:SecretString:db2pw}}'",
       "Password: '{{resolve:secretsmanager:MyRDSSecret:SecretString:[SEC]}}'"},
      {"secret_field_outside_a_reference", "x:SecretString:Qx7real", "x:SecretString:[SEC]"},
  };
  const core::redaction::Redactor redactor;
  for (const BracedRow& row : rows) {
    const bool one_line = row.line.find('\n') == std::string::npos;
    const bool masked = core::redaction::count_masks(row.expected) > 0;
    for (const Frame& frame : log_frames()) {
      SCOPED_TRACE(std::string(row.name) + " " + frame.name);
      const std::string text = under(frame, row.line), expected = under(frame, row.expected);
      EXPECT_EQ(redactor.redact(text), expected);
      if (one_line && (masked || !frame.dropped_where_nothing_is_masked)) {
        expect_read_as(row, frame, "\n");
        continue;
      }
      // Where a plugin may write a log's lines anew (the blanks after a
      // prefix, a time stamp taken off or kept where nothing is masked):
      // each expected line stands in the restore, past its indentation.
      const test_support::DocumentRoundTrip out =
          test_support::document_round_trip(text + "\n", cli::app::standard_config());
      EXPECT_EQ(core::redaction::count_masks(out.restored), core::redaction::count_masks(row.expected))
          << out.restored;
      expect_hidden_nowhere(text, expected, out);
      for (size_t at = 0; at < row.expected.size();) {
        const size_t end = std::min(row.expected.find('\n', at), row.expected.size());
        const std::string_view line = core::text::trim_ascii(std::string_view(row.expected).substr(at, end - at));
        EXPECT_NE(out.restored.find(line), std::string::npos) << line << "\n" << out.restored;
        at = end + 1;
      }
    }
  }
}

}  // namespace
}  // namespace quellarix
