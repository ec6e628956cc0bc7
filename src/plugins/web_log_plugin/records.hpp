// What the parsers read from an access line, and the column names carried between lines.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::plugins::web_log_plugin {

// The texts a parser made rather than found in its line (a compacted time, a
// decoded agent, a field unquoted from a CSV row): a record's fields view
// them. The bytes never move once kept, and copies of a record share them,
// so a copy's views stay valid. A record whose fields all view its line (the
// usual NCSA line) keeps nothing and allocates nothing.
class KeptTexts {
 public:
  // A view of a copy of `text` that lives as long as this or a copy of it.
  std::string_view keep(std::string_view text) { return keep({text}); }
  // The same for the pieces joined, without a joined copy in between.
  std::string_view keep(std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    if (size == 0) return {};
    if (!store_) store_ = std::make_shared<Store>();
    return store_->keep(pieces, size);
  }

 private:
  // Most records keep a few short texts: they go into the first block, which
  // is allocated with the store itself.
  struct Store {
    static constexpr size_t kFirstBlock = 240;
    static constexpr size_t kMinBlock = 1024;
    std::array<char, kFirstBlock> first;
    std::vector<std::unique_ptr<char[]>> more;
    char* free_at = first.data();
    size_t free = kFirstBlock;

    std::string_view keep(std::initializer_list<std::string_view> pieces, size_t size) {
      if (size > free) {
        const size_t block = std::max(size, kMinBlock);
        more.push_back(std::make_unique_for_overwrite<char[]>(block));
        free_at = more.back().get();
        free = block;
      }
      char* const at = free_at;
      for (std::string_view piece : pieces) {
        if (!piece.empty()) std::memcpy(free_at, piece.data(), piece.size());
        free_at += piece.size();
      }
      free -= size;
      return {at, size};
    }
  };
  std::shared_ptr<Store> store_;
};

// One parsed access line. A field the source does not provide holds "-".
// Every field is a view: of the line the parser was handed (which the caller
// keeps alive for as long as the record: every line of a slice becomes one,
// and copying each field would cost allocations per line), of a constant, or
// of the record's own kept texts.
struct WebAccessRecord {
  std::string_view source{};   // "WEB", "ALB:https", "Envoy", "W3C", "GCP_HTTP", ...
  std::string_view time{};     // compacted request time, or "-" (W3C: date and clock)
  std::string_view ip{};       // client address as written (Envoy: X-Forwarded-For)
  std::string_view method{};
  std::string_view path{};     // scheme and host of a full URL removed, except NCSA/uvicorn
  std::string_view status{};   // normally three digits
  std::string_view bytes{};
  std::string_view referer{};
  std::string_view ua{};
  std::string_view reason{};   // reason phrase; uvicorn: the line's own, Envoy: the flags
  // The input line, trimmed.
  std::string_view raw{};
  std::optional<uint64_t> duration_ms{};
  KeptTexts kept{};

  // The same texts and duration, wherever their bytes are held.
  friend bool operator==(const WebAccessRecord& a, const WebAccessRecord& b) {
    return a.source == b.source && a.time == b.time && a.ip == b.ip && a.method == b.method && a.path == b.path &&
           a.status == b.status && a.bytes == b.bytes && a.referer == b.referer && a.ua == b.ua &&
           a.reason == b.reason && a.raw == b.raw && a.duration_ms == b.duration_ms;
  }
};

// The lower-cased column names of a CSV header or of a W3C "#Fields:" line,
// carried from line to line by the callers of the parsers.
struct CsvState {
  std::vector<std::string> headers;

  friend bool operator==(const CsvState&, const CsvState&) = default;
};

}  // namespace quellarix::plugins::web_log_plugin
