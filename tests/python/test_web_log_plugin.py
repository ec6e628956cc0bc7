"""End to end through the module: web-server access and error logs become
per-line rows that restoration rebuilds ("$W|A|", "$W|E|") or, when that is
shorter, one aggregate of routes, statuses, clients, scans, bursts and
anomalies; lines that are neither keep their bytes."""
import json
import pathlib
import re

import pytest

import quellarix

NGINX = pathlib.Path(__file__).resolve().parent.parent / "fixtures" / "real" / "nginx"


def compressed_text(doc):
    """The compact form: text tokens as they are, references as written."""
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


FRANK = ('192.168.100.200 - frank [10/Oct/2000:13:55:36 -0700] "GET /apache_pb.gif HTTP/1.0" 200 2326 '
         '"http://www.example.com/start.html" "Mozilla/4.08 [en] (Win98; I ;Nav)"')
NGINX_ERROR = ('2024/01/02 03:04:05 [error] 123#0: *45 open() "/var/www/x" failed '
               '(2: No such file or directory), client: 10.0.0.1')


def test_a_lone_combined_line_stays_as_it_is(roundtrip):
    # Its row, "$W|A|$M1|...|$M2" with the address, path and agent as
    # references, and the three legend lines those need are longer than the
    # line: the line stays, and comes back byte for byte.
    doc, back = roundtrip(FRANK + "\n")
    assert compressed_text(doc) == FRANK + "\n"
    assert back == FRANK + "\n"


def test_nginx_error_line_becomes_an_error_row(roundtrip):
    doc, back = roundtrip(NGINX_ERROR + "\n")
    assert compressed_text(doc) == (
        '$W|E|2024/01/02 03:04:05|error|open() "/var/www/x" failed (2: No such file or directory), '
        'client: 10.0.0.1\n')
    assert back == ('2024/01/02 03:04:05 [error] 0#0: *0 open() "/var/www/x" failed '
                    '(2: No such file or directory), client: 10.0.0.1\n')


def test_identical_health_checks_become_one_summary_line(roundtrip):
    line = '10.0.0.7 - - [02/Jan/2024:03:04:05 +0000] "GET /healthz HTTP/1.1" 200 2 "-" "kube-probe/1.28"\n'
    doc, back = roundtrip(line * 20)
    assert compressed_text(doc).startswith("$W|SUMMARY|records=20|2xx=20|3xx=0|4xx=0|5xx=0|")
    assert back == ("$W|SUMMARY|records=20|2xx=20|3xx=0|4xx=0|5xx=0|TOP_URL=GET /healthz:20"
                    "|TOP_IP=10.0.0.7:20|TOP_UA=kube-probe/1.28:20\n")


def test_copied_lines_keep_their_line_ends(roundtrip):
    redirect = '10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /old HTTP/1.1" 301 0 "-" "curl/8.4.0"'
    row = '10.0.0.1 - - [02/Jan/2024:03:04:06 +0000] "GET /new HTTP/1.1" 200 512 "-" "curl/8.4.0"'
    text = redirect + "\r\nnot an access line\r\n" + row
    doc, back = roundtrip(text)
    assert compressed_text(doc) == (
        "$W|A|10.0.0.1|02/Jan/2024:03:04:05 +0000|GET|/old|301|0|-|$M1\n"
        "not an access line\r\n"
        "$W|A|10.0.0.1|02/Jan/2024:03:04:06 +0000|GET|/new|200|512|-|$M1")
    assert back == redirect + "\nnot an access line\r\n" + row


def test_line_with_a_bar_before_the_user_agent_is_copied(roundtrip):
    barred = '10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a|b HTTP/1.1" 301 0 "-" "curl/8.4.0"'
    doc, back = roundtrip(barred + "\n")
    assert back == barred + "\n"


def five_hundreds(text):
    """(status, method, path without query) of every 5xx request line."""
    found = set()
    for m in re.finditer(r'"([A-Z]+) ([^ ?"]+)[^"]*" (5\d\d) ', text):
        found.add((m.group(3), m.group(1), m.group(2)))
    return found


def test_load_run_access_log(roundtrip):
    text = (NGINX / "access_combined_load_run.txt").read_text(encoding="utf-8")
    doc, back = roundtrip(text)
    meta = doc["metadata"]
    assert meta["compressed_tokens"] * 3 < meta["original_tokens"]
    # Every server-error group is named in what comes back, not only counted.
    groups = five_hundreds(text)
    assert {g[0] for g in groups} == {"500", "502", "504"}
    for status, method, path in groups:
        assert f"{status} {method} {path}" in back or f'"{method} {path}' in back, (status, method, path)


def test_error_logs_keep_every_message(roundtrip):
    for name in ("error_load_run.txt", "error_session.txt"):
        text = (NGINX / name).read_text(encoding="utf-8")
        doc, back = roundtrip(text)
        assert len(compressed_text(doc)) < len(text)
        assert len(back.splitlines()) == len(text.splitlines())
        for line in text.splitlines():
            message = line.split(": *", 1)[1].split(" ", 1)[1] if ": *" in line else line
            assert message in back, line


@pytest.mark.parametrize("path", [
    NGINX.parent / "rsyslog" / "daemon_and_auth_messages.txt",
    NGINX.parent / "pino" / "http_app_requests.txt",
])
def test_look_alikes_get_no_web_log_forms(path, roundtrip):
    text = path.read_text(encoding="utf-8")
    doc, back = roundtrip(text)
    assert "$W|" not in compressed_text(doc)


def test_multi_megabyte_log_on_the_parallel_road():
    one = (NGINX / "access_combined_load_run.txt").read_text(encoding="utf-8")
    text = "".join(one.replace(":17:58:", f":1{i}:58:") for i in range(4))
    assert len(text) > 3 * 1024 * 1024
    doc = quellarix.compress(text)
    meta = json.loads(doc)["metadata"]
    assert meta["compressed_tokens"] * 3 < meta["original_tokens"]
    back = quellarix.decompress(doc)
    assert "$W|DICT_" not in back
    assert five_hundreds(text) <= five_hundreds(back) | {
        tuple(m.groups()) for m in re.finditer(r"ANOMALY\|(5\d\d) ([A-Z]+) (\S+?)\|", back)}
