#!/usr/bin/env python3
"""A service log each line of which names a word the secret rules look for
("token", "password", "api_key", "client_secret") while none holds a secret:
a variable in place of a token, a password the program already hid, a key
named in prose. Every piece of such a text holds the rules' cues, so what
finds secrets only by their cues searches all of it. The same seed gives the
same bytes.

    /usr/bin/python3 bench/cue_dense_log.py --out FILE [--mib 3.3] [--seed 41]
"""
import argparse
import random
import sys

SERVICES = ["auth-refresher", "gateway", "billing-worker", "scheduler", "config-sync", "mailer"]
LEVELS = ["INFO", "INFO", "INFO", "DEBUG", "WARN"]
TENANTS = [f"t-{n:03d}" for n in range(1, 60)]


def line(rng, i):
    """One log line naming a secret's key word, its value withheld."""
    tenant = rng.choice(TENANTS)
    return rng.choice([
        f"token=${{API_TOKEN}} refreshed for tenant {tenant} (expires in {rng.randrange(60, 7200)}s)",
        "password: ******** accepted from the vault agent",
        f"api_key rotation scheduled for tenant {tenant} in {rng.randrange(1, 30)} days",
        "client_secret is <token> in the sample configuration, not a real value",
        f"session token refreshed for user u{rng.randrange(100000)} after {rng.randrange(1, 900)} ms",
        f"password policy checked for role app_{rng.randrange(40)}: no change",
        f"request {i} carried an expired token, answered 401",
        f"api-key header missing on GET /v2/orders/{rng.randrange(10**6)}, falling back to the session",
        f"secret store reachable, {rng.randrange(1, 400)} keys cached",
    ])


def cue_dense_log(size, seed=41):
    """About `size` bytes of lines that name a secret's key and hold none."""
    rng = random.Random(seed)
    parts, total, i = [], 0, 0
    seconds = 1_797_271_000
    while total < size:
        i += 1
        seconds += rng.randrange(0, 3)
        day, rest = divmod(seconds % (86400 * 28), 86400)
        hour, rest = divmod(rest, 3600)
        minute, sec = divmod(rest, 60)
        text = (f"2026-12-{day + 1:02d}T{hour:02d}:{minute:02d}:{sec:02d}.{rng.randrange(1000):03d}Z "
                f"{rng.choice(LEVELS):<5} {rng.choice(SERVICES)}[{rng.randrange(1000, 9999)}]: "
                f"{line(rng, i)}\n")
        parts.append(text)
        total += len(text)
    return "".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True, help="the file to write")
    parser.add_argument("--mib", type=float, default=3.3)
    parser.add_argument("--seed", type=int, default=41)
    args = parser.parse_args()
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(cue_dense_log(int(args.mib * (1 << 20)), args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
