"""Compresses a log through the quellarix module and prints the compact text
and the size and token figures of the result."""
import json
import sys

import quellarix


def main(path: str) -> int:
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    document = json.loads(quellarix.compress(text))
    # A token has one member: Text and DictRef hold their text, a Marker
    # holds it in its "value".
    compact = "".join(
        value["value"] if isinstance(value, dict) else value
        for token in document["tokens"] for value in token.values()
    )
    meta = document["metadata"]
    print("---- compact text ----")
    print(compact)
    print("---- figures ----")
    for key in ("original_size", "compressed_size", "original_tokens",
                "compressed_tokens", "token_savings", "compression_ratio",
                "token_ratio", "slice_count", "processing_time_ms"):
        print(f"{key}: {meta[key]}")
    dictionary = {k: v for k, v in document["dictionary"].items() if v}
    if dictionary:
        print("dictionary:", json.dumps(dictionary, ensure_ascii=False))
    restored = quellarix.decompress(json.dumps(document, ensure_ascii=False))
    print(f"restored {len(restored.encode())} bytes "
          f"({'identical to' if restored == text else 'differs from'} the input)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "samples/build.log"))
