// The built-in vocabulary. Seed weights were set by hand from the words each
// tool prints; corpus weights were learnt from samples of real output, which
// is why they hold hashes, addresses and host names next to ordinary words.
#include "core/content_classifier/features.hpp"

#include <array>

namespace quellarix::core::content_classifier::features {
namespace {

// The scorer turns a weight w into log((w + 1) / d), with the same d for every category. Against a
// category that lacks the token, an entry is therefore worth log(w + 1): cargo at 10 gains log 11,
// about 2.40, and mut at 2 gains log 3, about 1.10.
constexpr VocabularyEntry kCargoSeed[] = {
    {"cargo", 10}, {"compiling", 8}, {"checking", 7}, {"finished", 4}, {"fresh", 4},
    {"generated", 3}, {"expected", 6}, {"found", 5}, {"crate", 4}, {"unused", 4}, {"mut", 2},
    {"errno", 2}, {"dependencies", 3}, {"upgrade", 2},
};

// A word may stand in several categories, and then only the difference in weight counts. The word
// definition has 3 here and 3 in the docker list, so alone it cannot separate the two.
constexpr VocabularyEntry kGccSeed[] = {
    {"gcc", 7}, {"make", 6}, {"undefined", 5}, {"reference", 5}, {"collect2", 4}, {"included", 4},
    {"recipe", 3}, {"makefile", 3}, {"multiple", 3}, {"definition", 3}, {"ld", 3},
    {"relocation", 2}, {"linker", 2}, {"required", 3}, {"restrict", 2}, {"noexcept", 2},
    {"func", 2},
};

// Learnt weights come on top of the seed, so gcc reaches 7 + 2.23 = 9.23 and func 2 + 1.66 = 3.66.
// The hexadecimal entries match only that very token; another address scores as unseen in each
// category.
constexpr VocabularyEntry kGccCorpus[] = {
    {"00000000004004f0", 1}, {"000000000060103c", 1.29}, {"0x0000000000000004", 1}, {"0x8", 1},
    {"abi", 1.4}, {"ar", 1.16}, {"bss", 1.5}, {"camera", 1}, {"cli", 0.93}, {"cmake", 1.85},
    {"cmakefiles", 1.5}, {"compiler", 1.12}, {"configuring", 1.16}, {"contract", 1.29},
    {"cpp", 1.73}, {"ctest", 1.4}, {"cxx", 1.95}, {"declaration", 1.16}, {"depth", 0.93},
    {"detecting", 1.58}, {"dhave", 1.16}, {"elf64", 1}, {"emit", 1}, {"entering", 1.16},
    {"executable", 1}, {"f8", 0.9}, {"func", 1.66}, {"gcc", 2.23}, {"glibc", 1.29},
    {"global", 1.16}, {"gnu", 1.4}, {"identification", 1.4}, {"iinclude", 1.16},
    {"implicit", 0.9}, {"init", 0.9}, {"int", 1.85}, {"kind", 0.9}, {"ld", 1.5}, {"lexer", 1.58},
    {"librender", 1}, {"linking", 0.9}, {"long", 1}, {"make", 2}, {"makefile", 1.4},
    {"material", 0.9}, {"math", 1.31}, {"mesh", 1}, {"mov", 1.66}, {"mul", 1.16}, {"ninja", 1.29},
    {"objdump", 1}, {"parser", 1.65}, {"pc32", 1}, {"printf", 1.29}, {"progbits", 1.16},
    {"projects", 1.55}, {"rbp", 1.79}, {"render", 1.39}, {"rodata", 1.29}, {"rsp", 1.16},
    {"shader", 0.9}, {"slow", 0.9}, {"smoke", 1.16}, {"undeclared", 1.4}, {"utils", 1.21},
    {"variable", 2.13}, {"vector", 1.29}, {"wall", 0.9}, {"weak", 1}, {"wunused", 1.79},
    {"x86", 1.4}, {"zlib", 1.16},
};

// Entries match whole tokens, without stemming, so test and tests each need their own line. The
// maven list gives tests 5 against 9 here, which leaves this category ahead by log(10 / 6), about
// 0.51.
constexpr VocabularyEntry kTestSeed[] = {
    {"test", 10}, {"tests", 9}, {"passed", 7}, {"assertion", 5}, {"assert", 4}, {"failures", 4},
    {"skipped", 4}, {"collected", 3}, {"session", 3}, {"expected", 4}, {"actual", 3},
    {"xfail", 2}, {"deselected", 2},
};

// The word pytest has no seed entry, so 2.54 is its full weight: it gains log 3.54, about 1.26,
// where passed, at 7 + 2.09 = 9.09, gains about 2.31.
constexpr VocabularyEntry kTestCorpus[] = {
    {"assert", 1.41}, {"assertionerror", 1.24}, {"bad", 1}, {"collected", 2.08}, {"cov", 1.29},
    {"cover", 1}, {"coverage", 1.5}, {"expired", 0.93}, {"final", 1}, {"fixture", 0.9},
    {"gateway", 2.05}, {"integration", 0.91}, {"items", 1.72}, {"junitxml", 1}, {"linux", 1.46},
    {"many", 1.85}, {"miss", 0.9}, {"passed", 2.09}, {"password", 0.9}, {"payload", 1.2},
    {"platform", 1.46}, {"plugins", 0.9}, {"price", 0.9}, {"pytest", 2.54}, {"rejects", 0.9},
    {"rounding", 1.5}, {"session", 1.71}, {"short", 1.58}, {"starts", 2.08}, {"stmts", 1},
    {"summary", 1.66}, {"xfail", 1},
};

// No entry is a marker such as @@ or +++, so a patch is recognised by header words such as diff,
// git and index. A bare hunk without its header gets little from this list.
constexpr VocabularyEntry kGitDiffSeed[] = {
    {"diff", 6}, {"git", 5}, {"index", 4}, {"deleted", 4}, {"similarity", 3}, {"rename", 3},
    {"new", 4}, {"mode", 3}, {"binary", 2}, {"modified", 2}, {"changes", 2}, {"commit", 2},
};

// The entries fn, i32, println and pub are Rust words, and the cargo list does not hold them. Rust
// source therefore leans towards git_diff even outside a patch: each fn gains log 3.16, about
// 1.15.
constexpr VocabularyEntry kGitDiffCorpus[] = {
    {"980a0d5", 1}, {"d00491f", 1}, {"diff", 1.31}, {"e69de29", 1.16}, {"fn", 2.16},
    {"i32", 2.71}, {"md", 0.93}, {"mode", 0.9}, {"multiply", 1}, {"println", 1.58}, {"pub", 1.58},
    {"readme", 0.93}, {"rs", 2.48},
};

// Docker and Kubernetes words share one category. The word namespace is also in the helm lists,
// where it totals 3 + 1.48 = 4.48, so the 7 here keeps a slight lead: log 8 is about 2.08 against
// about 1.70 for log 5.48.
constexpr VocabularyEntry kDockerK8sSeed[] = {
    {"kubectl", 9}, {"pod", 8}, {"pods", 8}, {"namespace", 7}, {"deployment", 6},
    {"container", 6}, {"image", 5}, {"replicas", 4}, {"docker", 15}, {"compose", 12},
    {"building", 10}, {"step", 9}, {"service", 8}, {"command", 3}, {"buildkit", 4}, {"buildx", 3},
    {"dockerfile", 8}, {"solve", 7}, {"transferring", 5}, {"exporting", 5}, {"metadata", 4},
    {"definition", 3}, {"load", 3}, {"ready", 6}, {"restarts", 5}, {"restart", 4}, {"age", 4},
    {"rollout", 4}, {"describe", 3}, {"create", 4}, {"stopped", 3}, {"created", 3},
    {"namespaces", 3}, {"successfully", 3},
};

// Several words gain on their seed, such as kubectl with 9 + 1.58 = 10.58. Ids such as z9x8y help
// only when that exact token turns up again.
constexpr VocabularyEntry kDockerK8sCorpus[] = {
    {"6f5d4b8c9d", 1.73}, {"abcde", 1}, {"age", 1}, {"ago", 1}, {"alpine", 1}, {"apps", 1.2},
    {"container", 1.5}, {"denied", 0.9}, {"deployment", 1.3}, {"docker", 1.82}, {"finish", 1},
    {"hours", 1.16}, {"image", 0.91}, {"jan", 0.9}, {"k8s", 1}, {"kubectl", 1.58},
    {"latest", 0.9}, {"library", 1}, {"metadata", 1}, {"pods", 1}, {"ports", 1},
    {"production", 0.9}, {"redis", 1.2}, {"registry", 1.16}, {"replicas", 1}, {"rollout", 1.29},
    {"sha", 1}, {"tcp", 0.9}, {"waiting", 1}, {"z9x8y", 1.4},
};

// The category offers two plugins, nodejs and node_error, and the list serves both kinds of text:
// package manager words such as npm and lockfile, and stack trace words such as throw and
// anonymous.
constexpr VocabularyEntry kNodeSeed[] = {
    {"npm", 9}, {"yarn", 8}, {"pnpm", 8}, {"lockfile", 9}, {"webpack", 7}, {"eslint", 7},
    {"tsc", 6}, {"typescript", 6}, {"bundle", 4}, {"chunk", 4}, {"node", 6}, {"package", 5},
    {"require", 4}, {"module", 2}, {"anonymous", 3}, {"throw", 4}, {"internal", 2},
};

// The word pass is held here alone, at 3.33, while passed belongs to the test lists, so each pass
// pulls towards node by log 4.33, about 1.47. Common words such as no or never count only if they
// are not stop words: build_likelihood_table marks those as skipped after it has entered the
// weights.
constexpr VocabularyEntry kNodeCorpus[] = {
    {"33ms", 1}, {"anonymous", 1.85}, {"assigned", 2.04}, {"bootstrap", 1.16}, {"catch", 1},
    {"ci", 1.41}, {"cjs", 2.19}, {"components", 1.39}, {"console", 0.9}, {"const", 1.85},
    {"declared", 1.58}, {"defined", 2.05}, {"divide", 0.9}, {"err", 1.08}, {"eslint", 1},
    {"expect", 1.29}, {"extensions", 1.4}, {"fonts", 1.16}, {"hooks", 1.16}, {"images", 0.93},
    {"input", 0.9}, {"internal", 1.88}, {"js", 3.02}, {"load", 0.91}, {"loader", 2.03},
    {"lockfile", 1.16}, {"mib", 1.17}, {"modules", 2.08}, {"never", 2.26}, {"no", 1.45},
    {"node", 1.49}, {"npm", 1.31}, {"package", 1.06}, {"pages", 1.29}, {"pass", 3.33},
    {"please", 0.9}, {"pnpm", 1}, {"promise", 1.29}, {"property", 1}, {"read", 1.33},
    {"received", 1.05}, {"referenceerror", 1}, {"require", 0.92}, {"store", 1.29},
    {"suites", 1.16}, {"temp", 0.9}, {"test1", 0.93}, {"test10", 1}, {"test11", 1},
    {"test2", 0.93}, {"test3", 0.93}, {"test4", 0.93}, {"test5", 0.93}, {"test6", 0.93},
    {"test7", 1}, {"test8", 1}, {"test9", 1}, {"tobe", 1.29}, {"true", 0.9}, {"trymoduleload", 1},
    {"ts", 2.45}, {"ts6133", 1.58}, {"tsx", 2.23}, {"undef", 2}, {"used", 1.48}, {"vars", 1.97},
    {"woff2", 1.16}, {"yarn", 1},
};

// Bundler output shares many words with node, and most of the shared ones weigh more here: loader
// 6 to 2.03, modules 4 to 2.08, and webpack 11 + 1.15 = 12.15 to 7. The word bundle goes the other
// way, 3 to 4. Changing one side shifts the balance between the two.
constexpr VocabularyEntry kWebSeed[] = {
    {"webpack", 11}, {"vite", 11}, {"rollup", 10}, {"asset", 8}, {"dist", 6}, {"emitted", 8},
    {"compiled", 7}, {"transformed", 7}, {"cacheable", 6}, {"minimized", 6}, {"chunk", 5},
    {"chunks", 5}, {"loader", 6}, {"jsx", 6}, {"tsx", 4}, {"modules", 4}, {"built", 4},
    {"hmr", 6}, {"runtime", 3}, {"bundle", 3}, {"css", 3},
};

// Size units pull apart: kib is listed here at 2.52 and mib in the node corpus at 1.17, so neither
// helps the other category.
constexpr VocabularyEntry kWebCorpus[] = {
    {"built", 1.51}, {"bytes", 0.98}, {"chunk", 1}, {"chunks", 1}, {"compiled", 0.9},
    {"dist", 0.93}, {"dom", 0.9}, {"emitted", 1.37}, {"entrypoint", 1.08}, {"extract", 1.16},
    {"hmr", 1.4}, {"jsx", 1.73}, {"kib", 2.52}, {"mini", 1.16}, {"minimized", 1}, {"react", 1.05},
    {"runtime", 1.05}, {"styles", 1.08}, {"transformed", 1.5}, {"vendor", 1.07}, {"vite", 1.66},
    {"webpack", 1.15},
};

// The words exception and com also stand in the spring_boot list, at 3 each, so a plain Java trace
// stays here. The word app has 4 in this list, in gradle and in xcode, and so decides nothing
// among the three.
constexpr VocabularyEntry kJavaSeed[] = {
    {"java", 10}, {"exception", 10}, {"thread", 7}, {"nullpointerexception", 8},
    {"illegalargumentexception", 8}, {"stackoverflowerror", 8}, {"runtimeexception", 7},
    {"unsupportedoperationexception", 7}, {"com", 7}, {"org", 4}, {"app", 4}, {"validator", 3},
    {"threadpool", 3}, {"worker", 3}, {"compiletimeexception", 4},
};

// Class names stand in lower case and unsplit, because the lookup compares bytes. The seed entry
// threadpool does not reach threadpoolexecutor, which needs its own line.
constexpr VocabularyEntry kJavaCorpus[] = {
    {"abstractpipeline", 1.4}, {"cleanup", 1.05}, {"fileinputstream", 1.29}, {"fileutil", 1.16},
    {"java", 2.36}, {"lang", 1.43}, {"methoda", 1.16}, {"methodb", 1.16}, {"methodc", 1.16},
    {"nullpointerexception", 1.15}, {"referencepipeline", 1.16}, {"runtimeexception", 0.93},
    {"stream", 1.5}, {"streamprocessor", 1.16}, {"suppressed", 1}, {"thread", 2.03},
    {"threadpoolexecutor", 1.16}, {"util", 1.66}, {"validate", 0.9},
};

// Words shared with java are kept low, and the category wins through its own. For the tokens com,
// exception and tomcat, java gains log 8 + log 11, about 4.48, and this category log 4 + log 4 +
// log 13.58, about 5.38, with tomcat at 11 + 1.58 = 12.58.
constexpr VocabularyEntry kSpringBootSeed[] = {
    {"spring", 12}, {"boot", 11}, {"tomcat", 11}, {"embedded", 6}, {"catalina", 9},
    {"servlet", 8}, {"port", 4}, {"started", 7}, {"starting", 7}, {"application", 6},
    {"startup", 5}, {"profile", 5}, {"active", 4}, {"bean", 4}, {"autoconfiguration", 5},
    {"com", 3}, {"exception", 3},
};

// The entry tomcatwebserver is a key of its own and gets nothing from tomcat; at weight 1 it gains
// only log 2, about 0.69.
constexpr VocabularyEntry kSpringBootCorpus[] = {
    {"bean", 1}, {"boot", 1.06}, {"dispatcherservlet", 1.16}, {"embedded", 1}, {"invoke", 1.16},
    {"level", 0.9}, {"nativemethodaccessorimpl", 1}, {"reflect", 1.16}, {"servlet", 1},
    {"starter", 1.16}, {"sun", 1}, {"tomcat", 1.58}, {"tomcatwebserver", 1}, {"userservice", 0.9},
};

// The word resources is contested by five categories. Maven leads with 5 + 1.63 = 6.63, ahead of
// terraform at 6, pulumi at 5, and gradle and cloudformation at 3, so the learnt part decides the
// order.
constexpr VocabularyEntry kMavenSeed[] = {
    {"scanning", 5}, {"plugin", 8}, {"plugins", 6}, {"goal", 6}, {"resources", 5},
    {"recompile", 4}, {"dependency", 7}, {"artifact", 6}, {"repository", 5}, {"central", 4},
    {"jar", 4}, {"downloading", 5}, {"downloaded", 5}, {"tests", 5}, {"failures", 4},
    {"maven", 6},
};

// The word compiling has 1.41 here and 8 in the cargo list, so cargo gains log(9 / 2.41), about
// 1.32, from each one. Maven output has to make that up with words such as maven, at 6 + 2.32 =
// 8.32, and jar, at 4 + 2.03 = 6.03.
constexpr VocabularyEntry kMavenCorpus[] = {
    {"annotations", 1.29}, {"apache", 1.38}, {"apptest", 1.16}, {"bartest", 2}, {"beans", 0.9},
    {"central", 1.83}, {"changes", 0.9}, {"classes", 1.15}, {"classic", 1.16}, {"clean", 0.9},
    {"compiling", 1.41}, {"conversion", 1.88}, {"copy", 1.31}, {"copying", 1.5},
    {"databind", 0.92}, {"detected", 0.9}, {"downloaded", 1.24}, {"downloading", 1.08},
    {"encoding", 1.05}, {"failures", 1.3}, {"fasterxml", 1.49}, {"filtered", 1.5},
    {"finished", 0.9}, {"footest", 1.16}, {"integer", 0.9}, {"jackson", 2.06}, {"jar", 2.03},
    {"junit", 1.17}, {"jupiter", 1.16}, {"logback", 1.4}, {"map", 1.05}, {"maven", 2.32},
    {"maven2", 1.46}, {"org", 1.55}, {"plugin", 1.46}, {"pom", 1.08}, {"recompiling", 1.5},
    {"required", 1.73}, {"resources", 1.63}, {"scanning", 1.73}, {"slf4j", 0.94}, {"snapshot", 1},
    {"spring", 1.29}, {"springframework", 0.96}, {"success", 1.25}, {"surefire", 1.16},
    {"symbol", 1.2}, {"testcompile", 1.4}, {"testdividebyzero", 1}, {"testinvalidinput", 1},
    {"testnullpointer", 1}, {"testresources", 1.4}, {"unchecked", 2}, {"utf", 1.5},
    {"webmvc", 1.16},
};

// The word traceback weighs 8 here and 13 + 2.04 = 15.04 in python_traceback, which leads by
// log(16.04 / 9), about 0.58. A single php or ruby turns that round.
constexpr VocabularyEntry kPhpRubySeed[] = {
    {"php", 11}, {"fatal", 10}, {"uncaught", 9}, {"traceback", 8}, {"ruby", 10}, {"rails", 10},
    {"laravel", 11}, {"activerecord", 8}, {"controller", 5}, {"vendor", 6}, {"illuminate", 8},
    {"gem", 6}, {"bundle", 5}, {"exception", 4}, {"runtimeerror", 7},
};

// The plural controllers, at 0.9, does not reach the seed's controller at 5: the first gains about
// 0.64, the second about 1.79.
constexpr VocabularyEntry kPhpRubyCorpus[] = {
    {"controllers", 0.9}, {"fatal", 1}, {"illuminate", 1}, {"php", 1.55}, {"rb", 1.4},
    {"recurse", 1.5}, {"recursive", 1.66}, {"routing", 1}, {"ruby", 1.29},
};

// Entries with spaces, such as starting test execution, are looked up as one key. They count only
// when the tokenizer yields the whole phrase as a single token, spelled exactly like this.
constexpr VocabularyEntry kDotnetSeed[] = {
    {"csproj", 12}, {"dll", 10}, {"dotnet", 14}, {"restore", 6}, {"dotnet test", 10},
    {"test run for", 6}, {"starting test execution", 6}, {"duration", 5}, {"aspnetcore", 7},
    {"msbuild", 11}, {"framework", 4}, {"corecompile", 8}, {"cs", 5}, {"csc", 5},
    {"succeeded", 3},
};

// The word succeeded comes to 3 + 0.93 = 3.93, just under the 4 it has in xcode and ci_log, so it
// scarcely matters among the three.
constexpr VocabularyEntry kDotnetCorpus[] = {
    {"cs1056", 1}, {"csproj", 1.73}, {"dll", 1.16}, {"microsoft", 1.57}, {"msbuild", 1},
    {"myapp", 2.31}, {"net6", 1.16}, {"program", 0.9}, {"restore", 1.16}, {"sdk", 0.9},
    {"succeeded", 0.93},
};

// The words installed and uninstalled are separate keys with equal weight, so either outcome of a
// command counts the same. The word upgrade is shared with cargo, which gives it 2 against 4 here.
constexpr VocabularyEntry kHelmSeed[] = {
    {"helm", 13}, {"chart", 12}, {"yaml", 8}, {"templates", 6}, {"lint", 6}, {"configmap", 6},
    {"release", 5}, {"installed", 5}, {"uninstalled", 5}, {"upgrade", 4}, {"revision", 4},
    {"deployed", 3}, {"namespace", 3},
};

// Stray words from the samples count too: tue pulls a text towards helm by log 2.5, about 0.92,
// and no other list holds it.
constexpr VocabularyEntry kHelmCorpus[] = {
    {"30s", 0.9}, {"bitnami", 1.5}, {"chart", 2}, {"charts", 1.08}, {"deployed", 1.79},
    {"got", 0.9}, {"happy", 1}, {"helm", 1.85}, {"helming", 1}, {"namespace", 1.48},
    {"none", 0.9}, {"repository", 0.9}, {"templates", 1}, {"tue", 1.5}, {"yaml", 1.36},
};

// The closest rivals are pulumi and cloudformation. The word plan totals 7 + 1.31 = 8.31 against
// pulumi's 3, and resource has 8 against cloudformation's 3.
constexpr VocabularyEntry kTerraformSeed[] = {
    {"terraform", 14}, {"resource", 8}, {"resources", 6}, {"apply", 7}, {"plan", 7},
    {"destroy", 6}, {"import", 5}, {"state", 5}, {"workspace", 5}, {"refresh", 4}, {"created", 4},
    {"changed", 4}, {"provider", 4}, {"module", 3}, {"known", 3},
};

// The entries change and destroyed are distinct from the seed's changed and destroy, so they add
// lines of their own and do not raise those weights. The word known does gain, from 3 to 4.85.
constexpr VocabularyEntry kTerraformCorpus[] = {
    {"ami", 1.29}, {"apply", 1.92}, {"arn", 1.16}, {"change", 1.17}, {"company", 1.16},
    {"destroy", 1.27}, {"destroyed", 1}, {"import", 0.9}, {"ip", 0.9}, {"known", 1.85},
    {"lb", 0.9}, {"perform", 1.31}, {"place", 1.29}, {"plan", 1.31}, {"public", 1.36},
    {"refreshing", 1.16}, {"route", 1.16}, {"s3", 0.9}, {"security", 1.16}, {"subnet", 1.4},
    {"terraform", 2.32}, {"updated", 0.9}, {"vpc", 0.9},
};

// With no corpus list, these weights are final until a feature file adds to them. Golang and cargo
// both name the rust_go plugin, so mistaking one for the other changes the category but not the
// candidate plugin. The word goroutine alone gains log 15, about 2.71.
constexpr VocabularyEntry kGolangSeed[] = {
    {"goroutine", 14}, {"panic", 11}, {"pkg", 7}, {"runtime", 6}, {"github", 5}, {"go", 4},
    {"created", 3},
};

// The request methods carry this list, and some are words of other tools too. The word delete has
// 8 here and 8 in sql, so it takes a neighbour such as get or select to tell a request from a
// statement.
constexpr VocabularyEntry kWebLogSeed[] = {
    {"get", 10}, {"post", 10}, {"put", 8}, {"head", 8}, {"delete", 8}, {"patch", 7}, {"http", 9},
    {"api", 2}, {"static", 5}, {"mozilla", 7}, {"curl", 7}, {"chrome", 6}, {"requests", 6},
    {"referer", 5}, {"nginx", 6}, {"hit", 3},
};

// The weights of 4 for get, http and mozilla are the highest in any corpus list and bring get to
// 14 and http to 13. Near misses earn nothing: 13t08 counts here at 3.19, while 13t09 is held by
// db_log at 1.5. Entries longer than sixteen bytes, such as clientrequestmethod, are compared to
// their last byte by the table, so their tails matter.
constexpr VocabularyEntry kWebLogCorpus[] = {
    {"000000z", 2.23}, {"000z", 2.32}, {"01z", 1.31}, {"02z", 1.41}, {"03z", 1.66}, {"04z", 1.29},
    {"05z", 1.29}, {"06z", 1.16}, {"07z", 1.16}, {"08z", 1.29}, {"09z", 1.16}, {"10z", 1},
    {"13t08", 3.19}, {"13t10", 2.32}, {"13t11", 2.32}, {"13t12", 2.32}, {"20m", 1},
    {"50dc6c495c0c9188", 2.32}, {"66d01df8f117", 1}, {"a1b2c3d4", 1.73}, {"addr", 0.9},
    {"admin", 1.67}, {"api", 2.62}, {"azure", 1.55}, {"backend", 2.75}, {"backup", 1.46},
    {"badbot", 2.08}, {"body", 0.9}, {"bot", 1.4}, {"c1", 2.32}, {"cart", 1.44}, {"cdn", 2},
    {"checkout", 2.33}, {"clientip", 2.08}, {"clientrequestmethod", 2.08},
    {"clientrequesturi", 2.08}, {"clientrequestuseragent", 2.08}, {"cloud", 2.04},
    {"cloudflare", 2.52}, {"cloudfront", 2.32}, {"config", 1.38}, {"css", 1.68}, {"curl", 2.5},
    {"d111111abcdef8", 2.32}, {"docs", 0.9}, {"document", 1}, {"documents", 2.12}, {"ecs", 2.75},
    {"edgeresponsebytes", 2.08}, {"edgeresponsestatus", 2.08}, {"edgestarttimestamp", 1.85},
    {"elb", 2.32}, {"env", 1.61}, {"export", 2.01}, {"f6bf6a1fb38440c992e4e33e1691b589", 2.48},
    {"gcp", 1.16}, {"get", 4}, {"go", 0.9}, {"google", 1.41}, {"googlebot", 1.95},
    {"health", 3.24}, {"healthcheck", 1}, {"healthchecker", 2.35}, {"hit", 1.52}, {"http", 4},
    {"httprequest", 1.58}, {"json", 0.9}, {"kube", 2.75}, {"latency", 1.58}, {"login", 1.18},
    {"logo", 1.05}, {"masscan", 1.16}, {"message", 1.2}, {"mozilla", 4}, {"net", 1.92},
    {"nr", 1.08}, {"nt", 1.4}, {"oci", 1.66}, {"orders", 2.38}, {"patch", 1.49},
    {"phpmyadmin", 1.29}, {"post", 2.82}, {"pricing", 1.16}, {"private", 0.9}, {"probe", 2.75},
    {"products", 0.9}, {"provider", 1.9}, {"python", 1.78}, {"referer", 1.16}, {"region", 1.4},
    {"remoteip", 1.58}, {"report", 1.48}, {"req", 2.32}, {"request", 0.93},
    {"requestmethod", 1.58}, {"requests", 2.71}, {"requesturl", 1.58}, {"responsesize", 1.58},
    {"revision", 0.91}, {"robots", 1.58}, {"sc", 1.16}, {"search", 2}, {"secrets", 0.9},
    {"sent", 1}, {"sfo53", 2.32}, {"since", 1}, {"site", 1.91}, {"sitemap", 1.4},
    {"static", 2.71}, {"svg", 1.29}, {"tail", 1}, {"testu", 1}, {"timestamp", 1.69}, {"uf", 1},
    {"unavailable", 0.9}, {"unmatched", 1.5}, {"uri", 1.31}, {"user1", 0.9}, {"useragent", 1.58},
    {"v1", 2.77}, {"w3svc1", 2.81}, {"win64", 1.4}, {"windows", 1.2}, {"wp", 2.12}, {"www", 1.4},
    {"x64", 1.4}, {"zip", 1.24},
};

// Each error name is its own key, so an exception type not listed adds nothing. Then traceback and
// raise carry the text, with log 16.04 and log 14.08, about 2.78 and 2.64.
constexpr VocabularyEntry kPythonTracebackSeed[] = {
    {"traceback", 13}, {"raise", 11}, {"runtimeerror", 8}, {"valueerror", 8}, {"typeerror", 8},
    {"nameerror", 8}, {"indexerror", 8}, {"keyerror", 8}, {"attributeerror", 8}, {"module", 3},
    {"py", 3},
};

// The words recent, call and last come from the standard traceback heading. Unless the stop list
// drops them, they add log 3.13 + log 2.67 + log 2.51, about 3.04.
constexpr VocabularyEntry kPythonTracebackCorpus[] = {
    {"another", 0.94}, {"call", 1.67}, {"handling", 1}, {"key", 1.23}, {"keyerror", 1.79},
    {"last", 1.51}, {"raise", 2.08}, {"recent", 2.13}, {"runtimeerror", 0.9}, {"something", 1.69},
    {"traceback", 2.04}, {"valueerror", 1.95},
};

// The word query has 15 here against 5 in sql and 4 in db_log, so alone it points to bazel. With
// select beside it, sql wins: log 6 + log 13, about 4.36, against log 16, about 2.77.
constexpr VocabularyEntry kBazelSeed[] = {
    {"bazel", 13}, {"analyzed", 9}, {"targets", 8}, {"actions", 7}, {"action", 7}, {"sandbox", 8},
    {"remote", 5}, {"cache", 4}, {"elapsed", 4}, {"invocation", 4}, {"critical", 3},
    {"query", 15}, {"deps", 10}, {"label", 4}, {"successfully", 3},
};

// The entry payment is held here and payments in cloudformation, so singular and plural pull
// towards different categories.
constexpr VocabularyEntry kBazelCorpus[] = {
    {"000s", 1.29}, {"analyzed", 1.58}, {"bazel", 2.04}, {"configured", 1.06}, {"critical", 1.5},
    {"loaded", 0.91}, {"payment", 1.64}, {"sandbox", 1}, {"services", 1.71}, {"targets", 1.61},
};

// The words task and compile are shared. Gradle leads ansible on task, with 9 + 2.89 = 11.89 to 8,
// and trails xcode on compile, 9 to 10.
constexpr VocabularyEntry kGradleSeed[] = {
    {"task", 9}, {"compile", 9}, {"kotlin", 8}, {"javac", 7}, {"tasks", 6}, {"successful", 5},
    {"actionable", 4}, {"executed", 4}, {"manifest", 3}, {"app", 4}, {"resources", 3},
};

// The tool's own name is only in this list, so gradle gains just log 3.23, about 1.17. Joined task
// names such as compiledebugkotlin match whole; the same task for another build variant needs its
// own entry.
constexpr VocabularyEntry kGradleCorpus[] = {
    {"1m", 1.16}, {"acme", 1.16}, {"actionable", 1.9}, {"android", 2.2},
    {"androidmanifest", 1.29}, {"androidx", 1}, {"apk", 1.58}, {"assembledebug", 1.29},
    {"checkoutcalculatortest", 1}, {"compiledebugjavawithjavac", 1.58},
    {"compiledebugkotlin", 1.79}, {"compilejava", 1}, {"connecteddebugandroidtest", 1},
    {"daemon", 0.9}, {"date", 1.86}, {"deprecation", 1.16}, {"download", 1.5}, {"executed", 1.77},
    {"execution", 1.05}, {"failing", 1.4}, {"feature", 1.36}, {"gradle", 2.23}, {"gradlew", 1.5},
    {"jenkins", 1}, {"jetbrains", 1.16}, {"kotlin", 1.16}, {"kt", 1.16},
    {"loginviewmodeltest", 1}, {"mergedebugassets", 1}, {"mergedebugresources", 1},
    {"mobile", 1.5}, {"packagedebug", 1.4}, {"prebuild", 1.66}, {"predebugbuild", 1},
    {"processdebugmanifest", 1}, {"processresources", 1}, {"removing", 1.5}, {"scan", 1.16},
    {"see", 1.15}, {"stacktrace", 0.9}, {"successful", 1.49}, {"support", 1.16}, {"task", 2.89},
    {"tasks", 1.55}, {"testdebugunittest", 1.29}, {"testreleaseunittest", 1.16},
};

// The entry derived, at 7, is not reached by the single token deriveddata, which has its own line
// in the corpus list at 1.73.
constexpr VocabularyEntry kXcodeSeed[] = {
    {"compile", 10}, {"derived", 7}, {"object", 3}, {"normal", 6}, {"arm64", 5}, {"x86", 4},
    {"swift", 5}, {"clang", 4}, {"project", 6}, {"succeeded", 4}, {"app", 4},
};

// The entry xcode appears here alone, at 1, so the tool's name adds only log 2, about 0.69;
// normal, at 6 + 1.58 = 7.58, tells far more.
constexpr VocabularyEntry kXcodeCorpus[] = {
    {"abc123", 1.15}, {"appdelegate", 1.16}, {"arm64", 1.36}, {"clang", 0.9}, {"compilec", 1.5},
    {"deriveddata", 1.73}, {"normal", 1.58}, {"objects", 1.06}, {"viewcontroller", 1.4},
    {"xcode", 1},
};

// The counters ok, changed and unreachable together gain log 7 + log 10.47 + log 10.23, about
// 6.62. Terraform shares only changed, at 4, and gets log 5, about 1.61.
constexpr VocabularyEntry kAnsibleSeed[] = {
    {"ansible", 11}, {"play", 9}, {"task", 8}, {"recap", 8}, {"unreachable", 7}, {"ok", 6},
    {"changed", 7}, {"gathering", 6}, {"facts", 6}, {"playbook", 5}, {"hosts", 4},
    {"ignoring", 3},
};

// Host names match one by one: web1, web2 and web3 are known, and web4 would score as unseen.
constexpr VocabularyEntry kAnsibleCorpus[] = {
    {"ansible", 2.35}, {"api1", 1.4}, {"api2", 1.4}, {"app1", 1}, {"app2", 1}, {"changed", 2.47},
    {"db1", 1}, {"db2", 1}, {"facts", 1.29}, {"host1", 1}, {"host2", 1}, {"item", 0.9},
    {"play", 2.16}, {"playbook", 1.79}, {"recap", 1.66}, {"restart", 0.9}, {"skipping", 1},
    {"unreachable", 2.23}, {"vault", 1}, {"web1", 1.85}, {"web2", 1.85}, {"web3", 1.16},
    {"yml", 1.65},
};

// The entries pulumi and pulumi: are different keys, as the colon is part of the second, and the
// same holds for the space and bracket in the updating phrase. An edit to such punctuation breaks
// the match with what the tokenizer cuts.
constexpr VocabularyEntry kPulumiSeed[] = {
    {"pulumi", 12}, {"previewing", 8}, {"preview", 7}, {"updating (", 8},
    {"previewing update", 6}, {"pulumi:", 6}, {"stack", 5}, {"update", 5}, {"resources", 5},
    {"unchanged", 4}, {"created", 3}, {"plan", 3},
};

// The bare word updating gains log 2, about 0.69, while the seed's phrase with the bracket gains
// log 9, about 2.20.
constexpr VocabularyEntry kPulumiCorpus[] = {
    {"diagnostics", 1}, {"previewing", 1.4}, {"previewing update", 1.29}, {"pulumi", 2.12},
    {"pulumi:", 1}, {"refresh", 0.9}, {"sns", 1}, {"topic", 1.29}, {"updating", 1},
};

// The word stack totals 9 + 1.65 = 10.65 against pulumi's 5, a lead of log(11.65 / 6), about 0.66.
constexpr VocabularyEntry kCloudformationSeed[] = {
    {"cloudformation", 13}, {"stack", 9}, {"rollback", 8}, {"progress", 8}, {"complete", 7},
    {"initiated", 6}, {"deploy", 4}, {"aws", 5}, {"resource", 3}, {"resources", 3}, {"create", 3},
};

// The learnt 1.13 for create lifts it from 3 to 4.13, just past the 4 it has in docker_k8s;
// without it, the order would be reversed.
constexpr VocabularyEntry kCloudformationCorpus[] = {
    {"action", 0.9}, {"autoscalinggroup", 1.16}, {"cloudformation", 2.48}, {"complete", 1.27},
    {"create", 1.13}, {"creation", 1.16}, {"describe", 1.41}, {"ec2", 1.52}, {"events", 1.2},
    {"initiated", 1.79}, {"launchtemplate", 1.29}, {"logicalresourceid", 1.16}, {"payments", 1.5},
    {"progress", 1.87}, {"replacement", 1}, {"resourcechange", 1}, {"rollback", 0.9},
    {"stack", 1.65}, {"template", 0.9},
};

// Many of these are everyday words, so the category relies on several occurring together. The word
// update has 11 here and 5 in pulumi, a lead of log 2, about 0.69.
constexpr VocabularyEntry kSqlSeed[] = {
    {"select", 12}, {"insert", 11}, {"update", 11}, {"delete", 8}, {"truncate", 8}, {"alter", 8},
    {"join", 9}, {"group", 7}, {"order", 7}, {"inner", 5}, {"left", 5}, {"having", 5},
    {"table", 5}, {"database", 5}, {"query", 5}, {"syntax", 6}, {"row", 4}, {"rows", 4},
    {"executed", 4}, {"statement", 3},
};

constexpr VocabularyEntry kSqlCorpus[] = {
    {"balance", 1.16}, {"category", 1.16}, {"join", 1.29}, {"left", 0.9}, {"pt", 1}, {"stock", 1},
};

// Several database servers share this category. The word redis is also in the docker corpus at
// 1.2, but the 10 here gains about 2.40 against about 0.79.
constexpr VocabularyEntry kDbLogSeed[] = {
    {"mysqld", 13}, {"innodb", 12}, {"mongodb", 11}, {"mongod", 10}, {"redis", 10},
    {"postgres", 11}, {"checkpoint", 8}, {"autovacuum", 9}, {"deadlock", 9}, {"replication", 8},
    {"connection", 7}, {"connections", 6}, {"shutdown", 5}, {"started", 5}, {"ready", 4},
    {"buffer", 6}, {"tablespace", 5}, {"cluster", 4}, {"oom", 8}, {"maxmemory", 9},
    {"backlog", 6}, {"statement", 5}, {"query", 4}, {"slow", 4}, {"access", 4}, {"denied", 4},
    {"aborted", 3},
};

// The entry utc is in no other list, so a text that repeats it in its time stamps gains log 3.32,
// about 1.20, towards db_log each time.
constexpr VocabularyEntry kDbLogCorpus[] = {
    {"07t10", 1.73}, {"123456z", 1.16}, {"12t10", 1}, {"13t09", 1.5}, {"456789z", 1.16},
    {"aborted", 1}, {"accept", 0.93}, {"attr", 1.4}, {"checkpoint", 1.16}, {"connections", 1.29},
    {"ctx", 1.4}, {"deadlock", 1}, {"detail", 1}, {"duration", 0.9}, {"durationmillis", 1.16},
    {"innodb", 1.4}, {"master", 1.29}, {"msg", 0.9}, {"mysqld", 1}, {"ns", 1}, {"pending", 0.92},
    {"statement", 1.4}, {"utc", 2.32},
};

// The words asset and shader are shared: asset has 6 here and 8 in web, shader 7 here and 0.9 in
// gcc. The log names, such as loginit, are whole keys and get nothing from a separate log or init.
constexpr VocabularyEntry kUnityUnrealSeed[] = {
    {"logtemp", 13}, {"loggame", 12}, {"loginit", 10}, {"loguobject", 10}, {"loghal", 9},
    {"loglinker", 9}, {"umap", 8}, {"blueprint", 7}, {"asset", 6}, {"material", 5}, {"unreal", 7},
    {"unity", 8}, {"assetbundle", 8}, {"shader", 7}, {"missingreference", 7}, {"gameobject", 6},
    {"missingreferenceexception", 9}, {"unityengine", 9}, {"playerinput", 7}, {"display", 5},
    {"assets", 5}, {"compilation", 4},
};

constexpr VocabularyEntry kUnityUnrealCorpus[] = {
    {"game", 1.58}, {"gameserver", 1.16}, {"initializing", 0.9}, {"logtemp", 1}, {"player", 1.58},
    {"scripts", 1.16}, {"serialized", 1.16}, {"unity", 1.16}, {"unloading", 1},
};

// The word started is weak evidence for syslog, at 4 against 7 in spring_boot and 5 in db_log, and
// port ties with spring_boot at 4. Daemon names such as sshd, at 12 + 1.31 = 13.31, have to
// decide.
constexpr VocabularyEntry kSyslogSeed[] = {
    {"sshd", 12}, {"kernel", 11}, {"cron", 11}, {"systemd", 10}, {"journald", 10},
    {"rsyslogd", 9}, {"pam", 8}, {"cups", 9}, {"dhcpd", 9}, {"ntpd", 8}, {"chronyd", 8},
    {"agetty", 7}, {"authenticated", 5}, {"publickey", 5}, {"password", 4}, {"accept", 4},
    {"link", 5}, {"eth0", 6}, {"interface", 4}, {"port", 4}, {"started", 4}, {"stopping", 4},
};

constexpr VocabularyEntry kSyslogCorpus[] = {
    {"accepted", 0.9}, {"cron", 1.08}, {"publickey", 1}, {"server1", 2.2}, {"sshd", 1.31},
};

// The word group has 5 here and 7 in sql, but endgroup is held here alone. Together they give log
// 6 + log 11, about 4.19, against sql's log 8, about 2.08.
constexpr VocabularyEntry kCiLogSeed[] = {
    {"jenkins", 12}, {"gitlab", 12}, {"buildkite", 12}, {"teamcity", 12}, {"travis", 11},
    {"circleci", 11}, {"github", 9}, {"actions", 6}, {"glab", 8}, {"azure", 6}, {"gh", 8},
    {"pipelines", 8}, {"act", 6}, {"view", 4}, {"group", 5}, {"endgroup", 10}, {"section", 5},
    {"checkout", 5}, {"cache", 4}, {"runner", 8}, {"pipeline", 8}, {"worker", 6}, {"executor", 6},
    {"artifact", 6}, {"artifacts", 6}, {"matrix", 6}, {"workflow", 6}, {"stage", 5},
    {"completed", 4}, {"upload", 4}, {"notice", 5}, {"job", 4}, {"succeeded", 4}, {"finished", 4},
    {"exit", 4},
};

// Several cloud providers share one category. The word azure is close, 7 here to 6 in ci_log, a
// lead of only log(8 / 7), about 0.13, so field names such as requestid at 12 matter more.
constexpr VocabularyEntry kCloudLogSeed[] = {
    {"aws", 8}, {"cloudwatch", 10}, {"cloudtrail", 10}, {"flowlogs", 9}, {"lambda", 7},
    {"gcloud", 10}, {"gcp", 8}, {"azure", 7}, {"az", 5}, {"aliyun", 10}, {"sls", 7}, {"oci", 9},
    {"ocid", 8}, {"tencent", 9}, {"huawei", 8}, {"hcloud", 9}, {"cloudflare", 10},
    {"wrangler", 9}, {"logpush", 7}, {"loggroup", 8}, {"logstream", 8}, {"logname", 7},
    {"requestid", 12}, {"insertid", 6}, {"jsonpayload", 7}, {"severity", 5}, {"timegenerated", 7},
    {"resourceid", 6}, {"subscriptions", 6}, {"workspace", 5}, {"logsetname", 8}, {"rayid", 7},
    {"scriptname", 5}, {"cloud", 4}, {"stream", 3},
};

// Rows are found by position, so their order must be that of Category's indexes. The trailing
// names are only labels: two swapped rows still compile and give each category the other's words.
// A missing row would leave empty lists at the end, as the array's size is fixed. The empty
// generic_text row makes each token score as unseen there, so any listed word lifts another
// category above it.
constexpr std::array<CategoryVocabulary, kCategoryCount> kVocabulary = {{
    {kCargoSeed, {}},  // cargo
    {kGccSeed, kGccCorpus},  // gcc
    {kTestSeed, kTestCorpus},  // test
    {kGitDiffSeed, kGitDiffCorpus},  // git_diff
    {kDockerK8sSeed, kDockerK8sCorpus},  // docker_k8s
    {kNodeSeed, kNodeCorpus},  // node
    {kWebSeed, kWebCorpus},  // web
    {kJavaSeed, kJavaCorpus},  // java
    {kSpringBootSeed, kSpringBootCorpus},  // spring_boot
    {kMavenSeed, kMavenCorpus},  // maven
    {kPhpRubySeed, kPhpRubyCorpus},  // php_ruby
    {kDotnetSeed, kDotnetCorpus},  // dotnet
    {kHelmSeed, kHelmCorpus},  // helm
    {kTerraformSeed, kTerraformCorpus},  // terraform
    {kGolangSeed, {}},  // golang
    {kWebLogSeed, kWebLogCorpus},  // web_log
    {kPythonTracebackSeed, kPythonTracebackCorpus},  // python_traceback
    {kBazelSeed, kBazelCorpus},  // bazel
    {kGradleSeed, kGradleCorpus},  // gradle
    {kXcodeSeed, kXcodeCorpus},  // xcode
    {kAnsibleSeed, kAnsibleCorpus},  // ansible
    {kPulumiSeed, kPulumiCorpus},  // pulumi
    {kCloudformationSeed, kCloudformationCorpus},  // cloudformation
    {kSqlSeed, kSqlCorpus},  // sql
    {kDbLogSeed, kDbLogCorpus},  // db_log
    {kUnityUnrealSeed, kUnityUnrealCorpus},  // unity_unreal
    {kSyslogSeed, kSyslogCorpus},  // syslog
    {kCiLogSeed, {}},  // ci_log
    {kCloudLogSeed, {}},  // cloud_log
    {{}, {}},  // generic_text
}};

}  // namespace

const CategoryVocabulary& builtin_vocabulary(Category category) noexcept {
  // The subscript does no range check, so the index must be below kCategoryCount, as it is for the
  // categories seed_features loops over.
  return kVocabulary[category.index()];
}

}  // namespace quellarix::core::content_classifier::features
