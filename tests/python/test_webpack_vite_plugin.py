"""webpack and Vite output end to end, on builds and a dev-server session
of webpack 4 and Vite 8 on this machine: banners go, HMR updates, module
lists and asset tables fold into notes, repeated hashes become dictionary
references, and the error and warning count closes the text."""
from pathlib import Path

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def fixture(name):
    return (FIXTURES / name).read_text(encoding="utf-8")


def test_webpack_production_build(roundtrip):
    doc, back = roundtrip(fixture("webpack/webpack4_production_asset_table.txt"))
    text = compressed_text(doc)
    assert text.startswith("[FRONTEND_ASSETS: 4 items, 3.8 KiB total]\nEntrypoint main = main.$M")
    # The content hashes come back from the dictionary.
    assert back == (
        "[FRONTEND_ASSETS: 4 items, 3.8 KiB total]\n"
        "Entrypoint main = main.6f21c1cdf07255d332be.js\n"
        "Entrypoint admin = admin.58063b1172036c2efb15.js\n"
        "[0] ./src/util/format.js 51 bytes {0} {1} [built]\n"
        "[2] ./src/admin.js 129 bytes {0} [built]\n"
        "[3] ./src/index.js + 12 modules 1.38 KiB {1} [built]\n"
        "    | ./src/index.js 423 bytes [built]\n"
        "    | ./src/widgets.js 453 bytes [built]\n"
        "    | ./src/util/math.js 72 bytes [built]\n"
        "    | ./src/util/clamp.js 31 bytes [built]\n"
        "    | ./src/util/round.js 31 bytes [built]\n"
        "    | ./src/util/pad.js 29 bytes [built]\n"
        "    |     + 7 hidden modules\n"
        "[4] ./src/lazy.js 54 bytes {2} [built]\n"
        "    + 1 hidden module\n"
    )


def test_dev_server_counts_update_lines(roundtrip):
    doc, back = roundtrip(fixture("vite/dev_server_hmr_updates.txt"))
    lines = back.splitlines()
    assert lines.count("[HMR] 8 modules updated") == 1
    assert lines[-1] == "[HMR] 2 modules updated"
    assert "hmr update" not in back
    assert any(line.startswith("7:04:17 PM [vite] Internal server error: Failed to parse source") for line in lines)


def test_vite_build_assets_fold(roundtrip):
    doc, back = roundtrip(fixture("vite/build_chunk_size_warning.txt"))
    assert back == (
        "vite v8.4.2 building client environment for production...\n"
        "transforming...\n"
        "\u2713 24 modules transformed.\n"
        "rendering chunks...\n"
        "computing gzip size...\n"
        "[FRONTEND_ASSETS: 7 items, 668.1 KiB total]\n"
        "\n"
        "[plugin builtin:vite-reporter] \n"
        "(!) Some chunks are larger than 500 kB after minification. Consider:\n"
        "- Using dynamic import() to code-split the application\n"
        "- Use build.rolldownOptions.output.codeSplitting to improve chunking: "
        "https://rolldown.rs/reference/OutputOptions.codeSplitting\n"
        "- Adjust chunk size limit for this warning via build.chunkSizeWarningLimit.\n"
        "\u2713 built in 212ms\n"
    )


def test_build_summary_counts_errors_and_warnings(roundtrip):
    run = (
        "Hash: 50ff5d6b461bbec4b4cc\n"
        "Version: webpack 4.47.0\n"
        "Time: 304ms\n"
        "Built at: 12/14/2026 7:00:26 PM\n"
        "ERROR in ./src/admin.js\n"
        "Module not found: Error: Can't resolve './components/chart.js' in '/app/src'\n"
        "ERROR in ./src/index.js\n"
        "src/index.js: warning: unused import 'fmt'\n"
        "src/util.js: warning: unused import 'pad'\n"
        "src/lazy.js: warning: unreachable code\n"
    )
    doc, back = roundtrip(run)
    assert back == (
        "ERROR in ./src/admin.js\n"
        "Module not found: Error: Can't resolve './components/chart.js' in '/app/src'\n"
        "ERROR in ./src/index.js\n"
        "src/index.js: warning: unused import 'fmt'\n"
        "src/util.js: warning: unused import 'pad'\n"
        "src/lazy.js: warning: unreachable code\n"
        "[BUILD_SUMMARY] 2 errors, 3 warnings\n"
    )


def test_real_runs_shrink_and_keep_error_lines(roundtrip):
    for name in ["webpack/webpack4_module_not_found_and_warning.txt",
                 "webpack/webpack4_development_built_modules.txt",
                 "vite/build_two_entries.txt",
                 "vite/dev_server_hmr_updates.txt"]:
        text = fixture(name)
        doc, back = roundtrip(text)
        assert doc["metadata"]["compressed_size"] < len(text.encode()), name
        for line in text.splitlines():
            if "ERROR" in line or "error" in line:
                assert line.strip() in back, (name, line)
