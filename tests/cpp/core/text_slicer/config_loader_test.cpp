/*
 * Runs ConfigLoader on fixture trees and on temporary directories, then compares the order of the
 * loaded rule names, the log records and the error text. A test that checks logging creates a
 * ScopedCapture before it loads, so that the records reach a collecting sink. Expected messages
 * are mostly built with the same catalog lookup and path quoting that the code under test uses.
 * The base directory hook is process-wide, so the tests that set it put it back to nullptr. One
 * test also fills the rule list that stays loaded for the rest of the process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "core/dictionary_manager/manager.hpp"
#include "core/text_slicer/config_loader.hpp"
#include "core/text_slicer/methods.hpp"
#include "line_record.hpp"
#include "utils/i18n/i18n.hpp"

namespace quellarix::core::text_slicer::config_loader {
namespace {

using text_slicer::slicer_test::rec;

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(QX_TEST_FIXTURES) / "core/text_slicer/fixtures";
// Summaries of a whole load go to this logger, while the records about single files go to
// kLogTarget. A capture on one does not see the other.
const std::string kMethodsTarget = "quellarix::core::text_slicer::methods";

struct Record {
  spdlog::level::level_enum level;
  std::string message;
};

// The base class holds its mutex around sink_it_, so appends are serialised. The records are read
// without that lock, so read them only after the logging call has returned.
class CollectingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Record> records;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The payload is a view into a buffer that is only good during this call, hence the owned
    // copy.
    records.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

// Puts a logger with a collecting sink in place of a target's logger for the
// life of the object.
class ScopedCapture {
 public:
  explicit ScopedCapture(const std::string& target) : target_(target) {
    // Registering a name that is already taken throws, so any existing logger has to be dropped
    // first.
    spdlog::drop(target_);
    sink_ = std::make_shared<CollectingSink>();
    auto logger = std::make_shared<spdlog::logger>(target_, sink_);
    // A new logger starts at info level. Lowering it to trace lets debug records through as well,
    // so the tests that count records would notice them.
    logger->set_level(spdlog::level::trace);
    spdlog::register_logger(logger);
  }
  // Leaves the name unregistered; the logger that was there before is not put back.
  ~ScopedCapture() { spdlog::drop(target_); }
  // The reference points into the sink and is valid only while this capture lives.
  const std::vector<Record>& records() const { return sink_->records; }

 private:
  std::string target_;
  std::shared_ptr<CollectingSink> sink_;
};

// Fills the placeholders of the template with the arguments in order. The arguments are views, so
// temporaries such as a quote_path result must be written inside the call itself, where they live
// until it returns.
std::string catalog(std::string_view key, std::vector<std::string_view> args) {
  return utils::i18n::detail::fill_placeholders(utils::i18n::lookup_template(key), args);
}

// Keeps the order of the configs, so comparing the result also checks the sorting.
std::vector<std::string> names(const std::vector<FrameworkDetectionConfig>& configs) {
  std::vector<std::string> out;
  for (const auto& c : configs) out.push_back(c.name);
  return out;
}

// A fresh directory below the system's temporary directory.
class TempDir {
 public:
  TempDir() {
    // The process id keeps parallel test runs apart and the counter keeps directories of one run
    // apart: process 4711 gets qx_rules_4711_0, then qx_rules_4711_1.
    path_ = fs::temp_directory_path() /
            ("qx_rules_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    // An earlier process with the same id may have left a directory behind.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not report failures by throwing, which in a destructor
    // would end the program.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Creates missing parent directories first. A bare name such as "frameworks" becomes a plain
  // file directly in the base, which is how tests put a file where the loader expects a directory.
  void write(const fs::path& relative, std::string_view bytes) const {
    fs::create_directories((path_ / relative).parent_path());
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before a loader runs.
    std::ofstream(path_ / relative, std::ios::binary) << bytes;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path path_;
};

// The name is pasted in unescaped, so it must not hold quotes or backslashes. For ("fine", 1) the
// text is {"name": "fine", "priority": 1, "slice_type": "Unknown", "rules": []}.
std::string rule_file(std::string_view name, int priority) {
  return R"({"name": ")" + std::string(name) + R"(", "priority": )" + std::to_string(priority) +
         R"(, "slice_type": "Unknown", "rules": []})";
}

TEST(RuleFileLoader, ReadsBothDirectoriesSortedByPriorityFrameworksFirstOnTies) {
  ScopedCapture capture(kLogTarget);
  const ConfigLoader loader(kFixtures / "rules_valid");
  const ConfigsOrError loaded = loader.load_all_configs();
  ASSERT_TRUE(loaded) << loaded.error();
  // blade 30 (languages), vue 20 (frameworks) before razor 20 (languages),
  // jinja 10; *.JSON, *.json.bak, ".json" and notes.txt are not read.
  EXPECT_EQ(names(loaded.value()), (std::vector<std::string>{"blade", "vue", "razor", "jinja"}));
  const FrameworkDetectionConfig& vue = loaded.value()[1];
  EXPECT_EQ(vue.slice_type, SliceType::VueComponent);
  EXPECT_EQ(vue.priority, 20);
  ASSERT_EQ(vue.rules.size(), 1u);
  EXPECT_EQ(vue.rules[0].kind, DetectionRule::Kind::Any);
  EXPECT_EQ(vue.rules[0].patterns.size(), 2u);

  std::vector<std::string> infos;
  for (const Record& r : capture.records()) {
    EXPECT_EQ(r.level, spdlog::level::info) << r.message;
    infos.push_back(r.message);
  }
  const fs::path vue_path = kFixtures / "rules_valid" / "frameworks" / "vue.json";
  // One record for each of the four loaded files, so names that are passed over leave no trace in
  // the log.
  EXPECT_EQ(infos.size(), 4u);
  EXPECT_NE(std::find(infos.begin(), infos.end(),
                      catalog("core_framework_config_loaded", {"vue", quote_path(vue_path)})),
            infos.end());
}

TEST(RuleFileLoader, BrokenFilesAreSkippedWithAWarningAndTheOthersLoad) {
  ScopedCapture capture(kLogTarget);
  const fs::path dir = kFixtures / "rules_broken" / "frameworks";
  const ConfigsOrError loaded = ConfigLoader(kFixtures / "rules_broken").load_all_configs();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(names(loaded.value()), (std::vector<std::string>{"empty", "good"}));

  std::vector<std::string> warnings;
  for (const Record& r : capture.records()) {
    if (r.level == spdlog::level::warn) warnings.push_back(r.message);
  }
  struct Skipped {
    std::string file;
    std::string code;
  };
  // The last entry is a directory whose name ends in .json: it is picked up by name and fails on
  // reading, not on parsing.
  const std::vector<Skipped> skipped = {
      {"no_priority.json", "E_FRAMEWORK_CONFIG_PARSE_JSON"},
      {"priority_256.json", "E_FRAMEWORK_CONFIG_PARSE_JSON"},
      {"unknown_slice_type.json", "E_FRAMEWORK_CONFIG_PARSE_JSON"},
      {"rule_type_upper.json", "E_FRAMEWORK_CONFIG_PARSE_JSON"},
      {"paired_delimiter.json", "E_FRAMEWORK_CONFIG_PARSE_JSON"},
      {"not_json.json", "E_FRAMEWORK_CONFIG_PARSE_JSON"},
      {"duplicate_key.json", "E_FRAMEWORK_CONFIG_PARSE_JSON"},
      {"folder.json", "E_FRAMEWORK_CONFIG_READ_FILE"},
  };
  // The equal count, together with the search for each entry below, rules out warnings about other
  // files.
  EXPECT_EQ(warnings.size(), skipped.size());
  for (const Skipped& s : skipped) {
    const std::string quoted = quote_path(dir / s.file);
    // What follows the last colon is the detail of the failure, so it only has to be non-empty.
    // The match relies on the template ending with its second placeholder.
    const std::string prefix =
        catalog("core_framework_config_load_failed", {quoted, s.code + ":" + quoted + ":"});
    const bool found = std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
      return w.starts_with(prefix) && w.size() > prefix.size();
    });
    EXPECT_TRUE(found) << s.file;
  }
  // Reading a directory gives a known system error, so here the whole message can be compared.
  const std::string dir_entry = catalog(
      "core_framework_config_load_failed",
      {quote_path(dir / "folder.json"),
       "E_FRAMEWORK_CONFIG_READ_FILE:" + quote_path(dir / "folder.json") + ":" +
           std::error_code(EISDIR, std::generic_category()).message()});
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), dir_entry), warnings.end());
}

TEST(RuleFileLoader, AMissingFrameworksDirectoryIsPassedOverSilently) {
  ScopedCapture capture(kLogTarget);
  const ConfigsOrError loaded = ConfigLoader(kFixtures / "rules_languages_only").load_all_configs();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(names(loaded.value()), std::vector<std::string>{"only"});
  for (const Record& r : capture.records()) EXPECT_EQ(r.level, spdlog::level::info) << r.message;
}

TEST(RuleFileLoader, BothDirectoriesMissingIsAnEmptyListWithAnErrorRecord) {
  ScopedCapture capture(kLogTarget);
  // The quotes in the name show that the path is escaped in the message.
  const fs::path base = kFixtures / "no such \"base\"";
  const ConfigsOrError loaded = ConfigLoader(base).load_all_configs();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded.value().empty());
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, spdlog::level::err);
  EXPECT_EQ(capture.records()[0].message,
            "E_FRAMEWORK_CONFIG_DIR_MISSING:" + quote_path(base) +
                " (frameworks/ and languages/ both absent;" + std::string(18, ' ') +
                "framework/language detection will run with ZERO configs)");
}

// Unlike a missing directory, one that exists but cannot be listed is an error for the whole load,
// even though languages/ holds a good file.
TEST(RuleFileLoader, ADirectoryThatCannotBeListedFailsTheWholeLoad) {
  TempDir base;
  base.write("frameworks", "a file, not a directory");
  base.write("languages/fine.json", rule_file("fine", 1));
  const ConfigsOrError loaded = ConfigLoader(base.path()).load_all_configs();
  ASSERT_FALSE(loaded);
  const std::string prefix = "E_FRAMEWORK_CONFIG_READ_DIR:" + quote_path(base.path() / "frameworks") + ":";
  EXPECT_TRUE(loaded.error().starts_with(prefix)) << loaded.error();
  EXPECT_GT(loaded.error().size(), prefix.size());
}

TEST(RuleFileLoader, AFileThatIsNotUtf8TextIsSkipped) {
  ScopedCapture capture(kLogTarget);
  TempDir base;
  // In UTF-8 the byte E9 opens a three-byte sequence, and the quote after it cannot continue one.
  // The file is therefore refused as unreadable text before its JSON matters.
  base.write("languages/latin1.json", "{\"name\": \"caf\xE9\", \"priority\": 1}");
  base.write("languages/fine.json", rule_file("fine", 1));
  const ConfigsOrError loaded = ConfigLoader(base.path()).load_all_configs();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(names(loaded.value()), std::vector<std::string>{"fine"});
  const fs::path bad = base.path() / "languages" / "latin1.json";
  const std::string want = catalog(
      "core_framework_config_load_failed",
      {quote_path(bad), "E_FRAMEWORK_CONFIG_READ_FILE:" + quote_path(bad) +
                            ":stream did not contain valid UTF-8"});
  bool found = false;
  for (const Record& r : capture.records()) found = found || r.message == want;
  EXPECT_TRUE(found);
}

TEST(RuleFileLoader, EqualPrioritiesKeepTheDirectoryListingOrder) {
  TempDir base;
  for (const char* name : {"delta", "alpha", "echo", "charlie", "bravo"}) {
    base.write(fs::path("frameworks") / (std::string(name) + ".json"), rule_file(name, 4));
  }
  base.write("frameworks/first.json", rule_file("first", 9));
  std::vector<std::string> listed;
  // The listing order is up to the file system, so the expected order is read from the directory
  // itself. If it lists echo, first, alpha, the expected names start with first, echo, alpha,
  // because priority 9 goes before the ties at 4.
  for (const auto& entry : fs::directory_iterator(base.path() / "frameworks")) {
    const std::string stem = entry.path().stem().string();
    if (stem != "first") listed.push_back(stem);
  }
  listed.insert(listed.begin(), "first");
  const ConfigsOrError loaded = ConfigLoader(base.path()).load_all_configs();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(names(loaded.value()), listed);
}

TEST(RuleFileLoader, QuotedPathsEscapeWhatCouldForgeARecord) {
  EXPECT_EQ(quote_path("/etc/rules"), "\"/etc/rules\"");
  EXPECT_EQ(quote_path("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote_path("line\nbreak\ttab\r"), "\"line\\nbreak\\ttab\\r\"");
  // The explicit length keeps the text after the NUL; without it the string would end at "nul".
  EXPECT_EQ(quote_path(std::string("nul\0x", 5)), "\"nul\\0x\"");
  EXPECT_EQ(quote_path("bell\x07"), "\"bell\\u{7}\"");
  EXPECT_EQ(quote_path("caf\xC3\xA9/\xE6\x97\xA5"), "\"caf\xC3\xA9/\xE6\x97\xA5\"");
  EXPECT_EQ(quote_path("bad\xFF"), "\"bad\\xff\"");
}

TEST(RuleFileLoader, TheDefaultBaseDirectoryComesFromTheHook) {
  set_default_base_dir_hook([] { return fs::path("/opt/quellarix/config"); });
  EXPECT_EQ(ConfigLoader().base_dir(), fs::path("/opt/quellarix/config"));
  set_default_base_dir_hook(nullptr);

  // Without a hook: "./config" when the working directory has one, else next
  // to the executable (here the test binary, whose folder has none).
  const fs::path previous = fs::current_path();
  TempDir with_config;
  fs::create_directories(with_config.path() / "config");
  fs::current_path(with_config.path());
  EXPECT_EQ(ConfigLoader().base_dir(), fs::path("./config"));
  TempDir without_config;
  fs::current_path(without_config.path());
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  // Paths compare by their parts without being normalised, so the ".." parts must be present in
  // the result too.
  EXPECT_EQ(default_base_dir(), exe_dir / "../../config");
  fs::current_path(previous);
}

TEST(RuleFileLoader, TheRuleListIsSummarisedAfterLoading) {
  ScopedCapture capture(kMethodsTarget);
  set_default_base_dir_hook([] { return kFixtures / "rules_valid"; });
  EXPECT_EQ(names(methods::load_framework_configs()),
            (std::vector<std::string>{"blade", "vue", "razor", "jinja"}));

  TempDir unlistable;
  unlistable.write("languages", "a file, not a directory");
  // The hook refers to a local object, so it must be replaced before that object is destroyed.
  set_default_base_dir_hook([&] { return unlistable.path(); });
  EXPECT_TRUE(methods::load_framework_configs().empty());

  // A lambda that only throws would deduce void, hence the written return type. The exception must
  // end up as a warning and an empty list, not reach the caller.
  set_default_base_dir_hook([]() -> fs::path { throw std::runtime_error("no config here"); });
  EXPECT_TRUE(methods::load_framework_configs().empty());
  set_default_base_dir_hook(nullptr);

  // One record for each of the three loads, in call order; the check is fatal because the records
  // are indexed below.
  ASSERT_EQ(capture.records().size(), 3u);
  EXPECT_EQ(capture.records()[0].level, spdlog::level::info);
  EXPECT_EQ(capture.records()[0].message, catalog("core_framework_config_summary_loaded", {"4"}));
  EXPECT_EQ(capture.records()[1].level, spdlog::level::warn);
  const std::string dir_error =
      "E_FRAMEWORK_CONFIG_READ_DIR:" + quote_path(unlistable.path() / "languages") + ":" +
      std::error_code(ENOTDIR, std::generic_category()).message();
  EXPECT_EQ(capture.records()[1].message, catalog("core_framework_config_summary_failed", {dir_error}));
  EXPECT_EQ(capture.records()[2].message,
            catalog("core_framework_config_summary_failed", {"no config here"}));
}

// The only test that touches the process-wide rule list: it is loaded once,
// from the hook's directory, and later hooks change nothing.
TEST(RuleFileLoader, TheProcessWideRulesLoadOnceAndServeTagMode) {
  set_default_base_dir_hook([] { return kFixtures / "rules_valid"; });
  // This has to be the first call in the process, since it decides which directory the list comes
  // from.
  const auto& first = methods::get_framework_configs();
  set_default_base_dir_hook([] { return kFixtures / "rules_broken"; });
  const auto& second = methods::get_framework_configs();
  set_default_base_dir_hook(nullptr);

  // The same address, and the names from rules_valid, show that the second hook caused no reload.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(names(first), (std::vector<std::string>{"blade", "vue", "razor", "jinja"}));

  TextSlicer slicer = TextSlicer::with_dict_manager(
      true, kTagMode, std::make_shared<dictionary_manager::DictionaryManager>());
  std::vector<Slice> out;
  // The offsets follow the text: the first line has 14 bytes plus a newline, so the next starts at
  // 15; that one has 13 plus a newline, which gives 29.
  slicer.push_slices_by_mode(rec("<li v-if=\"ok\">", 0, 1, nullptr), "\n", out);
  slicer.push_slices_by_mode(rec("{% if user %}", 15, 2, nullptr), "\n", out);
  slicer.push_slices_by_mode(rec("@section(main)", 29, 3, nullptr), "\n", out);
  // Slices may still be held back in the slicer, so the flushed ones are added before counting.
  for (Slice& s : slicer.flush()) out.push_back(std::move(s));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].slice_type, SliceType::VueComponent);
  EXPECT_EQ(out[1].slice_type, SliceType::JinjaTemplate);
  EXPECT_EQ(out[2].slice_type, SliceType::Paragraph);  // blade's regex rule never matches
}

}  // namespace
}  // namespace quellarix::core::text_slicer::config_loader
