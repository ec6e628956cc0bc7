"""Maven console output end to end: a surefire section folds to its counts
and a "[MAVEN] BUILD" line sums the build up, repeated javac warnings become
one line per message, a failing run is counted as failing, and the lines of
the build around the folded steps stay in their places."""
import json

import quellarix


def compact(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


SUCCESS = (
    "[INFO] Scanning for projects...\n"
    "[INFO] Building demo 1.0\n"
    "[INFO] \n"
    "[INFO] -------------------------------------------------------\n"
    "[INFO]  T E S T S\n"
    "[INFO] -------------------------------------------------------\n"
    "[INFO] Running com.example.AppTest\n"
    "[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0, Time elapsed: 0.05 s - in com.example.AppTest\n"
    "[INFO] \n"
    "[INFO] Results:\n"
    "[INFO] \n"
    "[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"
    "[INFO] \n"
    "[INFO] ------------------------------------------------------------------------\n"
    "[INFO] BUILD SUCCESS\n"
    "[INFO] ------------------------------------------------------------------------\n"
    "[INFO] Total time:  1.234 s\n"
    "[INFO] ------------------------------------------------------------------------\n")


def test_successful_test_run(roundtrip):
    doc, back = roundtrip(SUCCESS)
    assert compact(doc) == (
        "[INFO] Scanning for projects...\n"
        "[INFO] Building demo 1.0\n"
        "[INFO] \n"
        "[JUNIT] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"
        "[INFO] \n"
        "[INFO] BUILD SUCCESS\n"
        "[INFO] Total time:  1.234 s\n"
        "[MAVEN] BUILD SUCCESS, 3 tests (0 failed) (1.234 s)\n")
    assert back == compact(doc)


def test_three_places_of_one_warning_give_one_line():
    log = (
        "[INFO] Building demo 1.0\n"
        "[INFO] --- maven-compiler-plugin:3.10.1:compile (default-compile) @ demo ---\n"
        "[INFO] Compiling 3 source files to /w/demo/target/classes\n"
        "[WARNING] /w/demo/src/main/java/demo/A.java:[3,7] found raw type: java.util.List\n"
        "[WARNING] /w/demo/src/main/java/demo/B.java:[8,19] found raw type: java.util.List\n"
        "[WARNING] /w/demo/src/main/java/demo/C.java:[12,5] found raw type: java.util.List\n"
        "[INFO] \n"
        "[INFO] --- maven-jar-plugin:3.3.0:jar (default-jar) @ demo ---\n"
        "[INFO] Building jar: /w/demo/target/demo-1.0.jar\n"
        "[INFO] BUILD SUCCESS\n")
    text = compact(json.loads(quellarix.compress(log)))
    assert ("[JAVAC] Warning: found raw type: java.util.List in /w/demo/src/main/java/demo/A.java:3:7 "
            "(2 similar warnings suppressed)\n") in text
    assert "B.java" not in text
    # The compiler section ends where the build goes on.
    assert text.endswith(
        "[INFO] --- maven-jar-plugin:3.3.0:jar (default-jar) @ demo ---\n"
        "[INFO] Building jar: /w/demo/target/demo-1.0.jar\n"
        "[INFO] BUILD SUCCESS\n"
        "[MAVEN] BUILD SUCCESS: 3 classes compiled\n")


def test_failing_run_is_counted_as_failing_and_the_goal_failure_stays():
    log = (
        "[INFO] Building demo 1.0\n"
        "[INFO]  T E S T S\n"
        "[INFO] Running com.example.CartTest\n"
        "[ERROR] Tests run: 2, Failures: 1, Errors: 0, Skipped: 0, Time elapsed: 0.04 s <<< FAILURE! - in "
        "com.example.CartTest\n"
        "[ERROR] total(com.example.CartTest)  Time elapsed: 0.01 s  <<< FAILURE!\n"
        "java.lang.AssertionError: expected:<170> but was:<180>\n"
        "\tat com.example.CartTest.total(CartTest.java:15)\n"
        "\n"
        "[INFO] Results:\n"
        "[INFO] \n"
        "[ERROR] Tests run: 2, Failures: 1, Errors: 0, Skipped: 0\n"
        "[INFO] BUILD FAILURE\n"
        "[ERROR] Failed to execute goal org.apache.maven.plugins:maven-surefire-plugin:2.22.3:test "
        "(default-test) on project demo: There are test failures.\n")
    text = compact(json.loads(quellarix.compress(log)))
    assert text == (
        "[INFO] Building demo 1.0\n"
        # The class's own result line is no line the summary rows stand for:
        # the totals row says the run's counts, the failed-test row another
        # line's test, and neither names the class the line reports on.
        "[ERROR] Tests run: 2, Failures: 1, Errors: 0, Skipped: 0, Time elapsed: 0.04 s <<< FAILURE! - in "
        "com.example.CartTest\n"
        "[JUNIT] Tests run: 2, Failures: 1, Errors: 0, Skipped: 0\n"
        "[JUNIT] Failed tests: [ERROR] total(com.example.CartTest)  Time elapsed: 0.01 s\n"
        "java.lang.AssertionError: expected:<170> but was:<180>\n"
        "[INFO] BUILD FAILURE\n"
        "[ERROR] Failed to execute goal org.apache.maven.plugins:maven-surefire-plugin:2.22.3:test "
        "(default-test) on project demo: There are test failures.\n"
        "[MAVEN] BUILD FAILURE, 2 tests (1 failed)\n")
