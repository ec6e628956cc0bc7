"""What the library does to real tool output, in the figures a model reader
cares about: how much smaller the text gets, whether anything grew, whether
error lines stay readable and whether planted secrets are masked.

Run from the project root:
    PYTHONPATH=build/python /usr/bin/python3 bench/soundness_report.py [DIR]
DIR defaults to tests/fixtures/real; every file below it is one row.

Size is what a reader needs: the bytes of the token text plus, for every
dictionary entry that text refers to, one legend line (reference, "=", the
expanded value, line end)."""
import json
import os
import re
import statistics
import sys

# Word-bounded error signals: a lower-case letter may not precede a
# lower-case signal ("terror", "-Werror"), but a capitalised signal may end a
# CamelCase name ("AssertionError", "IOError").
SIGNAL = re.compile(
    r"(?i:error|fatal|failed|failure|exception|panic|traceback|abort|denied|rejected|"
    r"segmentation\s+fault)|\b(?:E\d{4}|TS\d{4,5}|CS\d{4})\b")
SIGNAL_WORDS = {"error", "errors", "fatal", "failed", "failure", "failures", "exception",
                "exceptions", "panic", "panicked", "traceback", "abort", "aborted", "aborting",
                "denied", "rejected", "conflict", "conflicts", "segmentation", "fault"}
# A conflict as version-control tools report one: "CONFLICT" in capitals, a
# conflict with where or how it came up after it ("Merge conflict in x",
# "conflicts while merging"), or an unresolved one; not one in prose
# ("resolve all conflicts"), after "no" or a zero, nor a count of them.
CONFLICT = re.compile(r"\b[Cc][Oo][Nn][Ff][Ll][Ii][Cc][Tt][Ss]?\b", re.ASCII)
CONFLICT_HAPPENED = re.compile(r"[ \t]+(?:in|on|while|during|found|discovered|detected|encountered)\b",
                               re.ASCII | re.IGNORECASE)
CONFLICT_UNRESOLVED = re.compile(r"\b(?:unresolved|had)[ \t]+(?:[a-z]+[ \t]+)?$", re.ASCII | re.IGNORECASE)
CONFLICT_NONE = re.compile(r"(?:\b(?:no|without)|(?:^|[^\w.,])0+)[ \t]+$", re.IGNORECASE)
WORD = re.compile(r"\w+")
ANSI = re.compile(r"\x1b(?:[@-Z\\-_]|\[[0-?]*[ -/]*[@-~])|\[[0-9;]*m")
REFERENCE = re.compile(r"\$[A-Za-z0-9_]+")

# Secrets of every kind the redaction rules know, planted into copies.
PLANTED = [
    ("github token", "git push https://ghp_Qx7PlantedGitHubToken0123456789abcdef@github.com/o/r\n",
     "ghp_Qx7PlantedGitHubToken0123456789abcdef"),
    ("password", "password=Qx7PlantedPassword99\n", "Qx7PlantedPassword99"),
    ("mongodb url", "replica mongodb+srv://ops:Qx7mgPlantedPass@cluster0.example.net/app\n", "Qx7mgPlantedPass"),
    ("aws key id", "deploy key AKIAQX7EXAMPLE4KEY9Z in use\n", "AKIAQX7EXAMPLE4KEY9Z"),
    ("aws secret", "aws_secret_access_key = wJalrXUtnFEMIqK7MDENGbPxRfiCYzEXAMPLEKEY\n",
     "wJalrXUtnFEMIqK7MDENGbPxRfiCYzEXAMPLEKEY"),
    ("bearer token", "curl -H 'Authorization: Bearer qx7TOKENvalue0123456789abcdef' https://api.test\n",
     "qx7TOKENvalue0123456789abcdef"),
    ("private key", "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEAqxQX7plantedKEYmaterialLINEone\n"
     "Zm9vYmFyYmF6cXV4cGxhbnRlZGtleW1hdGVyaWFsdHdv\n-----END RSA PRIVATE KEY-----\n",
     "MIIEpAIBAAKCAQEAqxQX7plantedKEYmaterialLINEone"),
    ("postgres url", "DATABASE_URL=postgres://shop:Qx7pgPlantedPass@db.internal:5432/shop\n",
     "Qx7pgPlantedPass"),
    ("mysql url", "mysql://report:Qx7myPlantedPass@10.0.0.7/app\n", "Qx7myPlantedPass"),
    ("redis url", "cache at redis://default:Qx7rdPlantedPass@cache:6379/0\n", "Qx7rdPlantedPass"),
    ("https url", "    conn = connect('https://admin:Qx7HttpsPlantedPass@api.example.test')\n", "Qx7HttpsPlantedPass"),
    ("ftp url", "mirror ftp://backup:Qx7FtpPlantedPass@files.example.test:2121/nightly/\n", "Qx7FtpPlantedPass"),
    ("amqp url", "broker amqp://app:Qx7AmqpPlantedPass@mq.internal:5672/ connected\n", "Qx7AmqpPlantedPass"),
    ("git+https url", "pip install git+https://ci:Qx7GitPlusPlantedPass@git.example.test/grp/pkg.git@v1\n",
     "Qx7GitPlusPlantedPass"),
    ("ssh url", "ssh://deploy:Qx7SshPlantedPass@[2001:db8::7]:2222/srv\n", "Qx7SshPlantedPass"),
    ("oauth2 url", "git clone https://oauth2:Qx7glpatPlantedToken0@gitlab.example.test/g/p.git\n",
     "Qx7glpatPlantedToken0"),
    ("token-only url", "remote https://Qx7a1B2c3D4e5F6g7H8PlantedTok@git.example.test/o/r.git\n",
     "Qx7a1B2c3D4e5F6g7H8PlantedTok"),
    ("key id and secret", "upload using AKIAQX7PLANTEDPAIR01:Qx7wJalrXUtnFEMIK7MDENGbPxRfiCYPlanted01 to s3://b/x\n",
     "Qx7wJalrXUtnFEMIK7MDENGbPxRfiCYPlanted01"),
    ("basic authorization", "curl -sS -H 'Authorization: Basic UXg3UGxhbnRlZEJhc2ljQ3JlZA==' https://api.test\n",
     "UXg3UGxhbnRlZEJhc2ljQ3JlZA"),
    ("curl user", "curl -u deploy:Qx7CurlPlantedPass https://api.example.test/v1\n", "Qx7CurlPlantedPass"),
    ("vendor token", "stripe key sk_live_Qx7PlantedStripeKey0123 loaded\n", "Qx7PlantedStripeKey0123"),
    ("slash value", "{\"SecretAccessKey\": \"/Qx7PlantedSlashValue0123456789abcdef\"}\n",
     "Qx7PlantedSlashValue0123456789abcdef"),
    ("pgp private key", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGXqQx7PlantedPgpKeyBodyLine0123456789abcdef\n"
     "=Qx7P\n-----END PGP PRIVATE KEY BLOCK-----\n", "Qx7PlantedPgpKeyBodyLine0123456789abcdef"),
    ("odbc password", "Driver={ODBC Driver 18};Server=db;Uid=app;Pwd=Qx7OdbcPlantedPass9;Encrypt=yes;\n",
     "Qx7OdbcPlantedPass9"),
    ("azure account key", "AccountName=shop;AccountKey=Qx7AzurePlantedKey0123456789abcdef+/==;EndpointSuffix=x\n",
     "Qx7AzurePlantedKey0123456789abcdef"),
    ("docker login", "docker login -u ci-bot -p Qx7DockerPlantedPass registry.example.com\n", "Qx7DockerPlantedPass"),
    ("mysql password", "mysql -h db -u root -pQx7MysqlPlantedPass shop\n", "Qx7MysqlPlantedPass"),
    ("netrc", "machine api.example.test login ci-bot password Qx7NetrcPlantedPass\n", "Qx7NetrcPlantedPass"),
    ("cookie", "Cookie: sessionid=Qx7CookiePlantedSession01; theme=dark\n", "Qx7CookiePlantedSession01"),
    ("prefixed token", "publish with npm_Qx7PlantedNpmToken0123456789abcdefgh ok\n",
     "Qx7PlantedNpmToken0123456789abcdefgh"),
    ("slack webhook", "post https://hooks.slack.com/services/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1\n",
     "Qx7PlantedWebhookSecret01"),
]


CODE = re.compile(r"E\d{4}|TS\d{4,5}|CS\d{4}")
STAMP = re.compile(r"^[ \t]*\[?(?:\d{4}[-/]\d{2}[-/]\d{2}[tT ]\d{2}:\d{2}:\d{2}(?:[.,]\d+)?(?:[zZ]|[+-]\d{2}:?\d{2})?"
                   r"(?: [A-Za-z]{3,4}\b)?|[A-Za-z]{3} +\d{1,2} \d{2}:\d{2}:\d{2})\]?")
ESCAPE = re.compile(r"\\[ntrbfu]")


def reports_conflict(line):
    for m in CONFLICT.finditer(line):
        before, after = line[:m.start()], line[m.end():]
        if CONFLICT_NONE.search(before) or re.match(r"[ \t]*[=:][ \t]*[\"']?\d", after):
            continue
        if m.group(0).isupper() or CONFLICT_HAPPENED.match(after) or CONFLICT_UNRESOLVED.search(before):
            return True
    return False


def inside_name(line, start, end, word):
    """Whether the signal word from start to end is a piece of a name: joined
    by "_" to another word ("error_handler", "EXIT_FAILURE"), or, unless in
    capitals, by "-", "." or "/" ("error-chain", "failures.md",
    "src/error/mod.rs", "non-fatal"), or running on into a camelCase hump
    ("errorHandler"). A dotted path ending in the word names an exception's
    class and stays a signal."""
    hump = False
    while end < len(line) and line[end].isascii() and line[end].isalpha():
        hump = hump or (line[end].isupper() and line[end - 1].islower())
        end += 1
    before = line[start - 1] if start > 0 else " "
    after = line[end] if end < len(line) else " "
    if before == "_" or after == "_":
        return True
    if not any(c.islower() for c in word):
        return False
    if hump:
        return True
    if after in "-./" and end + 1 < len(line) and (line[end + 1].isalnum() or line[end + 1] == "_"):
        return True
    return before == "/" or (before == "-" and start >= 2 and line[start - 2].isalnum())


def is_signal_line(line):
    """An error signal: a signal word starting a word (or closing a CamelCase
    name) that names no count ("errors=0"), follows no count of zero
    ("0 failed"), closes no markup element and stands inside no name, a
    reported conflict, or a compiler code."""
    if reports_conflict(line):
        return True
    for m in SIGNAL.finditer(line):
        start, word = m.start(), m.group(0)
        if CODE.fullmatch(word):
            return True
        camel = word[0].isupper() and len(word) > 1 and word[1].islower()
        if start > 0 and line[start - 1].isalnum() and not camel:
            continue
        if line[max(0, start - 2):start] == "</":
            continue
        if inside_name(line, start, m.end(), word):
            continue
        if re.match(r"[A-Za-z]*[ \t]*[=:][ \t]*[\"']?\d", line[m.end():]):
            continue
        if re.search(r"(?<![\w.])0[ \t]+$", line[:start]):
            continue
        return True
    return False


def words_of(line):
    return [(w.group(0).lower(), w.start()) for w in WORD.finditer(ESCAPE.sub("  ", line))]


def distinctive_words(line):
    """The words that tell a reader which line it is: no leading timestamp,
    no field or tag names, two letters at least (or a compiler code), no
    signal words."""
    stamp = STAMP.match(line)
    if stamp:
        line = line[stamp.end():]
    out = set()
    for word, at in words_of(line):
        end = at + len(word)
        tag = line[at - 1:at] == "<" or line[max(0, at - 2):at] == "</"
        key = (line[end:end + 1] == "=" and line[end + 1:end + 2] != "=") or \
            (line[end:end + 1] == '"' and line[end + 1:].lstrip().startswith(":"))
        letters = sum(c.isalpha() for c in word)
        hex_id = re.fullmatch(r"[0-9a-f]+", word) and re.search(r"\d", word)
        tells = len(word.encode()) >= 3 and ((letters >= 2 and not hex_id) or CODE.fullmatch(word.upper()))
        if not tag and not key and tells and word not in SIGNAL_WORDS:
            out.add(word)
    return out


def readable(view_lines, views, line, words):
    if not words:
        stamp = STAMP.match(line)
        says = line[stamp.end():] if stamp else line
        return any(says.strip() in v for v in views)
    needed = (3 * len(words) + 3) // 4
    return any(len(words & have) >= needed for have in view_lines)


def resolver(dictionary):
    maps = {k: dictionary.get(k) or {} for k in ("paths", "packages", "macros", "directories", "flags", "aliases")}

    def one(ref):
        if ref.startswith("$PK"):
            return maps["packages"].get(ref)
        # A shield reads as its legend line says, like any reference.
        table = {"P": "paths", "D": "directories", "M": "macros", "C": "flags", "Q": "aliases"}.get(ref[1:2])
        return maps[table].get(ref) if table else None

    def expand(text):
        for _ in range(10):
            changed = False

            def sub(m):
                nonlocal changed
                value = one(m.group(0))
                if value is None:
                    return m.group(0)
                changed = True
                return value
            text = REFERENCE.sub(sub, text)
            if not changed:
                break
        return text
    return one, expand


def reader_size(doc):
    """Token text plus one legend line per referenced entry."""
    one, expand = resolver(doc["dictionary"])
    size, refs = 0, set()
    for token in doc["tokens"]:
        (kind, value), = token.items()
        text = value["value"] if kind == "Marker" else value
        size += len(text.encode()) + (4 if kind == "Marker" else 0)
        refs.update(REFERENCE.findall(text))
    for ref in refs:
        value = one(ref)
        if value is not None:
            size += len(ref) + 1 + len(expand(value).encode()) + 1
    return size


def reader_text(doc):
    _, expand = resolver(doc["dictionary"])
    parts = []
    for token in doc["tokens"]:
        (kind, value), = token.items()
        parts.append(value["value"] if kind == "Marker" else value)
    return expand("".join(parts))


def lost_error_lines(text, doc):
    """Error lines that neither the compact text (references expanded) nor
    the restored text keeps readable."""
    # Imported where used: mask_changes.py takes this file's helpers in a
    # process that loads no build (it compares two).
    import quellarix
    views = [reader_text(doc), quellarix.decompress(json.dumps(doc))]
    view_lines = [{w for w, _ in words_of(line)} for view in views for line in view.splitlines()]
    lines = ANSI.sub("", text).splitlines()
    signal, lost = 0, []
    for i, line in enumerate(lines):
        if not is_signal_line(line):
            continue
        signal += 1
        if not readable(view_lines, views, line, without_common(distinctive_words(line), paragraph(lines, i))):
            lost.append(line)
    return signal, lost


def paragraph(lines, i):
    """The lines around line i up to the blank lines: the slice it is in."""
    first, last = i, i
    while first > 0 and lines[first - 1].strip():
        first -= 1
    while last + 1 < len(lines) and lines[last + 1].strip():
        last += 1
    return lines[first:last + 1]


def without_common(words, lines):
    """Words on more than half of the lines (of four or more) tell no line
    apart; they go unless none would be left."""
    if len(lines) < 4:
        return words
    line_words = [{w for w, _ in words_of(line)} for line in lines]
    telling = {w for w in words if 2 * sum(w in have for have in line_words) <= len(lines)}
    return telling or words


def planted(text):
    """The text with every planted secret on lines of its own, spread over it
    (a last line without a line feed gets one, as a secret glued to it would
    be a secret of another form)."""
    lines = text.splitlines(keepends=True)
    if lines and not lines[-1].endswith(("\n", "\r")):
        lines[-1] += "\n"
    step = max(1, len(lines) // (len(PLANTED) + 1))
    out = []
    for i, line in enumerate(lines):
        out.append(line)
        k = i // step
        if i % step == step - 1 and k < len(PLANTED):
            out.append(PLANTED[k][1])
    placed = len([1 for i in range(len(lines)) if i % step == step - 1 and i // step < len(PLANTED)])
    for rest in PLANTED[placed:]:
        out.append(rest[1])
    return "".join(out)


def files_below(root):
    return sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)


def read_input(path):
    """A file's text as every row reads it: invalid UTF-8 replaced, line ends
    as written."""
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        return f.read()


def main():
    import quellarix
    root = sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/real"
    files = files_below(root)
    rows, reductions = [], []
    total_in = total_out = grown = signal_total = kept_total = 0
    secrets_total = secrets_masked = 0
    for path in files:
        text = read_input(path)
        if not text:
            continue
        doc = json.loads(quellarix.compress(text))
        n_in, n_out = len(text.encode()), reader_size(doc)
        signals, lost = lost_error_lines(text, doc)
        planted_doc = quellarix.compress(planted(text))
        masked = sum(1 for _, _, secret in PLANTED if secret not in planted_doc)
        total_in += n_in
        total_out += n_out
        grown += n_out > n_in
        signal_total += signals
        kept_total += signals - len(lost)
        secrets_total += len(PLANTED)
        secrets_masked += masked
        reductions.append(1 - n_out / n_in)
        rows.append((os.path.relpath(path, root), n_in, n_out, signals, len(lost), masked))
        for line in lost:
            print(f"  lost in {os.path.relpath(path, root)}: {line.strip()[:100]}", file=sys.stderr)
    width = max((len(r[0]) for r in rows), default=4)
    print(f"{'file':<{width}}  {'in':>7}  {'out':>7}  {'saved':>6}  errors kept  secrets masked")
    for name, n_in, n_out, signals, lost, masked in rows:
        print(f"{name:<{width}}  {n_in:>7}  {n_out:>7}  {1 - n_out / n_in:>6.1%}  "
              f"{signals - lost:>5}/{signals:<5}  {masked}/{len(PLANTED)}")
    if rows:
        print(f"\nfiles: {len(rows)}   total reduction: {1 - total_out / total_in:.1%}   "
              f"median reduction: {statistics.median(reductions):.1%}   files that grow: {grown}")
        print(f"error lines kept: {kept_total}/{signal_total}   secrets masked: {secrets_masked}/{secrets_total}")


if __name__ == "__main__":
    main()
