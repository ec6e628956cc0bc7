import json

import pytest

import quellarix


@pytest.fixture
def roundtrip():
    """Compresses a text and returns (document, restored text)."""
    def run(text):
        out = quellarix.compress(text)
        return json.loads(out), quellarix.decompress(out)
    return run
