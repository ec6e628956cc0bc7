// The AI-compact route bodies: which backend operation runs (the descriptors'
// slots, read in the order the header states) and the passes that finish its
// text.
#include "plugins/vcs_plugin/ai_compact.hpp"

#include <algorithm>

#include "core/path_compressor/methods.hpp"
#include "core/path_optimizer/inline_dictionary.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {
namespace {

// The pointer refers into `backend` and is valid only as long as that is. It is null for LinePath,
// so callers that dereference it must have dealt with that route first, as `choose_entry_point`
// does.
const RouteOperations* operations_for(const VcsBackend& backend, RouteChoice route) {
  switch (route) {
    case RouteChoice::Status: return &backend.status_operations;
    case RouteChoice::Diff: return &backend.diff_operations;
    case RouteChoice::Log: return &backend.log_operations;
    case RouteChoice::Other: return &backend.other_operations;
    case RouteChoice::CvsHistory: return &backend.history_operations;
    case RouteChoice::LinePath: return nullptr;
  }
  return nullptr;
}

// Show and ShowFallback do not come from here, since no route stands for them;
// `choose_entry_point` sets them itself.
RouteBody body_of(RouteChoice route) {
  switch (route) {
    case RouteChoice::Status: return RouteBody::Status;
    case RouteChoice::Diff: return RouteBody::Diff;
    case RouteChoice::Log: return RouteBody::Log;
    case RouteChoice::Other: return RouteBody::Other;
    case RouteChoice::CvsHistory: return RouteBody::CvsHistory;
    case RouteChoice::LinePath: break;
  }
  return RouteBody::Generic;
}

// A slot with neither parser rows nor a compactor means that the backend offers nothing for that
// route.
bool has_operations(const RouteOperations& ops) { return !ops.parsers.empty() || ops.compactor != nullptr; }

// Replaces an empty slot with the plain copy, so the operation of an entry point can be called
// without a null test.
Compactor or_copy(Compactor op) { return op != nullptr ? op : copy_of_input; }

// The subcommand row the echoed command names, else the route's compactor.
EntryPoint pick(const RouteOperations& ops, const VcsBackend& backend, const BackendCall& call, RouteBody body) {
  const std::optional<ParsedCommand>& command = call.command();
  if (command && command->tool == backend.client) {
    for (const SubcommandParser& row : ops.parsers) {
      // The first row that fits wins, so a row with an `applies` test must stand before an
      // unconditional one for the same subcommand. A row without `applies` fits on its name alone.
      if (command->subcommand == row.subcommand && (!row.applies || row.applies(*command))) {
        // A chain set on the row overrides that of the route; a row that leaves it unset inherits
        // the route's.
        return {or_copy(row.parse), body, row.chain.value_or(ops.chain)};
      }
    }
  }
  return {or_copy(ops.compactor), body, ops.chain};
}

bool holds_separator(std::string_view s) { return s.find_first_of("/\\") != std::string_view::npos; }

// Whether a line of `s` is a block of local path names; its "$P" names mean
// something else than the document dictionary's references of that name.
bool names_paths_locally(std::string_view s) {
  for (std::string_view line : core::text::each_line(s)) {
    if (line.starts_with(core::path_optimizer::inline_dictionary::kBlockStart)) return true;
  }
  return false;
}

// Paths as dictionary references, then the inline path dictionary.
std::string with_path_dictionary(std::string_view s, const BackendCall& call, const FinishingContext& context) {
  // Replacement comes first because the dictionary is then appended to the text that already holds
  // the references.
  std::string replaced = core::path_compressor::methods::replace_paths_in_text_scoped(s, context.dict).into_string(s);
  return methods::append_inline_path_dictionary(replaced, context.dict, context.path_dictionary, call.routes());
}

std::string text_pass(std::string_view s, bool inline_spacing, const BackendCall& call, const FinishingContext& context) {
  return methods::compact_vcs_text_with_paths(context.settings, s, context.dict, inline_spacing, call.routes());
}

// The route body's chain up to its keep-the-shorter test.
std::string chain_candidate(RouteBody body, std::string_view b, const BackendCall& call, const FinishingContext& context) {
  switch (body) {
    case RouteBody::Status: return with_path_dictionary(b, call, context);
    case RouteBody::Diff: {
      const std::string c = text_pass(b, false, call, context);
      // The marker step needs the raw input beside the shortened text, and it runs before paths
      // are turned into references.
      return with_path_dictionary(methods::restore_diff_markers(call.text(), c, call.routes()), call, context);
    }
    case RouteBody::Log:
    case RouteBody::Show: {
      const std::string s = methods::compact_size_mentions_for_text(b);
      // A log without a path has nothing for the text pass to shorten that
      // the backend left; its dictionary line may still pay off.
      if (!holds_separator(s)) {
        return methods::append_inline_path_dictionary(s, context.dict, context.path_dictionary, call.routes());
      }
      return with_path_dictionary(text_pass(s, false, call, context), call, context);
    }
    case RouteBody::Other:
    case RouteBody::CvsHistory:
    case RouteBody::ShowFallback: return with_path_dictionary(text_pass(b, false, call, context), call, context);
    case RouteBody::Generic: return with_path_dictionary(text_pass(b, true, call, context), call, context);
  }
  return std::string(b);
}

}  // namespace

std::string_view mode_of(RouteBody body) {
  switch (body) {
    case RouteBody::Status: return "ai-compact";
    case RouteBody::Diff: return "ai-compact-diff";
    case RouteBody::Log: return "ai-compact-log";
    case RouteBody::Show: return "ai-compact-show";
    case RouteBody::Other: return "ai-compact-other";
    case RouteBody::CvsHistory: return "ai-compact-log-cvs-history";
    case RouteBody::ShowFallback: return "ai-compact-show-fallback";
    case RouteBody::Generic: return "ai-compact-generic";
  }
  return "ai-compact-generic";
}

std::string copy_of_input(const BackendCall& call) { return std::string(call.text()); }

std::string size_mentions_of_input(const BackendCall& call) {
  return methods::compact_size_mentions_for_text(call.text());
}

// Decides in steps: the line path, then a missing tool or backend, then show output within the log
// route, and last the backend whose client was typed. Each way out gives an operation that can be
// called.
EntryPoint choose_entry_point(BackendTable table, const BackendCall& call, RouteChoice route,
                              std::optional<VcsTool> tool) {
  if (route == RouteChoice::LinePath) {
    // The table order decides when several backends claim the input as show output. If none does,
    // only size mentions are shortened.
    auto shown = std::find_if(table.begin(), table.end(), [&](const VcsBackend* b) { return holds(b->show, call); });
    if (shown == table.end()) return {size_mentions_of_input, RouteBody::Generic};
    return {or_copy((*shown)->show_compactor), RouteBody::ShowFallback};
  }
  const RouteBody body = body_of(route);
  if (!tool) return {route == RouteChoice::Log ? size_mentions_of_input : copy_of_input, body};
  const VcsBackend* own = own_backend(table, *tool);
  if (own == nullptr) return {copy_of_input, body};
  // Show output that arrives on the log route is caught before `pick`, so the log's subcommand
  // rows do not see it.
  if (route == RouteChoice::Log && holds(own->show, call)) return {or_copy(own->show_compactor), RouteBody::Show};

  const VcsBackend* chosen = own;
  const std::optional<ParsedCommand>& command = call.command();
  // One tool can have several clients. If the typed command belongs to another one, that backend
  // takes over, but only if it has operations for this route. Otherwise `own` stays, and `pick`
  // falls back to its route compactor because the client does not match.
  if (command && command->tool != own->client) {
    auto client = std::find_if(table.begin(), table.end(), [&](const VcsBackend* b) {
      return b->tool == *tool && b->client == command->tool && has_operations(*operations_for(*b, route));
    });
    if (client != table.end()) chosen = *client;
  }
  return pick(*operations_for(*chosen, route), *chosen, call, body);
}

AiCompactOutput route_to_backend(BackendTable table, const BackendCall& call, RouteChoice route,
                                 std::optional<VcsTool> tool) {
  const EntryPoint entry = choose_entry_point(table, call, route, tool);
  // The entry's body travels with the text, because `finish` uses it to select the passes.
  return {entry.operation(call), std::string(mode_of(entry.body)), entry.body, entry.chain};
}

std::string finish(const AiCompactOutput& out, const BackendCall& call, const FinishingContext& context) {
  const std::string_view input = call.text();
  std::string result;
  // Text with its own path block skips the dictionary passes, since their references would clash
  // with its local names. It is still compared with the input.
  if (out.chain == FinishingChain::KeepShorter || names_paths_locally(out.text)) {
    result = methods::prefer_non_expanding(input, out.text);
  } else {
    const std::string b = out.chain == FinishingChain::SizesFirst ? methods::compact_size_mentions_for_text(out.text)
                                                                  : out.text;
    // The comparison uses the raw input, not the backend's text. The three steps below come after
    // it, so their changes are not measured here.
    result = methods::prefer_non_expanding(input, chain_candidate(out.body, b, call, context));
  }
  result = methods::ensure_explicit_command_header(input, std::move(result), call.routes());
  result = methods::normalize_compact_vcs_conventions(result);
  // Comes last so that the end of the text is matched to the raw input after the other steps have
  // made their changes.
  return methods::align_trailing_newline_with_raw(input, std::move(result));
}

}  // namespace quellarix::plugins::vcs_plugin::ai_compact
