// The steps of the smart code plugin, exposed so each can be checked alone:
// which identifiers stay readable, how one line is made compact, how a slice
// becomes a counted region, and how compact lines are read back within a
// bounded output budget.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::smart_code_plugin::methods {

// Identifiers that are never replaced: error, exception and warning types and
// a few words a reader of a trace looks for. Compared exactly.
inline constexpr std::array<std::string_view, 92> ERROR_TYPE_NAMES = {
    "SyntaxError", "TypeError", "ReferenceError", "RangeError", "URIError", "EvalError",
    "AggregateError", "InternalError", "UnhandledPromiseRejectionWarning", "DeprecationWarning",
    "AssertionError", "AttributeError", "ArithmeticError", "ZeroDivisionError",
    "FloatingPointError", "OverflowError", "LookupError", "IndexError", "ImportError",
    "ModuleNotFoundError", "NameError", "UnboundLocalError", "IndentationError", "BufferError",
    "MemoryError", "NotImplementedError", "RecursionError", "RuntimeError", "StopIteration",
    "StopAsyncIteration", "SystemError", "SystemExit", "ValueError", "UnicodeError",
    "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeTranslateError", "OSError",
    "EnvironmentError", "BlockingIOError", "ChildProcessError", "ConnectionError",
    "BrokenPipeError", "ConnectionAbortedError", "ConnectionRefusedError", "ConnectionResetError",
    "FileExistsError", "FileNotFoundError", "InterruptedError", "IsADirectoryError",
    "NotADirectoryError", "PermissionError", "ProcessLookupError", "TimeoutError",
    "PendingDeprecationWarning", "ResourceWarning", "UserWarning", "SyntaxWarning",
    "RuntimeWarning", "FutureWarning", "ImportWarning", "UnicodeWarning", "BytesWarning",
    "NullPointerException", "IllegalArgumentException", "IllegalStateException",
    "IndexOutOfBoundsException", "ArrayIndexOutOfBoundsException",
    "StringIndexOutOfBoundsException", "ClassCastException", "ClassNotFoundException",
    "NumberFormatException", "UnsupportedOperationException", "ArithmeticException",
    "ConcurrentModificationException", "NoSuchElementException", "NoSuchMethodException",
    "NoSuchFieldException", "NoSuchMethodError", "StackOverflowError", "OutOfMemoryError",
    "NoClassDefFoundError", "IncompatibleClassChangeError", "VerifyError",
    "ExceptionInInitializerError", "Traceback", "Exception", "Throwable", "Uncaught",
    "UncaughtException", "FatalError", "PanicError",
};

// The tag that opens a compact region: "$SC|{lines}\n", or
// "$SC|{lines}|nolf\n" when the last line had no line feed of its own (the
// region still ends with one, so no following text is glued onto it).
inline constexpr std::string_view kRegionTag = "$SC|";
inline constexpr std::string_view kNoFinalLineFeed = "|nolf";

// True when the identifier stays as written: at most 8 bytes, one of
// "implements", "protected", "interface", listed in ERROR_TYPE_NAMES, or
// ending in "Error", "Exception", "Warning" or "Fault".
bool keeps_identifier(std::string_view identifier);

// One line (without its line end) in compact form: every "$" doubled, every
// run of two or more blanks written as "$S|{count}", then every identifier
// that is not kept replaced by its package reference. A run directly before
// an ASCII digit leaves its last blank as a blank, so the count never runs
// into the digit.
std::string compact_line(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict);

// The whole rewrite of a slice text: the region (header, then every line in
// compact form with its own line end) when it is not longer than the text,
// otherwise the text unchanged. A text holding a line that reads as a region
// header always becomes a region, so restoration never misreads it. An empty
// text stays empty.
std::string compress_code(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

// A region header line (without its line feed) taken apart.
struct RegionHeader {
  uint64_t lines = 0;
  bool no_final_line_feed = false;
};
std::optional<RegionHeader> parse_region_header(std::string_view line);

// One compact line read back: "$$" gives "$", "$S|" and digits give that
// many blanks (a count beyond 64 bits gives none), "$PK" and digits give the
// dictionary's value (an unknown reference stays), any other byte stays.
// Blanks and values are paid from `budget`; a marker it cannot pay for stays
// as written, so a document cannot make restoration reserve memory it never
// needed.
std::string restore_compact_line(std::string_view line, const core::dictionary_engine::Dictionary& dict,
                                 core::dictionary_engine::ExpansionBudget& budget);

// Every region of the text restored; the header lines disappear, every other
// byte passes unchanged. A header whose lines are not all there is not a
// region and stays as written. The expansions draw on the dictionary's
// budget, or outside restoration on the default limit for the text. A text
// holding no region is unchanged.
core::plugin::Decoded restore_regions(std::string_view text, const core::dictionary_engine::Dictionary& dict);

}  // namespace quellarix::plugins::smart_code_plugin::methods
