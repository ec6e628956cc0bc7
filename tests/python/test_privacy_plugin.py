"""End to end through the module: credentials in the user-info of any URL
are masked in real tool output, the user name and the host stay readable."""
import json
from pathlib import Path

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"
LEGEND = "[legend] [DBCRED]=db-credential-redaction (irreversible)"


def test_a_git_session_with_credentials_in_its_remote_urls(roundtrip):
    # A clone from a local server with a user and token in the URL, the
    # remote listing that repeats them, and a clone by a token alone.
    text = (REAL / "git" / "clone_with_credentials_transcript.txt").read_text()
    doc, back = roundtrip(text)
    masked = (text.replace("ci:Qx7GitCloneToken42@", "ci:[DBCRED]@")
                  .replace("http://Qx7a1B2c3D4e5F6g7H8i9J0@", "http://[DBCRED]@"))
    assert doc["tokens"] == [{"Text": masked + "\n" + LEGEND}]
    assert back == masked + "\n" + LEGEND
    # Git's own messages name the URL without its user-info: they stay as
    # they were, errors included.
    assert "fatal: repository 'http://127.0.0.1:8731/missing.git/' not found\n" in back
    assert "origin\thttp://ci:[DBCRED]@127.0.0.1:8731/shop.git (push)\n" in back


def test_a_python_traceback_that_prints_urls_with_credentials(roundtrip):
    # urllib takes the user-info for part of the host name; the script names
    # the URL in its call line and in its own exception.
    text = (REAL / "python" / "urllib_credentials_in_url.txt").read_text()
    doc, back = roundtrip(text)
    document = json.dumps(doc)
    for password in ["Qx7FtpMirrorPass", "Qx7UrllibPass99"]:
        assert password not in document
    assert back == (text.replace("backup:Qx7FtpMirrorPass@", "backup:[DBCRED]@")
                        .replace("reporter:Qx7UrllibPass99@", "reporter:[DBCRED]@"))
    assert ('RuntimeError: could not fetch https://reporter:[DBCRED]@127.0.0.1:8443/reports/daily.csv'
            in back)
