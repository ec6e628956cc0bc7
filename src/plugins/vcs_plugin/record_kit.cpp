// The record kit: rendering records in the shared display styles and the
// small line helpers every backend's compactors use.
#include "plugins/vcs_plugin/record_kit.hpp"

#include <algorithm>
#include <type_traits>

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_plugin::kit {
namespace {

namespace text = core::text;

// The texts every style writes the same way: file status, diff pair and the
// plain-text records. False for the records whose form depends on the style.
bool display_common(const VcsRecord& record, std::string& out) {
  return std::visit(
      [&out](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, record::Section>) {
          out.append("[").append(r.text).append("]");
        } else if constexpr (std::is_same_v<R, record::FileStatus>) {
          if (!r.status.empty()) out.append(r.status).append(" ");
          out.append(r.path);
        } else if constexpr (std::is_same_v<R, record::DiffFile>) {
          out.append("--- ").append(r.old_name).append("\n+++ ").append(r.new_name);
        } else if constexpr (std::is_same_v<R, record::Note> || std::is_same_v<R, record::Detail> ||
                             std::is_same_v<R, record::Line> || std::is_same_v<R, record::Raw>) {
          out.append(r.text);
        } else if constexpr (std::is_same_v<R, record::Commit>) {
          out.append("CH:").append(r.hash).append(" OW:@").append(r.author);
          out.append(" DT:").append(r.date).append(" CM:").append(r.message);
        } else {
          return false;
        }
        return true;
      },
      record);
}

// The style-dependent forms: branch, tagged text, message, author, date, hash.
struct StyleForms {
  std::string_view branch;        // before the name
  std::string_view tag_open;      // "[" or ""
  std::string_view tag_close;     // "] ", ": " or " "
  std::string_view tag_lead;      // "ST:" or ""
  std::string_view message;       // before the message
  std::string_view author;        // before the author
  bool clean_author;
  std::string_view date;
  std::string_view hash;
};

constexpr StyleForms kAbbreviated{"BR:", "", " ", "ST:", "", "OW:@", true, "Date: ", "CH:"};
constexpr StyleForms kVerbose{"branch: ", "", ": ", "", "", "au:", true, "Date: ", "commit "};
constexpr StyleForms kHg{"BR:", "[", "] ", "", "CM:", "OW:", false, "DT:", "CH:"};

void display_in(const StyleForms& style, const VcsRecord& record, std::string& out) {
  if (display_common(record, out)) return;
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, record::Branch>) {
          out.append(style.branch).append(r.name);
        } else if constexpr (std::is_same_v<R, record::Tagged>) {
          out.append(style.tag_lead).append(style.tag_open).append(r.tag);
          out.append(style.tag_close).append(r.text);
        } else if constexpr (std::is_same_v<R, record::Message>) {
          out.append(style.message).append(r.text);
        } else if constexpr (std::is_same_v<R, record::Author>) {
          out.append(style.author).append(style.clean_author ? clean_author(r.text) : r.text);
        } else if constexpr (std::is_same_v<R, record::Date>) {
          out.append(style.date).append(r.text);
        } else if constexpr (std::is_same_v<R, record::Hash>) {
          out.append(style.hash).append(r.text);
        }
      },
      record);
}

// Lower-case words, found in any case; "can't clobber" is p4's own. The
// words of every list a backend kept failures by before are here, so that
// no backend drops a line it kept.
constexpr std::string_view kFailureWords[] = {
    "error",   "fatal",  "failed", "failure",  "conflict",  "abort",   "denied",
    "refused", "rejected", "cannot", "could not", "warning", "can't clobber"};

bool is_ascii_alnum(char c) { return text::is_ascii_letter(c) || text::is_ascii_digit(c); }

// Whether a piece of a line (no white space, no ":") is a name: a path, a
// file, tag, branch or package name, an identifier. A separator or "_"
// anywhere makes one; ".", "-" and "@" only between letters or digits, where
// they join a name's parts rather than end a sentence ("failed.") or open an
// option ("--abort").
bool reads_as_name(std::string_view piece) {
  for (size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '/' || c == '\\' || c == '_') return true;
    if ((c == '.' || c == '-' || c == '@') && i > 0 && i + 1 < piece.size() && is_ascii_alnum(piece[i - 1]) &&
        is_ascii_alnum(piece[i + 1])) {
      return true;
    }
  }
  return false;
}

// Whether a name, no path, ends in the name of an error a program raised
// ("error.GitError:", "java.nio.file.AccessDeniedException"): a capital in
// its last word starts a failure word. Such a name reports the failure it
// names.
bool names_raised_error(std::string_view piece) {
  if (piece.find_first_of("/\\") != std::string_view::npos) return false;
  std::string_view name = piece;
  while (!name.empty() && !text::is_ascii_letter(name.back())) name.remove_suffix(1);
  for (size_t at = name.size(); at > 0 && text::is_ascii_letter(name[at - 1]); --at) {
    const std::string_view rest = name.substr(at - 1);
    if (rest.front() >= 'A' && rest.front() <= 'Z' && text::starts_with_any_ignore_ascii_case(rest, kFailureWords)) {
      return true;
    }
  }
  return false;
}

// The line with every name blanked out byte for byte: a failure word in a
// path or a tag ("Auto-merging src/error.rs", "tags: error-pages-1.0") says
// nothing of how the command went. Pieces end at white space and at ":",
// which ends a tool's or a field's label ("fatal:", "tags:") and parts a
// place from what is said of it ("src/a.c:12:").
std::string without_names(std::string_view line) {
  std::string out(line);
  const auto separates = [](char c) { return text::is_ascii_space_byte(c) || c == ':'; };
  size_t at = 0;
  while (at < out.size()) {
    if (separates(out[at])) {
      ++at;
      continue;
    }
    const size_t end = text::run_end(out, at, [&](char c) { return !separates(c); });
    const std::string_view piece = std::string_view(out).substr(at, end - at);
    if (reads_as_name(piece) && !names_raised_error(piece)) std::fill(out.begin() + at, out.begin() + end, ' ');
    at = end;
  }
  return out;
}

}  // namespace

std::optional<VcsDocument> to_doc_if_any(DocumentKind kind, std::vector<VcsRecord> records) {
  if (records.empty()) return std::nullopt;
  return VcsDocument{std::move(records), kind};
}

void display_abbreviated(const VcsRecord& record, std::string& out) { display_in(kAbbreviated, record, out); }
void display_verbose(const VcsRecord& record, std::string& out) { display_in(kVerbose, record, out); }
void display_hg(const VcsRecord& record, std::string& out) { display_in(kHg, record, out); }

std::string_view clean_author(std::string_view text) {
  constexpr std::string_view kPrefix = "Author:";
  while (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  return text::trim(text);
}

std::optional<std::string> render_records(const VcsDocument& document, RecordDisplay display) {
  std::string out;
  for (const VcsRecord& record : document.records) {
    display(record, out);
    out.push_back('\n');
  }
  const std::string_view trimmed = text::trim(out);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string process_parser(const VcsParser& parser, std::string_view text, RecordDisplay display) {
  const std::optional<VcsDocument> document = parser.parse(text);
  if (!document) return std::string(text);
  std::optional<std::string> rendered = render_records(*document, display);
  return rendered ? std::move(*rendered) : std::string(text);
}

std::string_view first_non_empty_line(std::string_view text) {
  for (std::string_view line : text::each_line(text)) {
    if (!text::is_blank(line)) return line;
  }
  return {};
}

std::string anchor_guard_result(std::string_view raw, std::string result, AnchorGuard variant) {
  const std::string_view anchor = text::trim(first_non_empty_line(raw));
  if (result.empty() || std::string_view(result).starts_with(anchor) ||
      (variant == AnchorGuard::Standard && result == raw)) {
    return result;
  }
  std::string out(anchor);
  out.push_back('\n');
  out.append(text::trim_start(result));
  return out;
}

std::string collapse_inline_whitespace(std::string_view line) {
  std::string out;
  for (std::string_view piece : text::split_whitespace(line)) {
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return out;
}

void push_compact_raw_line(std::vector<VcsRecord>& records, std::vector<std::string>& collected) {
  std::string joined;
  for (const std::string& line : collected) {
    if (text::is_blank(line)) continue;
    if (!joined.empty()) joined.append(" | ");
    joined.append(line);
  }
  collected.clear();
  if (!joined.empty()) records.emplace_back(record::Detail{std::move(joined)});
}

bool is_failure_line(std::string_view line) {
  if (text::contains_any_ignore_ascii_case(line, kFailureWords) &&
      text::contains_any_ignore_ascii_case(without_names(line), kFailureWords)) {
    return true;
  }
  // svn names most of its errors by code alone.
  constexpr std::string_view kSvnError = "svn: E";
  const std::string_view t = text::trim_start(line);
  return t.size() > kSvnError.size() && t.starts_with(kSvnError) && text::is_ascii_digit(t[kSvnError.size()]);
}

std::string failure_marked(std::string_view line) {
  std::string out;
  if (!line.starts_with('!')) out.push_back('!');
  out.append(line);
  return out;
}

std::optional<std::string> kept_failure_line(std::string_view line) {
  if (!is_failure_line(line)) return std::nullopt;
  return failure_marked(line);
}

void keep_failure_line(std::vector<std::string>& out, std::string_view line) {
  if (std::optional<std::string> kept = kept_failure_line(line)) out.push_back(std::move(*kept));
}

bool drops_as_noise(std::string_view line, bool (*is_noise)(std::string_view line)) {
  return is_noise(line) && !is_failure_line(line);
}

bool looks_like_vcs_path(std::string_view token) {
  const std::string_view p = text::trim_end_byte(text::trim_start_byte(token, '"'), '"');
  if (p.find_first_of("@();=<>") != std::string_view::npos || p.starts_with("http://") ||
      p.starts_with("https://")) {
    return false;
  }
  const bool has_separator = p.find_first_of("/\\") != std::string_view::npos;
  if (p.starts_with('.') && !has_separator) {
    bool word_after_dot = true;
    for (char c : p.substr(1)) word_after_dot = word_after_dot && text::is_ascii_word_byte(c);
    if (word_after_dot) return false;
  }
  if (has_separator) return true;
  for (std::string_view ending : {".rs", ".md", ".txt", ".lock"}) {
    if (p.ends_with(ending)) return true;
  }
  if (p.find(' ') == std::string_view::npos && p.find('.') != std::string_view::npos) {
    for (char c : p) {
      if (text::is_ascii_letter(c)) return true;
    }
  }
  return !p.empty() && p.starts_with('.');
}

}  // namespace quellarix::plugins::vcs_plugin::kit
