"""The git diff plugin through the module: unchanged context of each hunk
folds to one line around every change, headers and changes stay, text after
a hunk (the next commit of a log with patches) is left alone, and restoration
gives the compact text back as it is."""
import json
import os
import shutil
import subprocess

import pytest

import quellarix

GIT = shutil.which("git")

# `git diff -U10` of a real change to two files.
WIDE_DIFF = """\
diff --git a/notes.txt b/notes.txt
index b9e9ab4..4f5bfe4 100644
--- a/notes.txt
+++ b/notes.txt
@@ -1,3 +1,3 @@
 alpha
 beta
-gamma
\\ No newline at end of file
+delta
\\ No newline at end of file
diff --git a/tool.py b/tool.py
index 5d9ec24..4f23de5 100644
--- a/tool.py
+++ b/tool.py
@@ -1,22 +1,22 @@
 import os
 import sys
 
 
 def load(path):
     with open(path) as fh:
-        data = fh.read()
+        data = fh.read().strip()
     return data
 
 
 def save(path, data):
     with open(path, 'w') as fh:
         fh.write(data)
 
 
 def main():
     data = load(sys.argv[1])
-    save(sys.argv[2], data)
+    save(sys.argv[2], data.upper())
 
 
 if __name__ == '__main__':
     main()
"""

WIDE_DIFF_FOLDED = """\
diff --git a/notes.txt b/notes.txt
index b9e9ab4..4f5bfe4 100644
--- a/notes.txt
+++ b/notes.txt
@@ -1,3 +1,3 @@
  ... 1 context lines suppressed ...
  beta
-gamma
\\ No newline at end of file
+delta
\\ No newline at end of file
diff --git a/tool.py b/tool.py
index 5d9ec24..4f23de5 100644
--- a/tool.py
+++ b/tool.py
@@ -1,22 +1,22 @@
  ... 5 context lines suppressed ...
      with open(path) as fh:
-        data = fh.read()
+        data = fh.read().strip()
      return data
  ... 8 context lines suppressed ...
      data = load(sys.argv[1])
-    save(sys.argv[2], data)
+    save(sys.argv[2], data.upper())
  
  ... 2 context lines suppressed ...
      main()
"""


def texts(document):
    return "".join(token["Text"] for token in json.loads(document)["tokens"])


@pytest.mark.parametrize("prefix", ["", "git diff -U10\n", "$ git diff -U10\n"])
def test_wide_context_folds_and_restores_as_compacted(prefix):
    document = quellarix.compress(prefix + WIDE_DIFF)
    assert texts(document) == prefix + WIDE_DIFF_FOLDED
    assert quellarix.decompress(document) == prefix + WIDE_DIFF_FOLDED


def test_crlf_change_keeps_its_line_ends():
    body = "".join(f" line {i} of the settings file\r\n" for i in range(1, 9))
    tail = "".join(f" line {i} of the settings file\r\n" for i in range(10, 18))
    diff = ("diff --git a/s.ini b/s.ini\r\n--- a/s.ini\r\n+++ b/s.ini\r\n"
            "@@ -1,17 +1,17 @@\r\n" + body
            + "-line 9 of the settings file\n+line 9 of the settings file\r\n" + tail)
    compact = texts(quellarix.compress(diff))
    assert compact == (
        "diff --git a/s.ini b/s.ini\r\n--- a/s.ini\r\n+++ b/s.ini\r\n@@ -1,17 +1,17 @@\r\n"
        "  ... 7 context lines suppressed ...\n  line 8 of the settings file\r\n"
        "-line 9 of the settings file\n+line 9 of the settings file\r\n"
        "  line 10 of the settings file\r\n"
        "  ... 6 context lines suppressed ...\n  line 17 of the settings file\r\n")


def test_default_context_comes_back_whole():
    """git's three lines of context are too few to fold with profit."""
    diff = ("diff --git a/a.c b/a.c\n--- a/a.c\n+++ b/a.c\n@@ -1,7 +1,7 @@ int main(void)\n"
            " one\n two\n three\n-four\n+FOUR\n five\n six\n seven\n")
    document = quellarix.compress(diff)
    assert texts(document) == diff
    assert quellarix.decompress(document) == diff


@pytest.fixture(scope="module")
def git(tmp_path_factory):
    """Runs git in a fresh repository with a fixed identity and clock."""
    if GIT is None:
        pytest.skip("git is not installed")
    root = tmp_path_factory.mktemp("diffrepo")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(root),
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_AUTHOR_NAME": "Ada Lovelace",
        "GIT_AUTHOR_EMAIL": "ada@example.org",
        "GIT_COMMITTER_NAME": "Ada Lovelace",
        "GIT_COMMITTER_EMAIL": "ada@example.org",
        "GIT_AUTHOR_DATE": "2024-03-01T10:00:00+00:00",
        "GIT_COMMITTER_DATE": "2024-03-01T10:00:00+00:00",
        "LANG": "C",
    }

    def run(*args):
        return subprocess.run([GIT, *args], cwd=root, env=env, check=True,
                              capture_output=True, text=True).stdout

    run("init", "-q", "-b", "main")
    (root / "config.ini").write_text("".join(f"key{i} = value {i}\n" for i in range(40)))
    run("add", ".")
    run("commit", "-q", "-m", "Add the configuration")
    (root / "config.ini").write_text(
        "".join(f"key{i} = value {i}\n" if i != 20 else "key20 = changed\n" for i in range(40)))
    run("commit", "-q", "-a", "-m",
        "Change key20\n\nThe old value broke the nightly import.\n"
        "Found while reading the failed job's log.")
    return run


def test_real_log_with_patches_keeps_commit_messages(git):
    log = git("log", "-p", "-U15", "--reverse")
    assert len(log) < 2048, "one document, one slice"
    compact = texts(quellarix.compress(log))
    assert len(compact) < len(log)
    for line in log.splitlines(keepends=True):
        if not line.startswith((" ", "@@")) or line.startswith("    "):
            # headers, changes and the indented commit messages all stay
            assert line in compact
    assert ("\n    Change key20\n    \n    The old value broke the nightly import.\n"
            "    Found while reading the failed job's log.\n\ndiff --git") in compact
    assert "  ... 14 context lines suppressed ...\n  key19 = value 19\n-key20 = value 20\n" \
           "+key20 = changed\n  key21 = value 21\n  ... 13 context lines suppressed ...\n" \
           "  key35 = value 35\n" in compact
