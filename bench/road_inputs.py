"""Large generated inputs of the kinds that make one large call cost more than
the same text in smaller calls: long runs of one kind of record (an access
log, a database server log with user@database prefixes, a git log -p) and
text that repeats across the pieces a large input is cut into (each input
twice). The same seed gives the same bytes; no file of the project is read.

    /usr/bin/python3 bench/road_inputs.py --out DIR [--mib 4]

writes access.log, access_twice.log, database.log, database_twice.log,
patches.log and patches_twice.log to DIR.
"""
import argparse
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import web_log_access  # noqa: E402  (the seeded access log)

USERS = ["app", "app", "app", "report", "postgres", "etl", "billing"]
DATABASES = ["shop", "shop", "shop", "analytics", "postgres", "billing"]
TABLES = ["orders", "order_lines", "customers", "products", "payments", "sessions", "inventory"]


def access_log(size, seed=31):
    """nginx combined lines of a shop under load (bench/web_log_access.py)."""
    return web_log_access.access_log(size, seed, False)


def database_log(size, seed=32):
    """A PostgreSQL server log with the prefix "%m [%p] %u@%d ": statement
    durations, constraint errors with their DETAIL and STATEMENT lines,
    connections, checkpoints, autovacuum and lock waits."""
    rng = random.Random(seed)
    t = 1_797_271_000_000  # milliseconds
    out, total = [], 0

    def emit(pid, who, level, message):
        nonlocal total, t
        t += rng.randrange(0, 40)
        seconds, ms = divmod(t, 1000)
        minutes, sec = divmod(seconds % 86400, 60)
        hour, minute = divmod(minutes, 60)
        day = 14 + (seconds // 86400) % 14
        prefix = f"2026-12-{day:02d} {hour:02d}:{minute:02d}:{sec:02d}.{ms:03d} UTC [{pid}] "
        line = prefix + (f"{who} " if who else "") + f"{level}:  {message}\n"
        out.append(line)
        total += len(line)

    sessions = [(rng.randrange(20000, 40000), f"{rng.choice(USERS)}@{rng.choice(DATABASES)}") for _ in range(24)]
    emit(23595, "", "LOG", "starting PostgreSQL 15.18 (Debian 15.18-0+deb12u1) on x86_64-pc-linux-gnu, "
         "compiled by gcc (Debian 12.2.0-14+deb12u1) 12.2.0, 64-bit")
    emit(23595, "", "LOG", 'listening on IPv4 address "127.0.0.1", port 5432')
    emit(23595, "", "LOG", "database system is ready to accept connections")
    while total < size:
        r = rng.random()
        pid, who = rng.choice(sessions)
        table = rng.choice(TABLES)
        key = rng.randrange(1, 500000)
        if r < 0.55:
            statement = rng.choice([
                f"select * from {table} where id = {key};",
                f"update {table} set updated_at = now() where id = {key};",
                f"insert into {table} (id, sku, qty) values ({key}, 'S{rng.randrange(9999)}', {rng.randrange(1, 9)});",
                f"select sku, sum(qty) from order_lines where order_id = {key} group by sku;",
                f"delete from sessions where expires_at < now() - interval '{rng.randrange(1, 30)} days';",
                "begin;", "commit;",
            ])
            emit(pid, who, "LOG", f"duration: {rng.random() * 40:.3f} ms  statement: {statement}")
        elif r < 0.70:
            emit(pid, who, "LOG", f"duration: {rng.random() * 5:.3f} ms  execute <unnamed>: "
                 f"SELECT id, status FROM {table} WHERE customer_id = $1 LIMIT $2")
            emit(pid, who, "DETAIL", f"parameters: $1 = '{key}', $2 = '50'")
        elif r < 0.80:
            kind = rng.randrange(3)
            if kind == 0:
                emit(pid, who, "ERROR", f'duplicate key value violates unique constraint "{table}_pkey"')
                emit(pid, who, "DETAIL", f"Key (id)=({key}) already exists.")
                emit(pid, who, "STATEMENT", f"insert into {table} values ({key}, 'C3', 5);")
            elif kind == 1:
                emit(pid, who, "ERROR", f'null value in column "sku" of relation "{table}" violates not-null constraint')
                emit(pid, who, "DETAIL", f"Failing row contains ({key}, null, 1).")
                emit(pid, who, "STATEMENT", f"insert into {table} values ({key}, null, 1);")
            else:
                emit(pid, who, "ERROR", f'relation "{table}_archive" does not exist at character 15')
                emit(pid, who, "STATEMENT", f"select * from {table}_archive where id = {key};")
        elif r < 0.88:
            new_pid = rng.randrange(20000, 40000)
            user, database = rng.choice(USERS), rng.choice(DATABASES)
            emit(new_pid, "[unknown]@[unknown]", "LOG", f"connection received: host=10.0.{rng.randrange(4)}."
                 f"{rng.randrange(2, 250)} port={rng.randrange(30000, 60000)}")
            emit(new_pid, f"{user}@{database}", "LOG",
                 f"connection authorized: user={user} database={database} application_name=psql")
            sessions[rng.randrange(len(sessions))] = (new_pid, f"{user}@{database}")
        elif r < 0.93:
            emit(pid, who, "LOG", f"process {pid} still waiting for ShareLock on transaction {rng.randrange(10**6, 10**7)} "
                 f"after 1000.{rng.randrange(100, 999)} ms")
            emit(pid, who, "DETAIL", f"Process holding the lock: {rng.randrange(20000, 40000)}. Wait queue: {pid}.")
            emit(pid, who, "CONTEXT", f"while updating tuple (0,{rng.randrange(1, 99)}) in relation \"{table}\"")
        elif r < 0.97:
            emit(rng.randrange(100, 999), "", "LOG", f'automatic vacuum of table "shop.public.{table}": index scans: 1')
            emit(rng.randrange(100, 999), "", "LOG", "checkpoint starting: time")
            emit(rng.randrange(100, 999), "", "LOG", f"checkpoint complete: wrote {rng.randrange(10, 9000)} buffers "
                 f"({rng.random() * 10:.1f}%); 0 WAL file(s) added, 0 removed, 1 recycled; "
                 f"write={rng.random() * 30:.3f} s, sync={rng.random():.3f} s, total={rng.random() * 30:.3f} s")
        else:
            emit(pid, who, "FATAL", f'password authentication failed for user "{who.split("@")[0]}"')
            emit(pid, who, "DETAIL", f'Connection matched pg_hba.conf line {rng.randrange(80, 120)}: '
                 '"host all all 0.0.0.0/0 scram-sha-256"')
    return "".join(out)


WORDS = ["config", "parser", "reader", "writer", "cache", "index", "table", "engine", "client", "server",
         "request", "result", "buffer", "stream", "record", "session", "token", "limit", "retry", "timeout"]
AUTHORS = ["Ada Lovelace <ada@example.org>", "Alan Turing <alan@example.org>",
           "Grace Hopper <grace@example.org>", "Edsger Dijkstra <edsger@example.org>"]


def _code_line(rng):
    a, b = rng.choice(WORDS), rng.choice(WORDS)
    return rng.choice([
        f"    {a}_{b} = self.{a}.get('{b}', {rng.randrange(100)})",
        f"    if {a} is None or len({b}) > {rng.randrange(2, 64)}:",
        f"        return {a}.{b}({rng.choice(WORDS)})",
        f"def {a}_{b}({rng.choice(WORDS)}, {rng.choice(WORDS)}=None):",
        f"    # {a.capitalize()} the {b} before the {rng.choice(WORDS)} is read.",
        f"    log.debug(\"{a} %s {b} %d\", {a}, len({b}))",
        "",
        f"class {a.capitalize()}{b.capitalize()}:",
        f"    raise ValueError(f\"bad {a}: {{{b}!r}}\")",
    ])


def _git_date(t):
    tm = time.gmtime(t)
    return f"{time.strftime('%a %b', tm)} {tm.tm_mday} {time.strftime('%H:%M:%S %Y', tm)} +0000"


def patch_log(size, seed=33):
    """git log -p of a Python project: commits of one to four files, each a
    few hunks with context, removed and added lines."""
    rng = random.Random(seed)
    files = [f"src/{rng.choice(WORDS)}/{rng.choice(WORDS)}_{rng.choice(WORDS)}.py" for _ in range(60)]
    t = 1_709_287_200
    out, total = [], 0
    while total < size:
        t += rng.randrange(600, 90000)
        lines = [f"commit {rng.getrandbits(160):040x}", f"Author: {rng.choice(AUTHORS)}",
                 f"Date:   {_git_date(t)}", "",
                 f"    {rng.choice(['Fix', 'Add', 'Move', 'Rename', 'Drop'])} the {rng.choice(WORDS)} "
                 f"{rng.choice(WORDS)} of {rng.choice(WORDS)}", ""]
        for path in rng.sample(files, rng.randrange(1, 5)):
            lines += [f"diff --git a/{path} b/{path}",
                      f"index {rng.getrandbits(28):07x}..{rng.getrandbits(28):07x} 100644",
                      f"--- a/{path}", f"+++ b/{path}"]
            start = rng.randrange(1, 400)
            for _ in range(rng.randrange(1, 4)):
                before, removed, added, after = 3, rng.randrange(0, 6), rng.randrange(1, 9), 3
                lines.append(f"@@ -{start},{before + removed + after} +{start},{before + added + after} @@ "
                             f"def {rng.choice(WORDS)}_{rng.choice(WORDS)}(self):")
                lines += [" " + _code_line(rng) for _ in range(before)]
                lines += ["-" + _code_line(rng) for _ in range(removed)]
                lines += ["+" + _code_line(rng) for _ in range(added)]
                lines += [" " + _code_line(rng) for _ in range(after)]
                start += rng.randrange(20, 120)
        lines.append("")
        block = "\n".join(lines) + "\n"
        out.append(block)
        total += len(block)
    return "".join(out)


# name: (generator, whether the text is given twice)
INPUTS = {
    "access": (access_log, False),
    "access_twice": (access_log, True),
    "database": (database_log, False),
    "database_twice": (database_log, True),
    "patches": (patch_log, False),
    "patches_twice": (patch_log, True),
}


def make(name, size):
    """The input `name` of about `size` bytes once (the twice inputs: twice that)."""
    generator, twice = INPUTS[name]
    text = generator(size)
    return text + text if twice else text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True, help="directory the inputs are written to")
    parser.add_argument("--mib", type=float, default=4.0, help="size of each input given once")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in INPUTS:
        path = os.path.join(args.out, name + ".log")
        with open(path, "w", encoding="utf-8") as f:
            f.write(make(name, int(args.mib * 1048576)))
        print(f"{path} {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
