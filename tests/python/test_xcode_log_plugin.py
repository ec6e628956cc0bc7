"""xcodebuild logs end to end: build-step, tool, cd and response-file lines
become "$XC|" rows whose paths and arguments go through the dictionary and
come back as lines; runs of compiler probes stay a count; diagnostics pass
as they are."""
import json
from pathlib import Path

import quellarix
from document_size import reader_bytes

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def document(text):
    return json.dumps({
        "tokens": [{"Text": text}],
        "dictionary": {"paths": {}, "packages": {}, "macros": {}, "files": {},
                       "directories": {}, "flags": {}, "custom": {}, "aliases": {}},
        "metadata": {"original_size": 0, "compressed_size": 0, "original_tokens": 0,
                     "compressed_tokens": 0, "token_savings": 0, "compression_ratio": 1.0,
                     "token_ratio": 1.0, "slice_count": 1, "processing_time_ms": 0,
                     "order_info": None, "base_timestamp": None, "source_encoding": None},
    })


def test_rows_restore_to_their_lines_and_probes_stay_a_count():
    rows = ("$XC|CD|4|/Users/me/App\n"
            "$XC|C|CompileC|/Build/a.o|/Users/me/App/a.m|(in target 'App' from project 'App')\n"
            "$XC|B|4|/Applications/Xcode.app/Contents/Developer/usr/bin/clang|-c a.m -o a.o\r\n"
            "$XC|PROBE|x3\n"
            "a plain line\n")
    assert quellarix.decompress(document(rows)) == (
        "    cd /Users/me/App\n"
        "CompileC /Build/a.o /Users/me/App/a.m (in target 'App' from project 'App')\n"
        "    /Applications/Xcode.app/Contents/Developer/usr/bin/clang -c a.m -o a.o\r\n"
        "$XC|PROBE|x3\n"
        "a plain line\n")


def test_build_steps_become_rows_and_come_back(roundtrip):
    text = ("Touch /Users/me/Library/Developer/Xcode/DerivedData/App-abc/Build/Products/App.app "
            "(in target 'App' from project 'App')\n"
            "    cd /Users/me/Projects/App\n"
            "    /usr/bin/touch -c /Users/me/Library/Developer/Xcode/DerivedData/App-abc/Build/"
            "Products/App.app\n"
            "\n"
            "ExecuteExternalTool /Applications/Xcode.app/clang -v -E -dM -x c -c /dev/null\n"
            "ExecuteExternalTool /Applications/Xcode.app/clang -v -E -dM -x objective-c -c /dev/null\n"
            "ExecuteExternalTool /Applications/Xcode.app/libtool -V -o /dev/null\n")
    doc, back = roundtrip(text)
    compact = compressed_text(doc)
    assert compact.startswith("$XC|C|Touch|")
    assert "$XC|PROBE|x3" in compact
    assert back == text.split("ExecuteExternalTool")[0] + "$XC|PROBE|x3\n"


def test_real_logs_shrink_and_keep_their_diagnostics(roundtrip):
    for name in ["xcodebuild/build_failed_compile_and_link_errors.txt",
                 "xcodebuild/build_succeeded_objc_app.txt"]:
        text = (FIXTURES / name).read_text(encoding="utf-8")
        doc, back = roundtrip(text)
        assert reader_bytes(doc) * 3 < len(text) * 2, name
        for line in text.splitlines():
            if "error" in line or "warning:" in line or "BUILD" in line:
                assert line in back, (name, line)
