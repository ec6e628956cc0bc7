"""Unity and Unreal engine logs end to end: long runs of asset loads fold
into one count line, GUIDs and paths become dictionary references that
restoring expands, every other line stays."""

from pathlib import Path

import pytest

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def fixture(name):
    return (REAL / name).read_bytes().decode("utf-8")


def test_six_object_loads_fold_into_one_line(roundtrip):
    doc, back = roundtrip("LogUObject: Loading Object\n" * 6)
    assert compressed_text(doc) == "[ENGINE_ASSETS: 6 objects loaded]\n"
    assert back == "[ENGINE_ASSETS: 6 objects loaded]\n"


def test_five_object_loads_stay(roundtrip):
    text = "LogUObject: Loading Object /Game/Env/SM_Rock.SM_Rock\n" * 5
    _, back = roundtrip(text)
    assert back == text


def test_a_repeated_guid_is_one_reference_and_restores(roundtrip):
    text = ("LogHAL: crash 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0D\n"
            "LogHAL: again 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0D\n")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "LogHAL: crash $M1\nLogHAL: again $M1\n"
    assert doc["dictionary"]["macros"] == {"$M1": "6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0D"}
    assert back == text


def test_the_game_log_folds_its_asset_run_and_keeps_the_rest(roundtrip):
    text = fixture("unreal/game_log_startup_asset_loading.txt")
    doc, back = roundtrip(text)
    assert "\n[ENGINE_ASSETS: 10 objects loaded]\n" in compressed_text(doc)
    kept = [line for line in text.splitlines() if "Loading Object" not in line]
    restored = back.splitlines()
    assert [line for line in restored if not line.startswith("[ENGINE_ASSETS:")] == kept


def error_lines(text):
    return [line for line in text.splitlines()
            if any(word in line for word in ("Error", "error", "Failed", "Exception", "FAILED", "Fatal"))]


@pytest.mark.parametrize("name, shrinks", [
    ("unity/editor_log_batchmode_android_build.txt", True),
    ("unity/player_log_null_reference_in_update.txt", True),
    ("unreal/game_log_startup_asset_loading.txt", True),
    ("unreal/editor_log_access_violation_callstack.txt", True),
    ("unreal/uat_cook_blueprint_error.txt", True),
])
def test_real_logs_shrink_and_keep_every_error_line(roundtrip, name, shrinks):
    text = fixture(name)
    doc, back = roundtrip(text)
    assert doc["metadata"]["compressed_size"] < len(text) if shrinks else doc["metadata"]["compressed_size"] == len(text)
    for line in error_lines(text):
        assert line.strip() in back, line
