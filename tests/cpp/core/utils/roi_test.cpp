#include "core/utils/roi.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace quellarix::core::utils::roi {
namespace {

struct RoiCase {
  const char* name;
  std::string_view input;
  std::string_view candidate;
  bool candidate_wins;
};

void PrintTo(const RoiCase& c, std::ostream* os) { *os << c.name; }

class PreferNonExpandingTest : public ::testing::TestWithParam<RoiCase> {};

TEST_P(PreferNonExpandingTest, KeepsCandidateOnlyWhenNotLonger) {
  const RoiCase& c = GetParam();
  const std::string got = prefer_non_expanding(c.input, std::string(c.candidate));
  EXPECT_EQ(got, c.candidate_wins ? c.candidate : c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferNonExpandingTest,
    ::testing::Values(
        RoiCase{"shorter", "abcdef", "abc", true},
        RoiCase{"equal_length", "abcdef", "uvwxyz", true},
        RoiCase{"one_byte_longer", "abc", "abcd", false},
        RoiCase{"empty_candidate", "abc", "", true},
        RoiCase{"both_empty", "", "", true},
        RoiCase{"nonempty_candidate_for_empty_input", "", "x", false},
        // Shorter in full (4 < 5) but longer once trailing line feeds go (3 > 2).
        RoiCase{"shorter_full_longer_trimmed", "ab\n\n\n", "abc\n", false},
        // Same trimmed length, but the added line feed makes it longer in full.
        RoiCase{"added_final_line_feed", "abc", "abc\n", false},
        RoiCase{"dropped_final_line_feed", "abc\n", "abc", true},
        // "a\r\n" trims to "a": a candidate of 2 content bytes loses.
        RoiCase{"crlf_input_trims_fully", "a\r\n", "ab\n", false},
        RoiCase{"crlf_candidate_trims_fully", "ab\n", "a\r\n", true},
        // "ab\n\r" trims only its "\r": trimmed length 3, so "abc" (3) wins
        // while "abcd" (4, also 4 in full) loses on the trimmed measure.
        RoiCase{"lf_before_cr_keeps_lf", "ab\n\r", "abc", true},
        RoiCase{"lf_before_cr_trimmed_loses", "ab\n\r", "abcd", false},
        RoiCase{"only_line_ends", "\r\n\r\n", "\n\n\n\n", true},
        RoiCase{"multibyte_counted_in_bytes", "abcd", "\xC3\xA9\xC3\xA9", true},
        RoiCase{"multibyte_longer_in_bytes", "abc", "\xC3\xA9\xC3\xA9", false}),
    [](const ::testing::TestParamInfo<RoiCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quellarix::core::utils::roi
