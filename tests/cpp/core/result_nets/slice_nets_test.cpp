#include "core/result_nets/slice_nets.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/redaction/rules.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/result_nets/slice_masks.hpp"

namespace quellarix::core::result_nets {
namespace {

using compression::Token;
using compression::TokenKind;
using compression::TokenList;
using plugin::CompressResult;
using plugin::Fidelity;

// A plugin the nets only ask for its fidelity, priority and restoration.
struct StubPlugin : plugin::Plugin {
  Fidelity kind = Fidelity::Lossy;
  std::function<std::string(std::string_view)> restore;
  std::string_view name() const override { return "stub"; }
  uint8_t priority() const override { return 100; }
  plugin::Detection detect(const text_slicer::Slice&) const override { return std::nullopt; }
  CompressResult compress(const text_slicer::Slice&, const plugin::PluginContext&) const override { return {}; }
  Fidelity fidelity() const override { return kind; }
  plugin::Decoded decode(std::string_view text, const dictionary_engine::Dictionary&) const override {
    return restore ? restore(text) : std::string(text);
  }
};

class SliceNetsTest : public ::testing::Test {
 protected:
  // `handed`: the masks the plugin hands on with its result.
  CompressResult settle(std::string_view slice_text, TokenList tokens,
                        std::shared_ptr<const SliceMasks> handed = nullptr) {
    text_slicer::Slice slice;
    slice.content = slice_text;
    CompressResult result;
    result.tokens = std::move(tokens);
    result.plugin_name = "stub";
    result.slice_masks = std::move(handed);
    const plugin::Plugin* const chain[] = {&plugin};
    handed_back = nets.settle(slice, result, chain);
    return result;
  }
  TokenList settle_peel(std::string_view document, std::string skin, TokenList inner_tokens) {
    std::string inner;
    for (const Token& t : inner_tokens) inner.append(t.str());
    return nets.settle_peel(document, inner, std::move(skin), std::move(inner_tokens), plugin);
  }
  static TokenList text(std::string s) {
    TokenList t;
    t.push_back(Token::text_owned(std::move(s)));
    return t;
  }
  static std::string joined(const CompressResult& r) {
    std::string s;
    for (const Token& t : r.tokens) s.append(t.str());
    return s;
  }
  static std::string note(const CompressResult& r, const std::string& key) {
    if (!r.metadata) return {};
    auto it = r.metadata->find(key);
    return it == r.metadata->end() ? std::string() : it->second;
  }

  std::shared_ptr<dictionary_manager::DictionaryManager> manager =
      std::make_shared<dictionary_manager::DictionaryManager>();
  redaction::Redactor redactor;
  RoadNets nets{redactor, manager.get()};
  StubPlugin plugin;
  // What the last settle answered.
  bool handed_back = false;
};

// Whether a result is handed back (it reads as the slice does, whatever
// made it so), which takes back what its attempt registered.
TEST_F(SliceNetsTest, SettleTellsWhetherTheSliceIsHandedBack) {
  const std::string ref = manager->get_or_add_path("/home/user/project/src/module");
  const std::string thrice = "cc /home/user/project/src/module/a.c /home/user/project/src/module/b.c "
                             "/home/user/project/src/module/c.c\n";
  struct Case {
    std::string slice;
    std::string result;
    bool handed_back;
  };
  const Case cases[] = {
      {"short text\n", "a much longer summary line\n", true},                          // grows
      {"0123456789\n", "abcdefghij\n", false},                                         // as long
      {"step 1\nstep 2 failed: password=hunter2x\n", "step 1\nstep 2 failed: password=hunter2x\n", true},
      {"step 1\nstep 2 failed: disk quota exceeded\nstep 3\n", "step 1\nstep 3\n", true},  // put back
      {"step 1\nstep 2 failed: disk quota exceeded\nstep 3\n", "step 2 failed: disk quota exceeded\n", false},
      {"cc /home/user/project/src/module/a.c\n", "cc " + ref + "/a.c\n", true},  // its legend outweighs it
      {thrice, "cc " + ref + "/a.c " + ref + "/b.c " + ref + "/c.c\n", false},
  };
  for (const Case& c : cases) {
    (void)settle(c.slice, text(c.result));
    EXPECT_EQ(handed_back, c.handed_back) << c.slice << " -> " << c.result;
  }
}

// A lossy plugin that hands the slice back keeps every line; one that drops
// a single error line of it gets that line back.
TEST_F(SliceNetsTest, ASliceHandedBackKeepsItsErrorLines) {
  const std::string slice = "step 1\nstep 2 failed: disk quota exceeded\nstep 3\n";
  const CompressResult same = settle(slice, text(slice));
  EXPECT_EQ(joined(same), slice);
  EXPECT_EQ(note(same, "net.errors"), "");
  const CompressResult dropped = settle(slice, text("step 1\nstep 3\n"));
  EXPECT_EQ(joined(dropped), slice);
  EXPECT_EQ(note(dropped, "net.errors"), "1");
}

// A slice handed back with a secret in an error line is masked once, and
// the masked line counts as kept: it never goes back as the slice shows it.
TEST_F(SliceNetsTest, ASliceHandedBackWithASecretStaysMasked) {
  const std::string slice = "step 1\nstep 2 failed: password=hunter2x\nstep 3\n";
  const CompressResult same = settle(slice, text(slice));
  EXPECT_EQ(joined(same), "step 1\nstep 2 failed: password=[SEC]\nstep 3\n");
  EXPECT_EQ(note(same, "net.secrets"), "masked");
  EXPECT_EQ(note(same, "net.errors"), "");
}

TEST_F(SliceNetsTest, AResultLongerThanItsSliceGivesWayToTheSlice) {
  const CompressResult grown = settle("short text\n", text("a much longer summary line\n"));
  EXPECT_EQ(joined(grown), "short text\n");
  EXPECT_EQ(note(grown, "net.growth"), "slice_text");
  EXPECT_EQ(grown.plugin_name, "stub");
  // Equal length is no growth.
  const CompressResult same = settle("0123456789\n", text("abcdefghij\n"));
  EXPECT_EQ(joined(same), "abcdefghij\n");
  EXPECT_EQ(note(same, "net.growth"), "");
}

TEST_F(SliceNetsTest, AReferenceCostsItsLegendLineOncePerRoad) {
  const std::string ref = manager->get_or_add_path("/home/user/project/src/module");  // 29 bytes
  // "$P1/a.c" is 22 bytes shorter than the path, but its legend line costs
  // 34: alone it does not pay.
  const std::string slice = "cc /home/user/project/src/module/a.c\n";
  EXPECT_EQ(joined(settle(slice, text("cc " + ref + "/a.c\n"))), slice);
  // Used three times it does, and once paid it costs nothing more.
  const std::string thrice = "cc /home/user/project/src/module/a.c /home/user/project/src/module/b.c "
                             "/home/user/project/src/module/c.c\n";
  const std::string compact = "cc " + ref + "/a.c " + ref + "/b.c " + ref + "/c.c\n";
  EXPECT_EQ(joined(settle(thrice, text(compact))), compact);
  EXPECT_EQ(joined(settle(slice, text("cc " + ref + "/a.c\n"))), "cc " + ref + "/a.c\n");
}

TEST_F(SliceNetsTest, SecretsAreMaskedInResultsAndPassThroughText) {
  const CompressResult r = settle("key AKIAIOSFODNN7EXAMPLE in use\n", text("key AKIAIOSFODNN7EXAMPLE\n"));
  EXPECT_EQ(joined(r), "key [AWSID]\n");
  EXPECT_EQ(note(r, "net.secrets"), "masked");

  CompressResult passed;
  passed.tokens = text("export DATABASE_URL=postgres://app:s3cretpw@db/app\n");
  nets.settle_passthrough(passed);
  EXPECT_EQ(joined(passed), "export DATABASE_URL=postgres://[DBCRED]@db/app\n");
}

TEST_F(SliceNetsTest, ASecretBehindAReferenceIsWrittenOutMaskedAndItsEntryTainted) {
  const std::string ref = manager->get_or_add_macro("hunter2supersecret");
  const CompressResult r = settle("password: hunter2supersecret\nuser: ci\n", text("password: " + ref + "\n"));
  EXPECT_EQ(joined(r), "password: [SEC]\n");
  EXPECT_TRUE(nets.tainted().contains(ref));
}

// Secrets are found in the slice as the input gave it: a result that moved
// a key's begin line after its body (a warning fold moving its note lines)
// shows the body, where the result alone holds no block to mask, and gives
// way to the masked slice.
TEST_F(SliceNetsTest, WhatTheRulesMatchedInTheSliceStaysMaskedWhateverTheResultMoves) {
  const std::string slice =
      "warning: unused variable\n   = note: text: -----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIQxq7Pl4nT3d\n"
      "Qx7bodyLINEtwo\n-----END EC PRIVATE KEY-----\n\ndone\n";
  const CompressResult moved = settle(
      slice, text("warning: unused variable\nMHcCAQEEIQxq7Pl4nT3d\nQx7bodyLINEtwo\n-----END EC PRIVATE KEY-----\n"
                  "  = note: text: -----BEGIN EC PRIVATE KEY-----\n\ndone\n"));
  EXPECT_EQ(joined(moved), "warning: unused variable\n   = note: text: [PK]\n\ndone\n");
  EXPECT_EQ(note(moved, "net.secrets"), "slice_text");

  // A value moved away from its key, into a dictionary entry: the entry is
  // tainted.
  const std::string ref = manager->get_or_add_macro("Qx7MovedValue99");
  const CompressResult apart = settle("password=Qx7MovedValue99\nuser=ci\n", text("user=ci\nvalues: " + ref + "\n"));
  EXPECT_EQ(joined(apart), "password=[SEC]\nuser=ci\n");
  EXPECT_TRUE(nets.tainted().contains(ref));

  // What the masked slice shows anyway may stand in the result; a word that
  // merely holds the value does not count.
  const CompressResult shown = settle("password=ci\nuser=ci\nlog cicada\n", text("user=ci\n2 lines\n"));
  EXPECT_EQ(joined(shown), "user=ci\n2 lines\n");
  const CompressResult inside = settle("password=cic\nlog cicada line\n", text("log cicada line\n"));
  EXPECT_EQ(joined(inside), "log cicada line\n");
}

// One long line of assignments hides a value per assignment, each its own:
// a result that shows none of them stays, one that shows any single value
// (its key dropped) gives way to the masked line.
TEST_F(SliceNetsTest, EveryValueOfALongLineStaysHidden) {
  std::string line, masked;
  for (int i = 0; i < 2000; ++i) {
    line += "password=Qp1x" + std::to_string(i) + "Rk ";
    masked += "password=[SEC] ";
  }
  line += "\n";
  masked += "\n";
  const CompressResult counted = settle(line, text("2000 assignments, values Qp1x2000Rk and Qp1x19Rk7\n"));
  EXPECT_EQ(joined(counted), "2000 assignments, values Qp1x2000Rk and Qp1x19Rk7\n");
  for (const std::string value : {"Qp1x0Rk", "Qp1x1000Rk", "Qp1x1999Rk"}) {
    const CompressResult moved = settle(line, text("2000 assignments, one is " + value + "\n"));
    EXPECT_EQ(joined(moved), masked) << value;
    EXPECT_EQ(note(moved, "net.secrets"), "slice_text") << value;
  }
}

// Masks handed on with a result are read only where the nets' own redactor
// made them of this very slice: those of another text, of a part of the
// slice or of another redactor's rules tell of other secrets than the slice
// holds, and the result is judged as if none were handed. Here the result
// moved a value away from its key, which only the slice's masks tell.
TEST_F(SliceNetsTest, HandedMasksCountOnlyForTheSliceAndRedactorThatMadeThem) {
  const std::string slice = "token=Zz9first\npassword=Qx7MovedValue99\nuser=ci\n";
  const std::string moved = "user=ci\nvalues Qx7MovedValue99\n";
  const std::string elsewhere = "secret=Zz9elsewhere\n";
  const redaction::Redactor other_rules({regex::Regex("ci")}, {});
  struct Case {
    const char* name;
    std::function<std::shared_ptr<const SliceMasks>()> make;
  };
  const std::vector<Case> cases = {
      {"of_this_slice", [&] { return SliceMasks::of(redactor, slice); }},
      {"of_another_text", [&] { return SliceMasks::of(redactor, elsewhere); }},
      {"of_the_slices_first_line", [&] { return SliceMasks::of(redactor, std::string_view(slice).substr(0, 15)); }},
      {"of_another_redactor", [&] { return SliceMasks::of(other_rules, slice); }},
  };
  for (const Case& c : cases) {
    std::shared_ptr<const SliceMasks> handed = c.make();
    ASSERT_NE(handed, nullptr) << c.name;
    const CompressResult r = settle(slice, text(moved), std::move(handed));
    EXPECT_EQ(joined(r), "token=[SEC]\npassword=[SEC]\nuser=ci\n") << c.name;
    EXPECT_EQ(note(r, "net.secrets"), "slice_text") << c.name;
  }
}

// A result of thousands of references (one long line of reports whose line
// feeds were lost) is read as a reader reads it, every reference written
// out: the legend lines of all its entries count against it, its row keeps
// the reports it spells out, and the names of its references, glued to the
// file names after them ("$P20001/file10000"), are no key material after a
// begin marker.
TEST_F(SliceNetsTest, AResultOfThousandsOfReferencesIsReadWithEveryOneWrittenOut) {
  struct Case {
    const char* name;
    std::string head;
    std::string root;  // each report's directory is the root and its number
    std::function<std::string(const std::string& directory, const std::string& number)> report;
    bool kept;  // else the slice comes back
  };
  const std::vector<Case> cases = {
      {"legend lines outweigh the savings", "", "/srv/out/mod",
       [](const std::string& d, const std::string&) { return "cp " + d + "/f.o "; }, false},
      {"each report kept in its row", "", "/srv/lib/mod",
       [](const std::string& d, const std::string&) { return "ERROR: cp " + d + "/a.o " + d + "/b.o " + d + "/c.o: denied "; },
       true},
      // The references are numbered past 20000 by now.
      {"a bare begin marker above", "-----BEGIN PRIVATE KEY-----\n", "/home/ci/build/out/mod",
       [](const std::string& d, const std::string& n) { return "ERROR: failed to copy " + d + "/file" + n + ".o: permission denied "; },
       false},
  };
  for (const Case& c : cases) {
    std::string slice = c.head, compact = c.head;
    for (size_t n = 10000; n < 20000; ++n) {
      const std::string number = std::to_string(n);
      slice += c.report(c.root + number, number);
      compact += c.report(manager->get_or_add_path(c.root + number), number);
    }
    const CompressResult r = settle(slice, text(compact));
    EXPECT_TRUE(joined(r) == (c.kept ? compact : slice)) << c.name << ": " << joined(r).substr(0, 80);
    EXPECT_EQ(note(r, "net.growth"), c.kept ? "" : "slice_text") << c.name;
    EXPECT_EQ(note(r, "net.errors"), "") << c.name;
    EXPECT_EQ(note(r, "net.secrets"), "") << c.name;
  }
}

TEST_F(SliceNetsTest, LossyResultsGetTheirErrorLinesBackReversibleOnesDoNot) {
  const std::string slice = "$ build all\nstep one\nstep two failed: disk full\nstep three\n";
  const CompressResult lossy = settle(slice, text("$ build all\n3 steps\n"));
  EXPECT_EQ(joined(lossy), "$ build all\nstep two failed: disk full\n3 steps\n");
  EXPECT_EQ(note(lossy, "net.errors"), "1");

  plugin.kind = Fidelity::Reversible;
  EXPECT_EQ(joined(settle(slice, text("$ build all\n3 steps\n"))), "$ build all\n3 steps\n");
}

// The error net reads the slice as masked: a line that only its mask makes
// an error line ("errors=" then no count) goes back masked, and a slice
// without a signal word anywhere keeps the result as it is.
TEST_F(SliceNetsTest, TheErrorNetReadsTheMaskedSlice) {
  const std::string slice = "$ load config\nstep one\npasswordErrors=123abc\nstep three\n";
  const CompressResult masked = settle(slice, text("$ load config\n3 steps\n"));
  EXPECT_EQ(joined(masked), "$ load config\npasswordErrors=[SEC]\n3 steps\n");
  EXPECT_EQ(note(masked, "net.errors"), "1");

  const CompressResult quiet = settle("$ load config\ntoken=abc\nstep three\n", text("$ load config\n2 steps\n"));
  EXPECT_EQ(joined(quiet), "$ load config\n2 steps\n");
  EXPECT_EQ(note(quiet, "net.errors"), "");
  // Which holds because no marker of the built-in rules holds a signal word
  // or code.
  for (const redaction::Rule& rule : redaction::builtin_rules()) EXPECT_FALSE(may_carry_error_signal(rule.marker));
}

TEST_F(SliceNetsTest, ARowTheRestorationSpellsOutKeepsItsLine) {
  plugin.restore = [](std::string_view t) {
    std::string s(t);
    const size_t at = s.find("$E|");
    return at == std::string::npos ? s : s.replace(at, 3, "disk full on ");
  };
  EXPECT_EQ(joined(settle("$ copy files\nerror: disk full on /dev/sda1\n", text("$ copy files\n$E|/dev/sda1\n"))),
            "$ copy files\n$E|/dev/sda1\n");
}

TEST_F(SliceNetsTest, AResultThatMasksWhatTheSliceShowsMayBeLonger) {
  // The plugin hides a value the rules do not know; the slice text would
  // show it again.
  const CompressResult r = settle("DB_PASS=abc\n", text("DB_PASS=[REDACTED]\n"));
  EXPECT_EQ(joined(r), "DB_PASS=[REDACTED]\n");
}

TEST_F(SliceNetsTest, ReferenceAndMarkerTokensAreWrittenOutWhenANetRewrites) {
  const std::string ref = manager->get_or_add_macro("deploy step failed: timeout\n");
  TokenList tokens;
  tokens.push_back(Token::text_owned("summary\n"));
  tokens.push_back(Token::dict_ref(ref));
  tokens.push_back(Token::marker(compression::MarkerKind::LogLine, "password=hunter22\n"));
  const std::string slice = "summary line of a long enough slice\ndeploy step failed: timeout\npassword=hunter22\n";
  const CompressResult r = settle(slice, std::move(tokens));
  ASSERT_EQ(r.tokens.size(), 1u);
  EXPECT_EQ(joined(r), "summary\ndeploy step failed: timeout\npassword=[SEC]\n");
}

TEST_F(SliceNetsTest, AFollowUpGrowsWhenItsLegendLinesOutweighItsSavings) {
  const std::string ref = manager->get_or_add_path("/srv/builds/ddddddddddddddd");
  TokenList once;
  once.push_back(Token::text_owned(ref + "/x"));
  EXPECT_TRUE(nets.grows("/srv/builds/ddddddddddddddd/x", once));
  // A reference the input already used costs nothing new.
  EXPECT_FALSE(nets.grows(ref + "/x and more", once));
  TokenList longer;
  longer.push_back(Token::text_owned("0123456789"));
  EXPECT_TRUE(nets.grows("012345678", longer));
  // Nor one whose legend line the road already pays for.
  const std::string paid = "cc " + ref + "/x " + ref + "/y " + ref + "/z\n";
  EXPECT_EQ(joined(settle("cc /srv/builds/ddddddddddddddd/x /srv/builds/ddddddddddddddd/y "
                          "/srv/builds/ddddddddddddddd/z\n",
                          text(paid))),
            paid);
  EXPECT_FALSE(nets.grows("/srv/builds/ddddddddddddddd/x", once));
}

TEST_F(SliceNetsTest, APeelKeepsTheErrorLinesOfThePeeledLines) {
  const std::string document = "job start\nstep build\nerror: linker failed on main.o\nstep done\nbody one\n";
  TokenList skin_lost = settle_peel(document, "CI|job start|2 steps\n", text("body one\n"));
  ASSERT_EQ(skin_lost.size(), 1u);
  EXPECT_EQ(skin_lost[0].str(), "CI|job start|2 steps\nerror: linker failed on main.o\nbody one\n");
  // The inner tokens may hold the line themselves: nothing goes back.
  TokenList inner_holds =
      settle_peel(document, "CI|job start|2 steps\n", text("linker failed on main.o\nbody one\n"));
  ASSERT_EQ(inner_holds.size(), 2u);
  EXPECT_EQ(inner_holds[0].str(), "CI|job start|2 steps\n");
  // Secrets of the skin go whatever the plugin's fidelity.
  plugin.kind = Fidelity::Reversible;
  TokenList masked = settle_peel("token=abcdef123\nx\n", "token=abcdef123\n", text("x\n"));
  EXPECT_EQ(masked[0].str(), "token=[SEC]\n");
}

}  // namespace
}  // namespace quellarix::core::result_nets
