#include "core/redaction/private_keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "one_walk.hpp"

namespace quellarix::core::redaction {
namespace {

using testing::kBackwards;

std::string base64(const std::vector<std::uint8_t>& bytes) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? bytes[i + k] : 0);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// What frames each line of a text, line n counted from 1: a log's prefix, a
// line number, a diff's sign, a quote, code's quotes and commas.
struct LineFrame {
  const char* name;
  std::function<std::string(size_t)> before;
  std::string after;
};

// A key's random bytes, encoded and wrapped as PEM, OpenSSH and MIME write
// them (64, 70 and 76 bytes a line), cut short after any of its lines (all
// of them: the end marker alone lost), each line framed alike, then lines of
// what tools print after it, framed the same: paths, Java and .NET names
// with digits, a fingerprint, an assignment, a build's errors. Every line
// of material is masked, whatever its bytes, and what follows the key's
// last line comes back exactly; the text read in pieces masks as one walk.
TEST(CutShortKeyTest, EveryLineOfMaterialGoesAndEveryLineAfterItStays) {
  const std::vector<LineFrame> frames = {
      {"bare", [](size_t) { return std::string(); }, ""},
      {"journald", [](size_t) { return std::string("Dec 17 12:00:01 host app[123]: "); }, ""},
      {"compose", [](size_t) { return std::string("app_1  | "); }, ""},
      {"ci-time", [](size_t) { return std::string("2026-12-17T12:00:01.1234567Z "); }, ""},
      {"buildkit", [](size_t n) { return "#8 0." + std::to_string(500 + n) + " "; }, ""},
      {"cat-n",
       [](size_t n) {
         const std::string number = std::to_string(n);
         return std::string(6 - number.size(), ' ') + number + "\t";
       },
       ""},
      {"grep-n", [](size_t n) { return "deploy.pem:" + std::to_string(n) + ":"; }, ""},
      {"diff-added", [](size_t) { return std::string("+"); }, ""},
      {"diff-removed", [](size_t) { return std::string("-"); }, ""},
      {"quote", [](size_t) { return std::string("> "); }, ""},
      {"yaml-block", [](size_t) { return std::string("    "); }, ""},
      {"json-list", [](size_t) { return std::string("    \""); }, "\","},
      {"python-strings", [](size_t) { return std::string("    \""); }, "\\n\""},
  };
  const std::vector<std::vector<std::string>> followers = {
      {"$ mvn -q compile",
       "[ERROR] /home/ci/build/Shop2/src/main/java/com/acme/Order0Service.java:[10,17] cannot find symbol",
       "[INFO] BUILD FAILURE"},
      {"/home/ci/build/Shop2/src/main/java/com/acme/Order0Service", "/etc/ssl/private/Web2Server.pem"},
      {"OrderService2IntegrationTest", "AbstractSingletonProxyFactoryBean2", "OrderService2IntegrationTest"},
      {"  Failed Acme.Shop2.Tests.OrderService2IntegrationTest.PlacesOrder [12 ms]"},
      {"256 SHA256:qVhRW9ThLIobmAxeIbbLeSKCZy2uBI1iaCdcv470JVI ci@runner-03 (ED25519)"},
      {"   Main PID: 1234 (code=exited, status=1/FAILURE)"},
      {"status=1/FAILURE", "Web2ServerConfig/Shop2Settings"},
  };
  const std::vector<size_t> widths = {64, 70, 76};
  std::mt19937 rng(20261217);
  for (int round = 0; round < 3000; ++round) {
    const LineFrame& frame = frames[rng() % frames.size()];
    const size_t width = widths[rng() % widths.size()];
    std::vector<std::uint8_t> bytes(32 + rng() % 1200);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string encoded = base64(bytes);
    std::vector<std::string> material;
    for (size_t at = 0; at < encoded.size(); at += width) material.push_back(encoded.substr(at, width));
    material.resize(1 + rng() % material.size());
    std::string text = frame.before(1) + "-----BEGIN PRIVATE KEY-----" + frame.after + "\n";
    for (size_t i = 0; i < material.size(); ++i) text += frame.before(2 + i) + material[i] + frame.after + "\n";
    std::string after_key;
    size_t n = 2 + material.size();
    for (const std::string& line : followers[rng() % followers.size()]) {
      after_key += frame.before(n++) + line + frame.after + "\n";
    }
    text += after_key;
    const std::string expected = frame.before(1) + "[PK]" + frame.after + "\n" + after_key;
    ASSERT_EQ(mask_private_keys(text).value_or(text), expected) << frame.name << "\n" << text;
    ASSERT_EQ(mask_private_keys_in_pieces(text, kBackwards, 1 + rng() % 200, nullptr).value_or(text), expected)
        << frame.name << "\n" << text;
  }
}

}  // namespace
}  // namespace quellarix::core::redaction
