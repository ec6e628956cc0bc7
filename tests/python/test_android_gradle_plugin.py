"""Gradle and Android builds end to end: a log of task lines becomes a digest
of its outcomes that keeps the failed task and the lines that say what went
wrong, and a long run of Android resource-removal warnings of one package
becomes one note."""
import json

import quellarix


def compact(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def test_task_digest_keeps_the_failure(roundtrip):
    log = (
        "Starting a Gradle Daemon (subsequent builds will be faster)\n"
        "> Task :app:preBuild UP-TO-DATE\n"
        "> Task :app:compileJava NO-SOURCE\n"
        "> Task :app:processResources\n"
        "> Task :app:compileKotlin FAILED\n"
        "> Task :app:mergeAssets UP-TO-DATE\n"
        "e: file:///w/app/src/Main.kt:3:5 Unresolved reference: total\n"
        "\n"
        "FAILURE: Build failed with an exception.\n"
        "\n"
        "* What went wrong:\n"
        "Execution failed for task ':app:compileKotlin'.\n"
        "> Compilation error. See log for more details\n"
        "\n"
        "BUILD FAILED in 2s\n"
        "5 actionable tasks: 2 executed, 3 up-to-date\n")
    doc, back = roundtrip(log)
    assert compact(doc) == (
        "Starting a Gradle Daemon (subsequent builds will be faster)\n"
        "[GRADLE] tasks=5 executed=2 up_to_date=3 no_source=1 failed=1\n"
        "> Task :app:compileKotlin FAILED\n"
        "e: file:///w/app/src/Main.kt:3:5 Unresolved reference: total\n"
        "FAILURE: Build failed with an exception.\n"
        "* What went wrong:\n"
        "Execution failed for task ':app:compileKotlin'.\n"
        "> Compilation error. See log for more details\n"
        "BUILD FAILED in 2s\n"
        "5 actionable tasks: 2 executed, 3 up-to-date\n")
    assert back == compact(doc)


def test_six_resource_warnings_become_one_note():
    log = "> Task :app:processDebugResources\n" + "".join(
        f"warn: removing resource com.example.shop:string/{name} without default value.\n"
        for name in ["title", "body", "cta", "hint", "label", "footer"])
    assert compact(json.loads(quellarix.compress(log))) == (
        "> Task :app:processDebugResources\n"
        "[RES_WARN_AGG: warn removing resource without default value; com.example.shop: "
        "[title, ..., footer] (total 6)]\n")
