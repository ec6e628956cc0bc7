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
