#include "plugins/web_log_plugin/rows.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text/number.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace text = core::text;
using core::dictionary_engine::Dictionary;
using core::dictionary_engine::DictionaryEngine;

namespace {

constexpr std::string_view kAccessTag = "$W|A|";
constexpr std::string_view kErrorTag = "$W|E|";
constexpr std::string_view kDictIp = "$W|DICT_IP|";
constexpr std::string_view kDictUa = "$W|DICT_UA|";
constexpr std::string_view kSummaryTag = "$W|SUMMARY|";
// Every reference the dictionary hands out is "$", a letter and a number.
constexpr size_t kShortestReference = 3;
// Texts under this length stay themselves instead of becoming references.
constexpr size_t kMinReferenced = 10;

bool has_bar(std::string_view s) { return s.find('|') != std::string_view::npos; }

// Restoration splits a row at "|" and reads the user agent as everything
// from the ninth field on; a bar in any earlier field would shift the rest.
bool row_fields_split_cleanly(const NcsaFields& f) {
  return !has_bar(f.ip) && !has_bar(f.time) && !has_bar(f.method) && !has_bar(f.path) && !has_bar(f.status) &&
         !has_bar(f.bytes) && !has_bar(f.referer);
}

size_t macro_min_size(std::string_view value, bool referencing) {
  return referencing && value.size() >= kMinReferenced ? kShortestReference : value.size();
}

size_t path_part_min_size(std::string_view path, bool referencing) {
  return referencing && path.size() >= kMinReferenced && !path.starts_with('$') ? kShortestReference : path.size();
}

// The size add_path_layered can give a path at least.
size_t layered_path_min_size(std::string_view path, bool referencing) {
  if (!referencing || path.empty() || path.front() == '$') return path.size();
  if (path.back() == '/' || path.back() == '\\') return path_part_min_size(path, true);
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos || cut == 0) return path_part_min_size(path, true);
  return path_part_min_size(path.substr(0, cut), true) + (path.size() - cut);
}

std::string_view row_end(std::string_view end) { return end.empty() ? std::string_view() : "\n"; }

}  // namespace

RowPlan::RowPlan(std::string_view slice) {
  const std::vector<text::LineWithEnd> pieces = text::split_lines_with_ends(slice);
  lines_.reserve(pieces.size());
  for (const text::LineWithEnd& piece : pieces) {
    PlannedLine line;
    line.content = piece.content;
    line.end = piece.end;
    if (auto f = match_combined(piece.content); f && row_fields_split_cleanly(*f)) {
      line.kind = PlannedLine::Kind::Access;
      line.access = *f;
    } else if (auto c = match_nginx_error(piece.content)) {
      line.kind = PlannedLine::Kind::Error;
      line.error_time = c->time;
      line.error_level = c->level;
      line.error_msg = c->msg;
    }
    lines_.push_back(line);
  }
}

size_t RowPlan::min_size(const DictionaryEngine& dict) const {
  const bool referencing = dict.referencing();
  size_t size = 0;
  for (const PlannedLine& line : lines_) {
    switch (line.kind) {
      case PlannedLine::Kind::Access: {
        const NcsaFields& f = line.access;
        size += kAccessTag.size() + 7 + row_end(line.end).size();
        size += macro_min_size(f.ip, referencing) + layered_path_min_size(f.path, referencing) +
                macro_min_size(f.ua, referencing);
        size += f.time.size() + f.method.size() + f.status.size() + f.bytes.size() + f.referer.size();
        break;
      }
      case PlannedLine::Kind::Error:
        size += kErrorTag.size() + 2 + line.error_time.size() + line.error_level.size() + line.error_msg.size() +
                row_end(line.end).size();
        break;
      case PlannedLine::Kind::Copy:
        size += line.content.size() + line.end.size();
        break;
    }
  }
  return size;
}

std::string RowPlan::write(const DictionaryEngine& dict) const {
  // Rows are about as long as their lines: room for the lines at once.
  size_t room = 0;
  for (const PlannedLine& line : lines_) room += line.content.size() + line.end.size();
  std::string out;
  out.reserve(room);
  for (const PlannedLine& line : lines_) {
    switch (line.kind) {
      case PlannedLine::Kind::Access: {
        const NcsaFields& f = line.access;
        // Asked in this order so reference numbers follow first appearance.
        const std::string ip = dict.add_macro(f.ip);
        const std::string path = dict.add_path_layered(f.path);
        const std::string ua = dict.add_macro(f.ua);
        out.append(kAccessTag).append(ip).append("|").append(f.time).append("|").append(f.method).append("|");
        out.append(path).append("|").append(f.status).append("|").append(f.bytes).append("|");
        out.append(f.referer).append("|").append(ua).append(row_end(line.end));
        break;
      }
      case PlannedLine::Kind::Error:
        out.append(kErrorTag).append(line.error_time).append("|").append(line.error_level).append("|");
        out.append(line.error_msg).append(row_end(line.end));
        break;
      case PlannedLine::Kind::Copy:
        out.append(line.content).append(line.end);
        break;
    }
  }
  return out;
}

uint64_t aggregate_record_count(std::string_view aggregate) {
  constexpr std::string_view kKey = "records=";
  const size_t at = aggregate.find(kKey);
  if (at == std::string_view::npos) return 0;
  const std::string_view rest = aggregate.substr(at + kKey.size());
  const size_t digits = std::find_if(rest.begin(), rest.end(), [](char c) { return c < '0' || c > '9'; }) -
                        rest.begin();
  return core::text::parse_u64(rest.substr(0, digits)).value_or(0);
}

bool read_dict_line(std::string_view line, TokenMap& tokens) {
  if (!line.starts_with(kDictIp) && !line.starts_with(kDictUa)) return false;
  const std::string_view entries = text::trim_end(line.substr(kDictIp.size()));
  // The entries are cut at each comma in place, not into a list first.
  for (size_t from = 0, comma = 0; comma != std::string_view::npos; from = comma + 1) {
    comma = entries.find(',', from);
    const std::string_view piece = entries.substr(from, comma == std::string_view::npos ? comma : comma - from);
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = text::trim(piece.substr(0, eq));
    if (key.empty()) continue;
    std::string_view value = text::trim(piece.substr(eq + 1));
    // The class in parentheses goes; parentheses inside a user agent stay.
    if (value.ends_with(')')) {
      const size_t open = value.rfind('(');
      if (open != std::string_view::npos) value = value.substr(0, open);
    }
    tokens.insert_or_assign(std::string(key), std::string(value));
  }
  return true;
}

namespace {

constexpr bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Appends the access line an "$W|A|" row stands for, when the row has its
// nine leading fields (else nothing is appended): the agent is everything
// after the ninth bar. Written piece by piece into `out`.
bool append_access_row(std::string& out, std::string_view row, const TokenMap& tokens, const Dictionary& dict) {
  std::array<size_t, 9> bars{};
  size_t from = 0;
  for (size_t& bar : bars) {
    bar = row.find('|', from);
    if (bar == std::string_view::npos) return false;
    from = bar + 1;
  }
  // The field between bar `i - 1` and bar `i`.
  const auto field = [&](size_t i) { return row.substr(bars[i - 1] + 1, bars[i] - bars[i - 1] - 1); };
  // A field without a reference is appended as it stands, not copied first.
  const auto append_expanded = [&](std::string_view value) {
    if (value.find('$') == std::string_view::npos) {
      out.append(value);
    } else {
      out.append(dict.resolve_recursive(value));
    }
  };
  const auto append_resolved = [&](std::string_view value) {
    const auto it = tokens.find(value);
    if (it != tokens.end()) {
      out.append(it->second);
    } else {
      append_expanded(value);
    }
  };
  append_resolved(field(2));
  out.append(" - - [").append(field(3)).append("] \"").append(field(4)).append(" ");
  append_expanded(field(5));
  out.append(" HTTP/1.1\" ").append(field(6)).append(" ");
  out.append(field(7)).append(" \"").append(field(8)).append("\" \"");
  append_resolved(row.substr(bars[8] + 1));
  out.append("\"");
  return true;
}

// Appends the nginx error line an "$W|E|" row stands for, when the row has
// its time and level fields (else nothing is appended): the message is
// everything after them.
bool append_error_row(std::string& out, std::string_view row) {
  const std::string_view rest = row.substr(kErrorTag.size());
  const size_t level_bar = rest.find('|');
  if (level_bar == std::string_view::npos) return false;
  const size_t message_bar = rest.find('|', level_bar + 1);
  if (message_bar == std::string_view::npos) return false;
  out.append(rest.substr(0, level_bar)).append(" [");
  out.append(rest.substr(level_bar + 1, message_bar - level_bar - 1)).append("] 0#0: *0 ");
  out.append(rest.substr(message_bar + 1));
  return true;
}

// The bytes that may follow the "$" of a token of `tokens`, one bit each:
// a "$" followed by any other byte starts no token, and its run is not
// looked up. A token "$" alone lets every byte through.
struct TokenStarts {
  std::array<uint64_t, 4> bits{};
  explicit TokenStarts(const TokenMap& tokens) {
    for (const auto& [key, value] : tokens) {
      if (!key.starts_with('$')) continue;  // a run starts with "$": never it
      if (key.size() == 1) {
        bits.fill(~uint64_t{0});
        return;
      }
      const auto b = static_cast<unsigned char>(key[1]);
      bits[b >> 6] |= uint64_t{1} << (b & 63);
    }
  }
  bool may_start(std::string_view line, size_t dollar) const {
    if (dollar + 1 == line.size()) return bits[0] == ~uint64_t{0};
    const auto b = static_cast<unsigned char>(line[dollar + 1]);
    return (bits[b >> 6] >> (b & 63) & 1) != 0;
  }
};

void append_replaced_tokens(std::string& out, std::string_view line, const TokenMap& tokens,
                            const TokenStarts& starts) {
  if (tokens.empty()) {
    out.append(line);
    return;
  }
  size_t copied = 0;
  for (size_t at = line.find('$'); at != std::string_view::npos; at = line.find('$', at + 1)) {
    if (!starts.may_start(line, at)) continue;
    size_t end = at + 1;
    while (end < line.size() && is_token_char(line[end])) ++end;
    const auto it = tokens.find(line.substr(at, end - at));
    if (it == tokens.end()) continue;
    out.append(line.substr(copied, at - copied)).append(it->second);
    copied = end;
    at = end - 1;
  }
  out.append(line.substr(copied));
}

}  // namespace

std::string replace_tokens(std::string_view line, const TokenMap& tokens) {
  std::string out;
  append_replaced_tokens(out, line, tokens);
  return out;
}

void append_replaced_tokens(std::string& out, std::string_view line, const TokenMap& tokens) {
  append_replaced_tokens(out, line, tokens, TokenStarts(tokens));
}

core::plugin::Decoded restore_web_log_text(std::string_view doc, const Dictionary& dict) {
  constexpr std::string_view kRowMark = "$W|";
  constexpr size_t npos = std::string_view::npos;
  // Only a line holding "$W|" can change (every tag holds it): the stretches
  // of lines between such lines are copied as they stand, a stretch at a
  // time, and only these lines are cut out of the text.
  struct MarkedLine {
    size_t start;  // in `doc`
    text::LineWithEnd line;
    size_t block;
    bool dict = false;
  };
  std::vector<MarkedLine> marked;
  // Each aggregate numbers its own tokens: $IP1 of one slice is not $IP1 of
  // the next. An aggregate's lines run from its SUMMARY line to the next
  // one, and its tokens apply there only.
  size_t blocks = 0;
  size_t line_start = npos;  // where the line of `at` starts, when it is known
  for (size_t at = doc.find(kRowMark); at != npos;) {
    size_t start = line_start;
    if (start == npos) {
      const void* before = memrchr(doc.data(), '\n', at);
      start = before == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(before) - doc.data()) + 1;
    }
    const size_t feed = doc.find('\n', at);
    const size_t end = feed == npos ? doc.size() : feed + 1;
    const text::LineWithEnd line = text::split_line_end(doc.substr(start, end - start));
    if (line.content.find(kSummaryTag) != npos) ++blocks;
    marked.push_back({start, line, blocks});
    // Rows follow rows: a next line opening with the mark (or "!" and the
    // mark) is taken as it stands, without a search through it.
    const std::string_view next = doc.substr(end);
    line_start = end;
    if (next.starts_with(kRowMark)) {
      at = end;
    } else if (next.starts_with("!$W|")) {
      at = end + 1;
    } else {
      at = next.empty() ? npos : doc.find(kRowMark, end);
      line_start = npos;
    }
  }
  if (marked.empty()) return core::plugin::Decoded::unchanged();
  std::vector<TokenMap> tokens(blocks + 1);
  for (MarkedLine& m : marked) m.dict = read_dict_line(m.line.content, tokens[m.block]);
  std::vector<TokenStarts> starts;
  starts.reserve(tokens.size());
  for (const TokenMap& block_tokens : tokens) starts.emplace_back(block_tokens);

  std::string out;
  out.reserve(doc.size());
  size_t copied = 0;
  for (const MarkedLine& m : marked) {
    out.append(doc.substr(copied, m.start - copied));
    copied = m.start + m.line.content.size() + m.line.end.size();
    if (m.dict) continue;
    const std::string_view line = m.line.content;
    const std::string_view end = m.line.end;
    const TokenMap& block_tokens = tokens[m.block];
    // A row short of its fields is restored as any other "$W|" line.
    if (line.starts_with(kAccessTag)) {
      if (append_access_row(out, line, block_tokens, dict)) {
        out.append(end);
        continue;
      }
    } else if (line.starts_with(kErrorTag)) {
      if (append_error_row(out, line)) {
        out.append(end);
        continue;
      }
    }
    if (line.starts_with(kRowMark) || line.starts_with("!$W|")) {
      append_replaced_tokens(out, line, block_tokens, starts[m.block]);
      out.append(end);
    } else {
      out.append(line).append(end);
    }
  }
  out.append(doc.substr(copied));
  return out;
}

}  // namespace quellarix::plugins::web_log_plugin
