/*
 * Loads a whole file into memory under a size cap and renders paths as escaped, quoted strings.
 * The loader opens first, then judges the open descriptor, reads it in chunks and checks the
 * encoding last; each failure after the open closes the descriptor before returning. The reason
 * goes through `error`, which must not be null and is left untouched on success.
 */
#include "core/platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "core/text/unicode.hpp"

namespace quellarix::core::platform {

namespace {

std::string os_message(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path, size_t max_bytes,
                                          std::string* error) {
  // Non-blocking, so that a FIFO named by mistake cannot stall the call; only
  // regular files are read, so a device cannot feed it without end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = os_message(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string refusal;
  if (::fstat(fd, &st) != 0) {
    refusal = os_message(errno);
  } else if (S_ISDIR(st.st_mode)) {
    // A read-only open of a directory succeeds, so errno holds nothing useful here and the code is
    // supplied by hand.
    refusal = os_message(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    refusal = "not a regular file";
  }
  if (!refusal.empty()) {
    ::close(fd);
    *error = std::move(refusal);
    return std::nullopt;
  }
  std::string text;
  std::array<char, 65536> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      // A signal arriving before any data is no failure; the read is repeated. Otherwise the
      // message is built before close, which may change errno.
      if (errno == EINTR) continue;
      *error = os_message(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // Counts bytes actually read, so a file that grows meanwhile stays bounded. With a limit of
    // 100000, reads of 65536 and 34464 pass; one byte more is refused.
    if (text.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      *error = fmt::format("file larger than {} bytes", max_bytes);
      return std::nullopt;
    }
    text.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  if (!text::is_valid_utf8(text)) {
    *error = "stream did not contain valid UTF-8";
    return std::nullopt;
  }
  return text;
}

std::string quote_path(const std::filesystem::path& path) {
  const std::string& raw = path.native();
  std::string out = "\"";
  for (size_t i = 0; i < raw.size();) {
    const text::Decoded d = text::decode_at(raw, i);
    const char32_t c = d.value;
    // A genuine U+FFFD in the path takes three bytes, so the size tells it from a decoding
    // failure.
    if (c == text::kReplacementChar && d.size == 1) {  // a byte that is not UTF-8
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(raw[i]));
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0) {
      out += "\\0";
    } else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    } else {
      out.append(raw, i, d.size);
    }
    i += d.size;
  }
  out += '"';
  return out;
}

}  // namespace quellarix::core::platform
