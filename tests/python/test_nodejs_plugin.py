"""Node.js tool output end to end: npm, pnpm and yarn installs fold into a
counted line and their closing line, tsc and ESLint reports keep every
diagnostic that names a location, webpack statistics become the module count
and the first assets, and Jest and Vitest runs keep the runner's totals and
every failure, on the tools' documented shapes and on output made on this
machine."""
import json
from pathlib import Path

import pytest

import quellarix

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def fixture(name):
    return (FIXTURES / name).read_text(encoding="utf-8")


def compress(text):
    return compressed_text(json.loads(quellarix.compress(text)))


SUMMARIES = [
    pytest.param(
        "npm WARN deprecated request@2.88.2: request has been deprecated\n"
        "npm WARN deprecated har-validator@5.1.5: this library is no longer supported\n"
        "npm WARN deprecated uuid@3.4.0: please upgrade to version 7 or higher\n"
        "added 120 packages, and audited 121 packages in 3s\n"
        "14 packages are looking for funding\n"
        "  run `npm fund` for details\n"
        "found 0 vulnerabilities\n",
        "[NPM] 3 deprecation warnings suppressed\nadded 120 packages in 3s\nfound 0 vulnerabilities\n",
        id="npm"),
    pytest.param(
        "WARN deprecated request-promise\nWARN deprecated har-validator\nPackages: +57\n"
        "Progress: resolved 57, reused 57, downloaded 0, added 57, done\nDone in 1.2s\n",
        "[PNPM] install deprecated=2 Packages: +57\n"
        "Progress: resolved 57, reused 57, downloaded 0, added 57, done\nDone in 1.2s\n",
        id="pnpm"),
    pytest.param(
        "yarn install\n[1/4] Resolving packages...\n[2/4] Fetching packages...\nwarning left-pad: deprecated\n"
        "[3/4] Linking dependencies...\n[4/4] Building fresh packages...\nsuccess Saved lockfile.\nDone in 5.23s.\n",
        "[YARN] install warnings=1 steps=4\nDone in 5.23s.\n",
        id="yarn"),
    pytest.param(
        "asset main.js 1.2 KiB [emitted] (name: main)\n"
        "asset vendors.js 512 KiB [emitted] (name: vendors)\n"
        "asset runtime.js 3 KiB [emitted]\n"
        "42 modules\n"
        "  ./src/index.js 1 KiB [built]\n"
        "webpack 5.88.0 compiled successfully in 1234 ms\n",
        "[WEBPACK] Built 42 modules in 1.234s (details suppressed)\n"
        "[WEBPACK] Main assets: main.js (1.2), vendors.js (512)\n",
        id="webpack"),
    # The runner's own lines that report failures stay: Jest's suite count,
    # Vitest's failed file and file count.
    pytest.param(
        "PASS src/a.test.js\nFAIL src/b.test.js\n  \u25cf sum \u203a adds\n    expect(received).toBe(expected)\n\n"
        "Test Suites: 1 failed, 1 passed, 2 total\nTests:       1 failed, 3 passed, 4 total\n"
        "Snapshots:   0 total\nTime:        1.5 s\nRan all test suites.\n",
        "[JEST] Tests: 3 passed, 1 failed, 0 skipped (4 total, 1.5)\n"
        "[JEST] Failed suites: src/b.test.js (see details below)\n"
        "  \u25cf sum \u203a adds\n    expect(received).toBe(expected)\n\n"
        "Test Suites: 1 failed, 1 passed, 2 total\n",
        id="jest"),
    pytest.param(
        " \u2713 src/a.test.js (3 tests) 2ms\n \u2717 src/b.test.js (2 tests | 1 failed) 5ms\n"
        " \u2193 src/c.test.js (1 test | 1 skipped)\n FAIL  src/b.test.js > sum > adds\n"
        "AssertionError: expected 3 to be 4\n\n Test Files  1 failed | 1 passed | 1 skipped (3)\n"
        "      Tests  1 failed | 4 passed | 1 skipped (6)\n   Duration  1.20s\n",
        "[VITEST] Tests: 4 passed, 1 failed, 1 skipped (6 total, 1.20s)\n"
        "[VITEST] Failed: src/b.test.js (see details below)\n"
        " \u2717 src/b.test.js (2 tests | 1 failed) 5ms\n"
        " FAIL  src/b.test.js > sum > adds\nAssertionError: expected 3 to be 4\n\n"
        " Test Files  1 failed | 1 passed | 1 skipped (3)\n",
        id="vitest"),
    pytest.param(
        "src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n\n"
        "1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n\n"
        "src/a.ts:2:7 - error TS2322: Type 'string' is not assignable to type 'number'.\n\n"
        "2 const count: number = \"three\";\n        ~~~~~\n\n\n"
        "Found 2 errors in the same file, starting at: src/a.ts:1\n",
        "[TSC] 2 errors, 0 warnings\n"
        "src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n"
        "src/a.ts:2:7 - error TS2322: Type 'string' is not assignable to type 'number'.\n"
        "Found 2 errors in the same file, starting at: src/a.ts:1\n",
        id="tsc"),
]


@pytest.mark.parametrize("text, expected", SUMMARIES)
def test_tool_blocks_become_their_summaries(text, expected):
    out = quellarix.compress(text)
    assert compressed_text(json.loads(out)) == expected
    # The summaries are final: restoration gives them back as they are.
    assert quellarix.decompress(out) == expected


@pytest.mark.parametrize("text", [
    pytest.param("npm WARN deprecated a@1: old and unmaintained\nnpm WARN deprecated b@1: old\n"
                 "npm WARN deprecated c@1: old\nadded 3 packages in 1s\nStep 4/7 : RUN npm ci\n",
                 id="docker_step"),
    pytest.param("npm WARN deprecated a@1: old and unmaintained\nnpm WARN deprecated b@1: old\n"
                 "npm WARN deprecated c@1: old\nadded 3 packages in 1s\n$ DOCKER BUILD -t web .\n",
                 id="docker_build"),
])
def test_container_transcripts_are_left_alone(text):
    assert "[NPM]" not in compress(text)


def test_npm_install_made_here():
    assert compress(fixture("npm/install_four_deprecated_express.txt")) == (
        "[NPM] 4 deprecation warnings suppressed\nadded 75 packages in 3s\n")


def test_pnpm_install_whose_scoped_names_look_like_paths():
    # "@old/alpha" reads as a path; pnpm's progress lines say whose output it is.
    assert compress(fixture("pnpm/add_deprecated_packages.txt")).startswith(
        "[PNPM] install deprecated=4 Packages: +75\n"
        "Progress: resolved 75, reused 4, downloaded 71, added 75, done\n")


def test_eslint_report_keeps_every_error_location(roundtrip):
    doc, back = roundtrip(fixture("eslint/flat_config_eleven_errors.txt"))
    assert back.startswith(
        "\n[ESLINT] 16 problems (11 errors, 5 warnings)\n"
        "[ESLINT] Top errors: no-unused-vars (3), prefer-const (3)\n"
        "(first 11 errors shown, 4 suppressed)\n"
        "/tmp/nodefx/proj/lint/app.js\n")
    errors = [line for line in fixture("eslint/flat_config_eleven_errors.txt").splitlines() if "  error  " in line]
    assert len(errors) == 11
    assert all(line in back.splitlines() for line in errors)
    assert "  5:5   warning  Unexpected console statement" not in back
    assert len(compressed_text(doc)) < len(fixture("eslint/flat_config_eleven_errors.txt"))


def test_jest_run_with_two_failures(roundtrip):
    raw = fixture("jest/two_failures_one_skipped.txt")
    doc, back = roundtrip(raw)
    assert back.startswith("[JEST] Tests: 4 passed, 2 failed, 1 skipped (7 total, 1.831)\n"
                           "[JEST] Failed suites: jt/mul.test.js (see details below)\n"
                           "  \u25cf mul \u203a multiplies 2 * 3\n")
    for kept in ("  \u25cf mul \u203a multiplies by zero", "      at Object.toBe (mul.test.js:3:54)",
                 "      at Object.toEqual (mul.test.js:4:56)", "Test Suites: 1 failed, 2 passed, 3 total"):
        assert kept in back.splitlines()
    assert "PASS jt/sum.test.js" not in back
    assert len(compressed_text(doc)) < len(raw)


@pytest.mark.parametrize("name, duration", [
    ("vitest/v4_two_failures_one_skipped.txt", "456ms"),
    ("vitest/v1_two_failures_one_skipped.txt", "845ms"),
])
def test_vitest_run_with_two_failures(roundtrip, name, duration):
    raw = fixture(name)
    doc, back = roundtrip(raw)
    assert (f"[VITEST] Tests: 3 passed, 2 failed, 1 skipped (7 total, {duration})\n"
            "[VITEST] Failed: src/sub.test.js (see details below)\n") in back
    for kept in (" FAIL  src/sub.test.js > sub > subtracts", " FAIL  src/sub.test.js > sub > to zero",
                 " \u276f src/sub.test.js:4:47", " \u276f src/sub.test.js:5:45",
                 " Test Files  1 failed | 1 passed | 1 skipped (3)"):
        assert kept in back.splitlines()
    assert " \u2713 src/add.test.js" not in back
    assert len(compressed_text(doc)) < len(raw)


def test_plain_tsc_output_stays_whole():
    raw = fixture("tsc/noemit_eight_errors_plain.txt")
    assert compress(raw) == raw


def test_webpack_build_made_here():
    assert compress(fixture("webpack/production_split_chunks.txt")) == (
        "[WEBPACK] Main assets: app.js (2.51), 480.js (149)\n")
