#!/usr/bin/env python3
"""Whether two builds' documents differ in their reference numbers alone. For
every file given (and every file under the directories given) both builds'
compact documents are made; where they differ, each document's references
are numbered afresh, form by form, in the order a reader meets them (the
tokens first, then the values of the entries met, then the entries nothing
names, by value), the counts that follow the token bytes (compressed_size,
compressed_tokens, token_savings, the two ratios) are checked against the
tokens and taken again from the renumbered ones, and the two compared once
more. A file whose documents still differ is printed, and the script exits 1.

    /usr/bin/python3 bench/renumbered_documents.py --build DIR --build DIR PATH [PATH ...]
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

from same_documents import builds_and_files

# Writes each file's document to DIR/N.json (N its line number on stdin).
CHILD = r"""
import sys, quellarix
out = sys.argv[1]
for n, path in enumerate(sys.stdin.read().splitlines()):
    text = open(path, "rb").read().decode("utf-8", "replace")
    try:
        document = quellarix.compress(text)
    except Exception as e:  # a refusal is an output too
        document = json.dumps({"raised": type(e).__name__ + ": " + str(e)})
    open(f"{out}/{n}.json", "w", encoding="utf-8", errors="surrogatepass").write(document)
"""

# A reference as the dictionary issues it: the form's letters and a number
# without leading zeros, not run on into a longer word.
REFERENCE = re.compile(r"\$(PK|P|M|C|Q|D)([1-9][0-9]*)(?![A-Za-z0-9_])")
SIZE_FIELDS = ("compressed_size", "compressed_tokens", "token_savings", "compression_ratio", "token_ratio")


def documents(build, files, workdir):
    out = tempfile.mkdtemp(dir=workdir)
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    subprocess.run(["/usr/bin/python3", "-c", "import json\n" + CHILD, out], input="\n".join(files), text=True,
                   env=env, check=True)
    return [open(os.path.join(out, f"{n}.json"), encoding="utf-8", errors="surrogatepass").read()
            for n in range(len(files))]


def strings_of(value):
    """Every string of a JSON value (keys included), in document order."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for item in value:
            yield from strings_of(item)
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from strings_of(item)


def rewritten(value, mapping):
    def one(text):
        return REFERENCE.sub(lambda m: mapping.get(m.group(0), m.group(0)), text)
    if isinstance(value, str):
        return one(value)
    if isinstance(value, list):
        return [rewritten(item, mapping) for item in value]
    if isinstance(value, dict):
        return {one(key): rewritten(item, mapping) for key, item in value.items()}
    return value


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def sizes(doc):
    """The counts of count_output, taken from the document's tokens."""
    size = counted = 0
    for token in doc.get("tokens", []):
        kind, text = token_parts(token)
        if kind == "marker":
            size += len(text.encode("utf-8", "surrogatepass")) + 4
            counted += 2
        elif kind == "ref":
            size += len(text.encode("utf-8", "surrogatepass"))
            counted += 1
        else:
            size += len(text.encode("utf-8", "surrogatepass"))
            counted += len(text.encode("utf-8", "surrogatepass")) // 4
    meta = doc["metadata"]
    original = meta["original_size"]
    tokens = original // 4
    return {"compressed_size": size, "compressed_tokens": counted, "token_savings": max(tokens - counted, 0),
            "compression_ratio": 1.0 if original == 0 else f32(f32(size) / f32(original)),
            "token_ratio": 1.0 if tokens == 0 else f32(f32(counted) / f32(tokens))}


def token_parts(token):
    """(kind, text) of a token as the document writes it: {"Text": text},
    {"DictRef": reference} or {"Marker": {"kind": ..., "value": text}}."""
    (kind, body), = token.items()
    if kind == "Marker":
        return "marker", body["value"]
    return ("ref" if kind == "DictRef" else "text"), body


def canonical(text):
    """The document with its references numbered afresh and its counts taken
    again; None when its counts disagree with its own tokens."""
    doc = json.loads(text)
    if "metadata" not in doc:
        return doc
    meta = doc["metadata"]
    own = sizes(doc)
    for field in SIZE_FIELDS:
        given = meta.get(field)
        if field.endswith("ratio") and given is not None:
            given = f32(given)
        if given != own[field]:
            return None
    entries = {}
    for section, values in doc.get("dictionary", {}).items():
        if isinstance(values, dict):
            for key, value in values.items():
                entries[key] = (section, value)
    order, seen = [], set()

    def meet(strings):
        for s in strings:
            for m in REFERENCE.finditer(s):
                if m.group(0) not in seen:
                    seen.add(m.group(0))
                    order.append(m.group(0))

    meet(strings_of({k: v for k, v in doc.items() if k != "dictionary"}))
    at = 0
    while at < len(order):
        if order[at] in entries:
            meet(strings_of(entries[order[at]][1]))
        at += 1
    for key in sorted((k for k in entries if k not in seen), key=lambda k: (entries[k][0], str(entries[k][1]))):
        meet([key])
    counters, mapping = {}, {}
    for reference in order:
        form = REFERENCE.fullmatch(reference).group(1)
        counters[form] = counters.get(form, 0) + 1
        mapping[reference] = f"${form}{counters[form]}"
    doc = rewritten(doc, mapping)
    doc["metadata"].update(sizes(doc))
    doc["metadata"]["processing_time_ms"] = 0
    return doc


def main():
    args, files = builds_and_files(__doc__)
    with tempfile.TemporaryDirectory(prefix="qx_renumbered_") as workdir:
        a, b = (documents(build, files, workdir) for build in args.build)
    time = re.compile(r'"processing_time_ms":\d+')
    same = renumbered = 0
    differ = []
    for path, x, y in zip(files, a, b):
        if time.sub("", x) == time.sub("", y):
            same += 1
            continue
        cx, cy = canonical(x), canonical(y)
        if cx is not None and cx == cy:
            renumbered += 1
            print("renumbered:", path)
        else:
            differ.append(path)
            print("differs:", path)
    print(f"{len(files)} files: {same} the same documents, {renumbered} the same once renumbered, "
          f"{len(differ)} different")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
