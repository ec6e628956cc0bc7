// The project's JSON writer. Every byte of the JSON the library emits (the
// output document, audit records, plugins' compact lines) is fixed, so the
// writer is ours: compact, exact escapes, exact number text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellarix::core::json {

// Appends `text` as a JSON string: quotation mark and backslash escaped with
// a backslash, U+0008 U+0009 U+000A U+000C U+000D as \b \t \n \f \r, the
// other characters below U+0020 as \u00xx (lower-case hex). Every other byte,
// U+007F, "/" and non-ASCII included, is copied unchanged.
void append_string(std::string& out, std::string_view text);

// For a writer that sizes its buffer once: the exact length append_string
// would append for `text`, and the same bytes written at `out` (which must
// have room for them), returning the end of what was written.
[[nodiscard]] size_t string_length(std::string_view text);
char* write_string(char* out, std::string_view text);

// Integers as plain decimal digits (a leading "-" for negative i64 only).
void append_u64(std::string& out, uint64_t value);
void append_i64(std::string& out, int64_t value);
void append_u128(std::string& out, unsigned __int128 value);

// Floats as the shortest text that reads back as the same value, always with
// a decimal point or an exponent: 1 is "1.0", 0 is "0.0", 0.0001 is "0.0001",
// 1e-10 is "1e-10", 1e20 is "1e20". Plain notation is used for magnitudes in
// [1e-5, 1e16), exponent notation outside. A value that is not finite is
// written as null, since JSON has no text for it.
void append_f32(std::string& out, float value);
void append_f64(std::string& out, double value);

// The same texts written at `out`, which must have room for
// kMaxNumberText bytes; each returns the end of what it wrote.
inline constexpr size_t kMaxNumberText = 48;
char* write_u64(char* out, uint64_t value);
char* write_f32(char* out, float value);

// Streaming writer over a growable buffer. It keeps no state of its own: the
// separator before a key, value or opening bracket is decided by the last
// byte of the buffer. After a complete value (whose last byte is one of
// " } ] e l or a digit) a comma is written; after "{", "[", ":", an empty
// buffer or anything else (a line feed between JSON lines, say) nothing.
// Functions that append one complete value to the same buffer, such as the
// record writers built on this class, therefore compose freely with it.
// Output is compact: no whitespace. Balancing brackets is the caller's job.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& begin_object() { separate(); out_ += '{'; return *this; }
  Writer& end_object() { out_ += '}'; return *this; }
  Writer& begin_array() { separate(); out_ += '['; return *this; }
  Writer& end_array() { out_ += ']'; return *this; }
  Writer& key(std::string_view name) {
    separate();
    append_string(out_, name);
    out_ += ':';
    return *this;
  }

  Writer& string(std::string_view text) { separate(); append_string(out_, text); return *this; }
  Writer& u64(uint64_t value) { separate(); append_u64(out_, value); return *this; }
  Writer& i64(int64_t value) { separate(); append_i64(out_, value); return *this; }
  Writer& u128(unsigned __int128 value) { separate(); append_u128(out_, value); return *this; }
  Writer& f32(float value) { separate(); append_f32(out_, value); return *this; }
  Writer& f64(double value) { separate(); append_f64(out_, value); return *this; }
  Writer& boolean(bool value) { separate(); out_ += value ? "true" : "false"; return *this; }
  Writer& null() { separate(); out_ += "null"; return *this; }
  // A value that is already JSON text, copied as it is.
  Writer& raw(std::string_view json) { separate(); out_ += json; return *this; }

  std::string& buffer() { return out_; }

 private:
  void separate() {
    if (out_.empty()) return;
    char last = out_.back();
    if (last == '"' || last == '}' || last == ']' || (last >= '0' && last <= '9') ||
        last == 'e' || last == 'l') {
      out_ += ',';
    }
  }

  std::string& out_;
};

}  // namespace quellarix::core::json
