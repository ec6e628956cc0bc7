"""What a reader of a compressed document gets: the token text, and one legend
line (reference, "=", value, line end) per dictionary entry the text uses,
a shield's ("$Q1", in `aliases`) included."""
import re

REFERENCE = re.compile(r"\$[A-Za-z0-9_]+")
TABLES = {"P": "paths", "D": "directories", "M": "macros", "C": "flags", "Q": "aliases"}


def compact(doc):
    """The token text of a document, references as written."""
    return "".join(t.get("Text") or t.get("DictRef") or t["Marker"]["value"] for t in doc["tokens"])


def reader_bytes(doc):
    maps = doc["dictionary"]
    text = compact(doc)
    total = len(text.encode())
    for ref in set(REFERENCE.findall(text)):
        table = "packages" if ref.startswith("$PK") else TABLES.get(ref[1])
        if table and ref in maps[table]:
            total += len(ref) + 1 + len(maps[table][ref].encode()) + 1
    return total


def unreferenced_entries(doc):
    """The entries of the dictionary that no token refers to, directly or
    through the value of an entry that is referred to, as (map, reference)."""
    maps = doc["dictionary"]

    def table(ref):
        return "packages" if ref.startswith("$PK") else TABLES.get(ref[1])

    used, pending = set(), [compact(doc)]
    while pending:
        for ref in REFERENCE.findall(pending.pop()):
            name = table(ref)
            if name and ref in maps[name] and (name, ref) not in used:
                used.add((name, ref))
                pending.append(maps[name][ref])
    return sorted((name, ref) for name in set(TABLES.values()) | {"packages"}
                  for ref in maps[name] if (name, ref) not in used)
