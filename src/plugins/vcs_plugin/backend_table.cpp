// The registered version-control backends. A backend joins with its folder
// (its descriptor in backend.cpp there) and one row here. The order matters
// only where the plugin asks several backends the same question: the
// code-hosting clients' outputs are recognised in this order, and content
// cues of equal order number are asked in it.
#include "plugins/vcs_az_plugin/backend.hpp"
#include "plugins/vcs_bitbucket_plugin/backend.hpp"
#include "plugins/vcs_bzr_plugin/backend.hpp"
#include "plugins/vcs_cvs_plugin/backend.hpp"
#include "plugins/vcs_darcs_plugin/backend.hpp"
#include "plugins/vcs_fossil_plugin/backend.hpp"
#include "plugins/vcs_gerrit_plugin/backend.hpp"
#include "plugins/vcs_gh_plugin/backend.hpp"
#include "plugins/vcs_git_plugin/backend.hpp"
#include "plugins/vcs_glab_plugin/backend.hpp"
#include "plugins/vcs_hg_plugin/backend.hpp"
#include "plugins/vcs_p4_plugin/backend.hpp"
#include "plugins/vcs_plugin/backend.hpp"
#include "plugins/vcs_repo_plugin/backend.hpp"
#include "plugins/vcs_svn_plugin/backend.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

constinit const VcsBackend* const kBackends[] = {
    &vcs_git_plugin::kBackend,
    &vcs_svn_plugin::kBackend,
    &vcs_hg_plugin::kBackend,
    &vcs_p4_plugin::kBackend,
    &vcs_cvs_plugin::kBackend,
    &vcs_bzr_plugin::kBackend,
    &vcs_fossil_plugin::kBackend,
    &vcs_darcs_plugin::kBackend,
    &vcs_gh_plugin::kBackend,
    &vcs_glab_plugin::kBackend,
    &vcs_az_plugin::kBackend,
    &vcs_bitbucket_plugin::kBackend,
    &vcs_repo_plugin::kBackend,
    &vcs_gerrit_plugin::kBackend,
};

}  // namespace

BackendTable backends() { return kBackends; }

}  // namespace quellarix::plugins::vcs_plugin
