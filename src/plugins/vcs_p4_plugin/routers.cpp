// The Perforce routers: one compactor per output, chosen by asking the block
// detectors in a fixed order -- several can hold for one text, so the order
// decides (fstat before info, opened before sync, labels first on the log
// route) -- and the generic fallback for the rest.
#include "core/text/text.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"
#include "plugins/vcs_p4_plugin/line_pass.hpp"
#include "plugins/vcs_p4_plugin/methods.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

using Detector = bool (*)(std::string_view, RouteCapabilities);
using Compact = std::string (*)(std::string_view);

// One row of a router: the first detector that holds picks the compactor.
struct Route {
  // An initializer_list does not own its elements: the arrays behind the braces in the routers
  // below last only for the route() call, so a Route must not be copied out of it.
  std::initializer_list<Detector> tests;
  Compact compact;
};

// Turns a subcommand name into a function of the Detector shape, which has no parameter for a
// name. The name is bound by reference at compile time and therefore has to be an object with
// static storage, not a literal written in the row.
template <const std::string_view& Name>
bool subcommand(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, Name, caps);
}

// These must stay in lower case, because p4_subcommand_is compares them exactly with a lower-cased
// subcommand.
constexpr std::string_view kWhere = "where";
constexpr std::string_view kDirs = "dirs";
constexpr std::string_view kUsers = "users";
constexpr std::string_view kWorkspaces = "workspaces";
constexpr std::string_view kDepot = "depot";
constexpr std::string_view kIntegrate = "integrate";
constexpr std::string_view kBranch = "branch";
constexpr std::string_view kLabel = "label";
constexpr std::string_view kSubmit = "submit";

// Takes and ignores the capabilities so that the test fits into a row.
bool context_diff(std::string_view text, RouteCapabilities) { return looks_like_p4_context_diff(text); }

// The tests of one row are alternatives, and their order changes only how many run. The order of
// the rows changes the result: the first hit returns at once, and no later row is asked.
std::string route(std::string_view text, RouteCapabilities caps, std::initializer_list<Route> routes,
                  Compact otherwise) {
  for (const Route& r : routes) {
    for (Detector test : r.tests) {
      if (test(text, caps)) return r.compact(text);
    }
  }
  return otherwise(text);
}

}  // namespace

std::string compact_p4_generic(std::string_view input) {
  LineSink out;
  bool command_seen = false;
  for_each_trimmed_line(input, [&](std::string_view line) {
    // The first echoed command stays; later ones are ordinary lines.
    if (!command_seen && is_echoed_p4_command(line)) {
      command_seen = true;
      return out.push(line);
    }
    // Runs after the echo test, so the first echoed command is kept without being asked whether it
    // is noise.
    if (drops_as_noise(line)) return;
    if (std::optional<std::string> head = compact_p4_diff_head(line)) return out.push(std::move(*head));
    // The blank is part of the test: a bare "---" line is not dropped here.
    if (line.starts_with("--- ") || line.starts_with("+++ ")) return;
    // One marker is removed, not a run of them: "... ... headRev 3" becomes "... headRev 3". The
    // noise test above has already seen the line with its marker.
    if (line.starts_with("... ")) line.remove_prefix(4);
    out.push(line);
  });
  return out.join_or_copy(input);
}

std::string compact_p4_other_for_ai(std::string_view text, RouteCapabilities caps) {
  // Rows that test nothing but a subcommand cannot fire unless the capabilities list "p4"; such
  // text then depends on the shape tests or ends in the generic compactor. Integrate shares the
  // copy compactor, and edit, add and delete share one as well.
  return route(text, caps,
               {
                   {{echoes_or_looks_like_p4_fstat}, compact_p4_fstat_for_ai},
                   {{subcommand<kWhere>}, compact_p4_where_for_ai},
                   {{echoes_or_looks_like_p4_info}, compact_p4_info_for_ai},
                   {{subcommand<kDirs>}, compact_p4_dirs_for_ai},
                   {{subcommand<kUsers>}, compact_p4_users_for_ai},
                   {{subcommand<kWorkspaces>}, compact_p4_workspaces_for_ai},
                   {{subcommand<kDepot>}, compact_p4_depot_for_ai},
                   {{context_diff}, compact_p4_context_diff_for_ai},
                   {{echoes_or_looks_like_p4_files}, compact_p4_files_for_ai},
                   {{echoes_or_looks_like_p4_move}, compact_p4_move_for_ai},
                   {{echoes_or_looks_like_p4_copy, subcommand<kIntegrate>}, compact_p4_copy_for_ai},
                   {{echoes_or_looks_like_p4_sync}, compact_p4_sync_for_ai},
                   {{echoes_or_looks_like_p4_resolve}, compact_p4_resolve_for_ai},
                   {{echoes_or_looks_like_p4_revert}, compact_p4_revert_for_ai},
                   {{echoes_or_looks_like_p4_edit, echoes_or_looks_like_p4_add,
                     echoes_or_looks_like_p4_delete},
                    compact_p4_add_for_ai},
                   {{subcommand<kBranch>, subcommand<kLabel>}, compact_p4_branch_label_for_ai},
                   {{echoes_or_looks_like_p4_tag}, compact_p4_tag_for_ai},
               },
               compact_p4_generic);
}

std::string compact_p4_status_for_ai(std::string_view text, RouteCapabilities caps) {
  // A shorter table than the one above: fstat, info or resolve output that matches none of these
  // rows gets the generic compactor, not its own.
  return route(text, caps,
               {
                   {{echoes_or_looks_like_p4_opened}, compact_p4_opened_for_ai},
                   {{echoes_or_looks_like_p4_sync}, compact_p4_sync_for_ai},
                   {{echoes_or_looks_like_p4_move}, compact_p4_move_for_ai},
                   {{echoes_or_looks_like_p4_copy, subcommand<kIntegrate>}, compact_p4_copy_for_ai},
                   {{echoes_or_looks_like_p4_edit, echoes_or_looks_like_p4_add,
                     echoes_or_looks_like_p4_delete},
                    compact_p4_add_for_ai},
               },
               compact_p4_generic);
}

std::string compact_p4_log_family_for_ai(std::string_view text, RouteCapabilities caps) {
  // The fallback is the changes compactor, not the generic one, so text that no row claims is
  // treated as a change list and needs no row for it. Submit is known by its echoed command alone.
  return route(text, caps,
               {
                   {{echoes_or_looks_like_p4_labels}, compact_p4_labels_for_ai},
                   {{echoes_or_looks_like_p4_shelve}, compact_p4_shelve_for_ai},
                   {{echoes_or_looks_like_p4_unshelve}, compact_p4_unshelve_for_ai},
                   {{echoes_or_looks_like_p4_filelog}, compact_p4_filelog_for_ai},
                   {{subcommand<kSubmit>}, compact_p4_submit_for_ai},
               },
               compact_p4_changes_for_ai);
}

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
