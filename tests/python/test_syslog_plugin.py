"""System log files end to end: syslog lines become "$SYS|" rows whose long
host and process names are dictionary macros, and restoring rebuilds the
lines byte for byte, line ends included."""
import json

import quellarix

LINES = [
    "Jan  5 10:00:00 build-server-01 systemd-journald[311]: Journal started",
    "Jan  5 10:00:01 build-server-01 systemd-resolved[402]: Using system hostname build-server-01.",
    "Jan  5 10:00:02 build-server-01 systemd-networkd[390]: eth0: Gained carrier",
    "Jan  5 10:00:03 build-server-01 kernel: [    1.234567] EXT4-fs (sda1): mounted filesystem",
    "Jan  5 10:00:04 build-server-01 sshd-session[1042]: error: maximum authentication attempts "
    "exceeded for root from 203.0.113.9 port 52114 ssh2 [preauth]",
    "Jan  5 10:00:05 build-server-01 systemd-journald[311]: Runtime journal is using 8.0M",
    "Jan  5 10:00:06 build-server-01 systemd-resolved[402]: Positive Trust Anchors loaded",
    "Jan  5 10:00:07 build-server-01 systemd-networkd[390]: eth0: Link UP",
    "Jan  5 10:00:08 build-server-01 sshd-session[1043]: Connection closed by 203.0.113.9 port 52116",
    "Jan  5 10:00:09 build-server-01 systemd-journald[311]: Journal rotated",
]

ROWS = [
    "$SYS|Jan  5 10:00:00|$M2|$M1|311|Journal started",
    "$SYS|Jan  5 10:00:01|$M2|$M3|402|Using system hostname build-server-01.",
    "$SYS|Jan  5 10:00:02|$M2|$M4|390|eth0: Gained carrier",
    "$SYS|Jan  5 10:00:03|$M2|kernel||[    1.234567] EXT4-fs (sda1): mounted filesystem",
    "$SYS|Jan  5 10:00:04|$M2|$M5|1042|error: maximum authentication attempts "
    "exceeded for root from 203.0.113.9 port 52114 ssh2 [preauth]",
    "$SYS|Jan  5 10:00:05|$M2|$M1|311|Runtime journal is using 8.0M",
    "$SYS|Jan  5 10:00:06|$M2|$M3|402|Positive Trust Anchors loaded",
    "$SYS|Jan  5 10:00:07|$M2|$M4|390|eth0: Link UP",
    "$SYS|Jan  5 10:00:08|$M2|$M5|1043|Connection closed by 203.0.113.9 port 52116",
    "$SYS|Jan  5 10:00:09|$M2|$M1|311|Journal rotated",
]

MACROS = {"$M1": "systemd-journald", "$M2": "build-server-01", "$M3": "systemd-resolved",
          "$M4": "systemd-networkd", "$M5": "sshd-session"}


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def test_syslog_lines_become_rows_and_come_back(roundtrip):
    text = "\n".join(LINES) + "\n"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "\n".join(ROWS) + "\n"
    assert doc["dictionary"]["macros"] == MACROS
    assert back == text


def test_crlf_lines_and_a_missing_final_line_feed_survive(roundtrip):
    text = "\r\n".join(LINES)
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "\r\n".join(ROWS)
    assert back == text


def test_few_lines_stay_as_they_are(roundtrip):
    # Five lines name most hosts and processes once or twice: the rows and
    # the legend lines of their macros would be longer than the lines.
    text = "\n".join(LINES[:5]) + "\n"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_a_small_document_keeps_its_line_order(roundtrip):
    # The peeled rows and the macros of the inner lines would not be shorter
    # than the document, which therefore stays as it is.
    text = ("==> /var/log/syslog <==\n" + LINES[0] + "\n" + LINES[1] + "\n"
            "not a syslog line at all\n" + LINES[2] + "\n")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_short_names_leave_the_log_as_it_is(roundtrip):
    text = ("Mar 14 09:26:53 web-01 sshd[42]: Accepted publickey for deploy\n"
            "Mar 14 09:26:54 web-01 CRON[77]: (root) CMD (run-parts /etc/cron.hourly)\n")
    doc, back = roundtrip(text)
    assert "$SYS|" not in compressed_text(doc)
    assert back == text


def test_rows_typed_by_hand_are_restored_and_short_ones_left_alone():
    doc = json.loads(quellarix.compress("placeholder text\n"))
    doc["tokens"] = [{"Text": "$SYS|Jan  5 10:00:00|h|p|9|a|b\r\n$SYS|too|few\n"}]
    assert quellarix.decompress(json.dumps(doc)) == "Jan  5 10:00:00 h p[9]: a|b\r\n$SYS|too|few\n"
