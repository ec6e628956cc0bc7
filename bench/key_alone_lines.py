#!/usr/bin/env python3
"""A schema dump, a YAML map of maps, nearly every line of which holds a
secret-named key alone ("password17:", "- api_token3:", '"client_secret8":'),
with plain values nested under some of them as a schema writes them
("type: string", "minLength: 12") and none a secret. Every line that ends in
a key is one a value on a later line could follow, so what reads such lines
for one reads nearly all of this text. The same seed gives the same bytes.

    /usr/bin/python3 bench/key_alone_lines.py --out FILE [--mib 3.3] [--seed 43]
"""
import argparse
import random
import sys

NAMES = ["password", "api_token", "api_key", "client_secret", "db_password", "secret_key", "auth_token",
         "private_key", "passwd", "refresh_token", "dbPassword", "clientSecret", "SMTP_PASSWORD"]
PLAIN = [
    lambda rng: "type: string",
    lambda rng: "type: object",
    lambda rng: "format: password",
    lambda rng: f"minLength: {rng.randrange(8, 64)}",
    lambda rng: "writeOnly: true",
    lambda rng: "nullable: false",
    lambda rng: f"description: the {rng.choice(['gateway', 'mailer', 'worker'])} reads it from the vault",
    lambda rng: f"x-rotate-days: {rng.randrange(1, 365)}",
]


def key(rng, number, item):
    """A secret-named key as a map (or, `item`, a list of maps) writes it,
    alone on its line; `number` keeps it apart from the others, as a
    schema's field names are."""
    name = f"{rng.choice(NAMES)}{number}"
    if rng.random() < 0.1:
        name = f'"{name}"'
    return f"- {name}:" if item else f"{name}:"


def key_alone_lines(size, seed=43):
    """About `size` bytes of the map of maps, cut after a line: a wide map
    of keys, one in ten holding a few keys of its own (a list of maps at
    times), down to a few levels, and one in ten a plain value or two."""
    rng = random.Random(seed)
    lines, total = [], 0

    def block(depth, item):
        indent = "  " * depth
        lines.append(indent + key(rng, len(lines) + 1, item))
        r = rng.random()
        if depth < 3 and r < 0.1:
            items = rng.random() < 0.1
            for _ in range(rng.randrange(1, 4)):
                block(depth + 1, items)
        elif r < 0.2:
            for _ in range(rng.randrange(1, 3)):
                lines.append(indent + "  " + rng.choice(PLAIN)(rng))

    while total < size:
        start = len(lines)
        block(0, False)
        total += sum(len(line) + 1 for line in lines[start:])
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True, help="the file to write")
    parser.add_argument("--mib", type=float, default=3.3)
    parser.add_argument("--seed", type=int, default=43)
    args = parser.parse_args()
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(key_alone_lines(int(args.mib * (1 << 20)), args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
