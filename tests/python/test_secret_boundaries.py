"""End to end through the module: a secret's mask covers the secret and
nothing else. Each case is a text as a tool prints it and what a reader gets
of it, which is also what decompress gives back: every credential masked
with its name and its neighbours readable, every line of plain text back
exactly, and the true forms beside the look-alikes still masked."""
import pytest


def _compact(doc):
    return "".join(value["value"] if isinstance(value, dict) else value
                   for token in doc["tokens"] for value in token.values())


# (text, what a reader gets and decompress restores), one case a row.
CASES = [
    # -- private keys: a key's mask covers its markers and key material --

    # -- a default in a shell expansion is a value --

    # -- the MySQL client by any path, after a prompt or a command prefix --

    # -- a braced value under any password key of a connection string --

    # -- npm's _auth --

    # -- Azure Pipelines and Key Vault variables --

]


@pytest.mark.parametrize("text, expected", CASES)
def test_a_mask_covers_the_secret_and_nothing_else(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert _compact(doc) == expected
    assert back == expected
