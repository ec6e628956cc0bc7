"""End to end through the module: database server logs become one short row
per recognised line (engine tag, process or thread id, level, message, no
timestamp); PostgreSQL and MySQL rows restore as readable lines, everything
else as it was compressed."""
import json
from pathlib import Path

import pytest

import quellarix

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    """The compact form: text tokens as they are, references as written."""
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


# Written by a PostgreSQL 15 server with log_min_duration_statement=0 and
# log_line_prefix='%m [%p] ', while psql ran four statements.
POSTGRES_LOG = (
    "2026-12-14 13:10:20.033 UTC [19369] LOG:  duration: 53.587 ms  statement: create table t(a int)\n"
    "2026-12-14 13:10:20.045 UTC [19369] LOG:  duration: 7.262 ms  statement: insert into t   values (1),(2)\n"
    "2026-12-14 13:10:20.201 UTC [19369] LOG:  duration: 154.965 ms  statement: select pg_sleep(0.15)\n"
    "2026-12-14 13:10:20.202 UTC [19369] ERROR:  relation \"nope\" does not exist at character 17\n"
    "2026-12-14 13:10:20.202 UTC [19369] STATEMENT:  select * from   nope\n"
    "2026-12-14 13:10:26.315 UTC [19247] LOG:  shutting down\n"
)

POSTGRES_ROWS = (
    "PG|pid=19369|DUR|53.587ms|create table t(a int)\n"
    "PG|pid=19369|DUR|7.262ms|insert into t values (1),(2)\n"
    "PG|pid=19369|SLOW|154.965ms|select pg_sleep(0.15)\n"
    "!PG|pid=19369|ERROR|relation \"nope\" does not exist at character 17\n"
    "PG|pid=19369|STATEMENT|select * from   nope\n"
    "PG|pid=19247|LOG|shutting down\n"
)

MYSQL_LOG = (
    "2024-03-01T10:00:00.123456Z 0 [System] [MY-010116] [Server] /usr/sbin/mysqld (mysqld 8.0.36) starting as process 1\n"
    "2024-03-01T10:00:01.000001Z 0 [Warning] [MY-010068] [Server] CA certificate ca.pem is self signed.\n"
    "2024-03-01T10:00:02.000002Z 12 [ERROR] [MY-012592] [InnoDB] Operating system error number 2 in a file operation.\r\n"
)

REDIS_LOG = (
    "1:C 01 Mar 2024 10:00:00.123 # oO0OoO0OoO0Oo Redis is starting oO0OoO0OoO0Oo\n"
    "1:M 01 Mar 2024 10:00:00.125 * Running mode=standalone, port=6379.\n"
    "1:M 01 Mar 2024 10:00:00.126 * Ready to accept connections tcp"
)


@pytest.mark.parametrize("text,expected,restored", [
    (POSTGRES_LOG, POSTGRES_ROWS,
     "[PG] pid=19369 DUR: 53.587ms|create table t(a int)\n"
     "[PG] pid=19369 DUR: 7.262ms|insert into t values (1),(2)\n"
     "[PG] pid=19369 SLOW: 154.965ms|select pg_sleep(0.15)\n"
     "[!PG] pid=19369 ERROR: relation \"nope\" does not exist at character 17\n"
     "[PG] pid=19369 STATEMENT: select * from   nope\n"
     "[PG] pid=19247 LOG: shutting down\n"),
    # CRLF on the last line stays, as does the MySQL message's own text.
    (MYSQL_LOG,
     "MY|tid=0|System|[MY-010116] [Server] /usr/sbin/mysqld (mysqld 8.0.36) starting as process 1\n"
     "!MY|tid=0|Warning|[MY-010068] [Server] CA certificate ca.pem is self signed.\n"
     "!MY|tid=12|ERROR|[MY-012592] [InnoDB] Operating system error number 2 in a file operation.\r\n",
     "[MY] tid=0 System: [MY-010116] [Server] /usr/sbin/mysqld (mysqld 8.0.36) starting as process 1\n"
     "[!MY] tid=0 Warning: [MY-010068] [Server] CA certificate ca.pem is self signed.\n"
     "[!MY] tid=12 ERROR: [MY-012592] [InnoDB] Operating system error number 2 in a file operation.\r\n"),
    # Redis rows stay rows; the missing final line feed stays missing.
    (REDIS_LOG,
     "!REDIS|role=C|ERR|oO0OoO0OoO0Oo Redis is starting oO0OoO0OoO0Oo\n"
     "REDIS|role=M|INF|Running mode=standalone, port=6379.\n"
     "REDIS|role=M|INF|Ready to accept connections tcp",
     None),
])
def test_rows_and_restoration(text, expected, restored, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == expected
    assert back == (expected if restored is None else restored)


def test_mongodb_structured_log():
    text = (
        '{"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"I","c":"NETWORK","id":23016,'
        '"ctx":"listener","msg":"Waiting for connections","attr":{"port":27017,"ssl":"off"}}\n'
        '{"t":{"$date":"2024-03-01T10:00:05.000+00:00"},"s":"I","c":"COMMAND","id":51803,'
        '"ctx":"conn7","msg":"Slow query","attr":{"type":"command","ns":"shop.orders",'
        '"command":{"find":"orders","filter":{"status":"open"},"$db":"shop"},"durationMillis":153}}\n'
        '{"t":{"$date":"2024-03-01T10:00:06.000+00:00"},"s":"E","c":"QUERY","id":1,'
        '"ctx":"conn8","msg":"Plan executor error","attr":{"error":"operation exceeded time limit","code":50}}\n'
    )
    doc = json.loads(quellarix.compress(text))
    rows = compressed_text(doc)
    assert rows == (
        "MONGO|ctx=listener|NETWORK|I|Waiting for connections\n"
        "MONGO|ctx=conn7|COMMAND|I|Slow query|ns=shop.orders|find=orders|dur=153ms\n"
        "!MONGO|ctx=conn8|QUERY|E|Plan executor error|err=operation exceeded time limit|code=50\n"
    )
    assert quellarix.decompress(json.dumps(doc)) == rows


def test_text_that_is_no_database_log_is_left_alone(roundtrip):
    text = "just some text\nanother plain line\n"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


@pytest.mark.parametrize("name", ["pino/claims_app_log.txt", "winston/claims_app_log.txt", "bunyan/claims_worker_log.txt"])
def test_application_json_logs_are_no_database_logs(name, roundtrip):
    text = (REAL / name).read_text()
    doc, back = roundtrip(text)
    assert "MONGO" not in back
