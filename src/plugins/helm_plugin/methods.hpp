// The compactor of the helm plugin, exposed so that it can be checked apart
// from the escape removal, error-signal and never-expand steps around it.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::helm_plugin::methods {

// The anchor line; then one line joining the report lines ("NAME:",
// "STATUS:", ...) and the error lines in input order with " | "; then
// "RES: {}" with the distinct resources ("deployment/web", ...) in byte
// order. Without any of those, one status line for a rollback, a repository
// update, a dependency download, an uninstall or a version output. A text
// with nothing beyond the anchor comes back unchanged.
std::string compact_helm(std::string_view text);

}  // namespace quellarix::plugins::helm_plugin::methods
