// Reading the small configuration files the library looks at (route files,
// rule files, override files) and quoting their paths for log records.
// Reads are bounded, so a misnamed huge or device file cannot stall a call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quellarix::core::platform {

// The whole file as UTF-8 text, at most `max_bytes` long; nullopt with the
// reason in *error when it cannot be opened or read, is not a regular file
// (a directory, a FIFO, a device), is larger, or is not valid UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path, size_t max_bytes,
                                          std::string* error);

// The path between double quotes, with quotes, backslashes and control
// characters escaped and bytes that are not UTF-8 written as \xNN.
std::string quote_path(const std::filesystem::path& path);

}  // namespace quellarix::core::platform
