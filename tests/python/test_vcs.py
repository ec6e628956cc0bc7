"""The version-control plugin seen through the module: real git output passes
through byte for byte, other command output takes the line path with its
"$VCS" header, and broken override files warn on every call in the user's
language without failing it."""
import json
import os
import shutil
import subprocess
import sys

import pytest

import quellarix

GIT = shutil.which("git")


def texts(document):
    return [token["Text"] for token in json.loads(document)["tokens"]]


@pytest.fixture(scope="module")
def repo(tmp_path_factory):
    """A small repository with history, a staged file, an unstaged change and
    an untracked file; returns a function that runs git in it."""
    if GIT is None:
        pytest.skip("git is not installed")
    root = tmp_path_factory.mktemp("repo")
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

    def git(*args):
        out = subprocess.run([GIT, *args], cwd=root, env=env, check=True,
                             capture_output=True, text=True)
        return out.stdout

    git("init", "-q", "-b", "main")
    (root / "src").mkdir()
    (root / "src" / "main.rs").write_text("fn main() {\n    println!(\"hi\");\n}\n")
    (root / "README.md").write_text("# demo\n")
    git("add", ".")
    git("commit", "-q", "-m", "Initial commit")
    (root / "src" / "lib.rs").write_text("pub fn answer() -> u32 {\n    42\n}\n")
    git("add", "src/lib.rs")
    git("commit", "-q", "-m", "Add the answer")
    (root / "src" / "main.rs").write_text("fn main() {\n    println!(\"hello\");\n}\n")
    (root / "docs").mkdir()
    (root / "docs" / "notes.txt").write_text("todo\n")
    (root / "staged.txt").write_text("staged\n")
    git("add", "staged.txt")
    return git


@pytest.mark.parametrize("command", [
    ["status"],
    ["log"],
    ["diff"],
    ["log", "--stat"],
    ["show", "HEAD"],
    ["status", "--short"],
])
def test_real_git_output_passes_through(repo, command):
    text = "git " + " ".join(command) + "\n" + repo(*command)
    assert len(text) < 2048, "one document, one slice"
    document = quellarix.compress(text)
    assert texts(document) == [text]
    assert quellarix.decompress(document) == text


def test_git_status_of_the_issue_is_lossless():
    text = ("git status\nOn branch main\nChanges not staged for commit:\n"
            "\tmodified:   src/main.rs\n")
    document = quellarix.compress(text)
    assert texts(document) == [text]
    assert quellarix.decompress(document) == text


def test_final_carriage_return_survives_the_pass_through():
    text = "git status\r\nOn branch main\r\nnothing to commit, working tree clean\r"
    document = quellarix.compress(text)
    assert quellarix.decompress(document) == text


def test_other_commands_take_the_line_path(repo):
    # The line path's "$VCS git" header costs more than it saves on a short
    # output, which then stays as it is.
    assert texts(quellarix.compress("git branch\n* main\n  feature-x")) == ["git branch\n* main\n  feature-x"]
    branches = "git branch -a\n" + repo("branch", "-a")
    document = quellarix.compress(branches)
    assert texts(document) == [branches]
    assert quellarix.decompress(document) == branches
    # Runs of blank lines long enough to pay for the header.
    spread = "git branch\n" + "\n" * 6 + "*   main\n" + "\n" * 6 + "          feature-x\n"
    document = quellarix.compress(spread)
    assert texts(document) == ["$VCS git\ngit branch\n\n*   main\n\n          feature-x\n"]


def test_line_path_paths_become_references_that_restore():
    text = ("git remote show origin\n"
            "  Fetch URL: /srv/git/projects/quellarix.git\n"
            "  Push  URL: /srv/git/projects/quellarix.git\n")
    document = quellarix.compress(text)
    doc = json.loads(document)
    compact = "".join(texts(document))
    # The path plugin or the line path may take it; either way the paths
    # become references that restore.
    assert "/srv/git/projects" not in compact
    assert "/srv/git/projects" in json.dumps(doc["dictionary"])
    restored = quellarix.decompress(document)
    assert restored.removeprefix("$VCS git\n") == text


def run_module(cwd, env_overrides, calls=1):
    """Runs compress (and decompress) in a fresh interpreter; returns stderr."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("NORVALDEX_LOCALE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG",
                        "QUELLARIX_VCS_CONFIG")}
    env.update(env_overrides)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    script = (
        "import quellarix, json\n"
        f"for _ in range({calls}):\n"
        "    out = quellarix.compress('git status\\nOn branch main\\n')\n"
        "    assert json.loads(out)['tokens'][0]['Text'] == 'git status\\nOn branch main\\n'\n"
    )
    result = subprocess.run([sys.executable, "-c", script], cwd=cwd, env=env,
                            capture_output=True, text=True, check=True)
    return result.stderr


BROKEN_REPO_FILE = {
    "C": ("[quellarix:vcs] invalid repo config {path}: ",
          "[quellarix:vcs] no valid repo vcs_plugin config found; "
          "using previous defaults/overrides"),
    "de_DE.UTF-8": ("[quellarix:vcs] ungültige repo-Konfiguration {path}: ",
                    "[quellarix:vcs] keine gültige repo vcs_plugin-Konfiguration gefunden; "
                    "Verwendung vorheriger Standardwerte/Überschreibungen"),
    "zh_CN.UTF-8": ("[quellarix:vcs] repo 层配置 {path} 无效: ",
                    "[quellarix:vcs] 未找到有效的 repo 层 vcs_plugin 配置；继续使用已有默认/覆盖"),
}


@pytest.mark.parametrize("lang", sorted(BROKEN_REPO_FILE))
def test_broken_repo_file_warns_on_every_call(tmp_path, lang):
    (tmp_path / "config").mkdir()
    (tmp_path / "config" / "vcs_plugin.json").write_text("{")
    stderr = run_module(tmp_path, {"LANG": lang}, calls=2)
    invalid, none_valid = BROKEN_REPO_FILE[lang]
    invalid = invalid.format(path=os.path.realpath(tmp_path / "config" / "vcs_plugin.json"))
    lines = stderr.splitlines()
    assert len(lines) == 4, stderr
    for first, second in (lines[0:2], lines[2:4]):
        assert first.startswith(invalid), first
        assert second == none_valid


def test_decompress_reads_no_override_file(tmp_path):
    # Restoration uses nothing the override layers set: only the compress
    # call warns about the broken file.
    (tmp_path / "config").mkdir()
    (tmp_path / "config" / "vcs_plugin.json").write_text("{")
    env = {k: v for k, v in os.environ.items() if k != "QUELLARIX_VCS_CONFIG"}
    env.update({"LANG": "C", "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)})
    script = (
        "import quellarix\n"
        "doc = quellarix.compress('git status\\nOn branch main\\n')\n"
        "for _ in range(3):\n"
        "    assert quellarix.decompress(doc).endswith('On branch main\\n')\n"
    )
    result = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env,
                            capture_output=True, text=True, check=True)
    assert len(result.stderr.splitlines()) == 2, result.stderr


def test_missing_environment_file_warns(tmp_path):
    stderr = run_module(tmp_path, {"LANG": "C", "QUELLARIX_VCS_CONFIG": "/nonexistent.json"})
    assert stderr.splitlines() == [
        "[quellarix:vcs] invalid QUELLARIX_VCS_CONFIG: "
        "E_VCS_OVERRIDE_READ:/nonexistent.json:No such file or directory"]


def test_valid_override_changes_the_line_path(tmp_path):
    (tmp_path / ".quellarix").mkdir()
    (tmp_path / ".quellarix" / "vcs_plugin.toml").write_text(
        "compact_leading_ws = false\nmax_blank_lines = 0\n")
    env = {k: v for k, v in os.environ.items() if k != "QUELLARIX_VCS_CONFIG"}
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    script = (
        "import quellarix, json\n"
        "out = quellarix.compress('git branch\\n' + '\\n' * 12 + '*  main\\n      feature-x\\n')\n"
        "print(json.loads(out)['tokens'][0]['Text'], end='')\n"
    )
    result = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env,
                            capture_output=True, text=True, check=True)
    assert result.stderr == ""
    assert result.stdout == "$VCS git\ngit branch\n*  main\n      feature-x\n"
