"""pytest runs end to end: a verbose run and a collection error shrink to the
header, the collected line, one counter line and the failure lines; the
error lines the summary does not hold stay in their place."""
from pathlib import Path

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"
FIXTURES = REAL / "pytest"
HEADER = "============================= test session starts =============================="


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def test_verbose_run(roundtrip):
    doc, back = roundtrip((FIXTURES / "verbose.txt").read_text())
    expected = (
        HEADER + "\n"
        "collected 6 items\n"
        "PYTEST: passed=3 failed=1 skipped=1 errors=0 xfail=1 xpass=0\n"
        "FAILED tests/test_calc.py::test_add_wrong\n"
        # Error lines the summary does not hold come back in their place: the
        # section header and the closing line with the run's time. The
        # expected failure is no error line: "failure" is a word of the
        # test's name there, and the xfail counter counts it.
        "=================================== FAILURES ===================================\n"
        "> assert add(2, 2) == 5\n"
        "E assert 4 == 5\n"
        "E + where 4 = add(2, 2)\n"
        "tests/test_calc.py:13: AssertionError\n"
        "============== 1 failed, 3 passed, 1 skipped, 1 xfailed in 0.24s ===============\n"
    )
    assert compressed_text(doc) == expected
    assert back == expected


def test_collection_error(roundtrip):
    doc, back = roundtrip((FIXTURES / "errors.txt").read_text())
    expected = (
        HEADER + "\n"
        "collected 1 item / 1 error\n"
        # The collection error's own lines come back in their place.
        "==================================== ERRORS ====================================\n"
        "_______________________ ERROR collecting t2/test_imp.py ________________________\n"
        "ImportError while importing test module '/tmp/pytfx/proj/t2/test_imp.py'.\n"
        "Traceback:\n"
        "PYTEST: passed=0 failed=0 skipped=0 errors=1 xfail=0 xpass=0\n"
        "ERROR t2/test_imp.py\n"
        "!!!!!!!!!!!!!!!!!!!! Interrupted: 1 error during collection !!!!!!!!!!!!!!!!!!!!\n"
        "=============================== 1 error in 0.42s ===============================\n"
        "E ModuleNotFoundError: No module named 'missing_dependency_xyz'\n"
    )
    assert compressed_text(doc) == expected
    assert back == expected


def test_test_ids_restore_their_paths(roundtrip):
    text = (
        "$ python -m pytest -v\n"
        "services/billing/test_api.py::TestApi::test_get FAILED\n"
        "services/billing/test_api.py::TestApi::test_put PASSED\n"
        "services/billing/test_api.py::TestApi::test_delete PASSED\n"
        "1 failed, 2 passed in 3.10s\n"
    )
    doc, back = roundtrip(text)
    assert compressed_text(doc) == (
        "$ python -m pytest -v\n"
        "PYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0\n"
        "FAILED $P1/test_api.py::TestApi::test_get\n"
    )
    assert back == (
        "$ python -m pytest -v\n"
        "PYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0\n"
        "FAILED services/billing/test_api.py::TestApi::test_get\n"
    )


def test_run_inside_a_transcript_leaves_the_other_commands_whole(roundtrip):
    text = (REAL / "bash" / "claims_transcript_pytest.txt").read_text()
    doc, back = roundtrip(text)
    assert back.startswith("dev@buildbox:~/shop$ ls\nconftest.py\nshop.py\ntests\ndev@buildbox:~/shop$ pytest tests\n")
    assert back.endswith("dev@buildbox:~/shop$ python3 -c 'import shop; print(shop.total([2, 3]))'\n5\n"
                         "dev@buildbox:~/shop$ \n")
    assert "PYTEST: passed=2 failed=2 skipped=0 errors=1 xfail=0 xpass=0" in back
    for name in ("FAILED tests/test_shop.py::test_discount", "FAILED tests/test_shop.py::test_parse_bad_qty",
                 "ERROR tests/test_shop.py::test_cart"):
        assert name in back
