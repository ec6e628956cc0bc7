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
    pytest.param('pem = "-----BEGIN PRIVATE KEY-----\\n"\n'
                 'pem += "-----END PRIVATE KEY-----\\n"\n'
                 'raise ValueError("error: no key loaded")\n'
                 '    -----END PRIVATE KEY-----\n',
                 'pem = "-----BEGIN PRIVATE KEY-----\\n"\n'
                 'pem += "-----END PRIVATE KEY-----\\n"\n'
                 'raise ValueError("error: no key loaded")\n'
                 '    -----END PRIVATE KEY-----\n',
                 id="key-code-between-markers-stays"),
    pytest.param('pem = "-----BEGIN PRIVATE KEY-----\\n"\n'
                 'pem += "-----END PRIVATE KEY-----\\n"\n'
                 'raise ValueError("error: no key loaded")\n'
                 'KEY = """\n-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\n'
                 'Qx7PlantedKeyBodyLine0123456789abcdef+/\n-----END PRIVATE KEY-----\n"""\n',
                 'pem = "-----BEGIN PRIVATE KEY-----\\n"\n'
                 'pem += "-----END PRIVATE KEY-----\\n"\n'
                 'raise ValueError("error: no key loaded")\n'
                 'KEY = """\n[PK]\n"""\n',
                 id="key-after-code-lines"),
    pytest.param("Receiving objects:  74% (860/1161) -----BEGIN PGP PRIVATE KEY BLOCK-----\n\n"
                 "lQOYBGXqQx7PlantedPgpKeyBodyLine0123456\n=Qx7P\n-----END PGP PRIVATE KEY BLOCK-----\n"
                 "Receiving objects: 100% (1161/1161), done.\n",
                 "Receiving objects:  74% (860/1161) [PK]\n"
                 "Receiving objects: 100% (1161/1161), done.\n",
                 id="key-armoured-glued-to-a-progress-line"),
    pytest.param("$ openssl genpkey -algorithm RSA\n-----BEGIN PRIVATE KEY-----\n"
                 "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\nQx7PlantedKeyBodyLine0123456789abcdef+/\n"
                 "-----END PRIVATE KEY-----\n$ ls\nkey.pem\n",
                 "$ openssl genpkey -algorithm RSA\n[PK]\n$ ls\nkey.pem\n",
                 id="key-complete-pem"),
    pytest.param("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,5D1A8E3C9F6B2A70\n\n"
                 "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\nQx7PlantedKeyBodyLine0123456789abcdef+/\n"
                 "-----END RSA PRIVATE KEY-----\nwriting RSA key\n",
                 "[PK]\nwriting RSA key\n",
                 id="key-encrypted-pem-headers"),
    pytest.param("$ gpg --export-secret-keys --armor ci@example.test\n-----BEGIN PGP PRIVATE KEY BLOCK-----\n"
                 "Version: GnuPG v2\nComment: ci signing key\n\nlQOYBGXqQx7PlantedPgpKeyBodyLine0123456\n=Qx7P\n"
                 "-----END PGP PRIVATE KEY BLOCK-----\n$ echo done\n",
                 "$ gpg --export-secret-keys --armor ci@example.test\n[PK]\n$ echo done\n",
                 id="key-armoured-pgp-with-headers"),
    pytest.param("-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2\nComment: ci signing key\n\n"
                 "gpg: error: no secret key\n-----END PGP PRIVATE KEY BLOCK-----\n",
                 "-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2\nComment: ci signing key\n\n"
                 "gpg: error: no secret key\n-----END PGP PRIVATE KEY BLOCK-----\n",
                 id="key-headers-without-material-stay"),
    pytest.param("$ head -3 deploy.pem\n-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\n"
                 "Qx7PlantedKeyBodyLine0123456789abcdef+/\n$ wc -l deploy.pem\n",
                 "$ head -3 deploy.pem\n[PK]\n$ wc -l deploy.pem\n",
                 id="key-cut-short"),
    pytest.param("-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\n"
                 "main.c:12:5: error: expected ';' before '}' token\n"
                 "Qx7PlantedKeyBodyLine0123456789abcdef+/\n-----END PRIVATE KEY-----\n",
                 "[PK]\nmain.c:12:5: error: expected ';' before '}' token\n"
                 "Qx7PlantedKeyBodyLine0123456789abcdef+/\n-----END PRIVATE KEY-----\n",
                 id="key-cut-short-by-a-compiler-line"),
    pytest.param("tls:\n  private_key: |\n    -----BEGIN EC PRIVATE KEY-----\n"
                 "    MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\n    Qx7PlantedKeyBodyLine0123456789abcdef+/\n"
                 "    -----END EC PRIVATE KEY-----\n  port: 8443\n",
                 "tls:\n  private_key: |\n    [PK]\n  port: 8443\n",
                 id="key-in-a-yaml-block"),
    pytest.param('{"type": "service_account", "private_key": "-----BEGIN PRIVATE KEY-----\\n'
                 'MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\nQx7PlantedKeyBodyLine0123456789abcdef+/\\n'
                 '-----END PRIVATE KEY-----\\n", "client_email": "ci@example.test"}\n',
                 '{"type": "service_account", "private_key": "[PK]\\n", "client_email": "ci@example.test"}\n',
                 id="key-in-a-one-line-json-string"),
    pytest.param('KEY = ("-----BEGIN PRIVATE KEY-----\\n"\n       "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\n"\n'
                 '       "Qx7PlantedKeyBodyLine0123456789abcdef+/\\n"\n'
                 '       "-----END PRIVATE KEY-----\\n")\nsign(KEY)\n',
                 'KEY = ("[PK]\\n")\nsign(KEY)\n',
                 id="key-in-quoted-strings-with-escapes"),
    pytest.param('pem = "-----BEGIN PRIVATE KEY-----\\n" + body + "-----END PRIVATE KEY-----\\n"\nsign(pem)\n',
                 'pem = "-----BEGIN PRIVATE KEY-----\\n" + body + "-----END PRIVATE KEY-----\\n"\nsign(pem)\n',
                 id="key-built-by-code-stays"),
    pytest.param("2024-05-02T10:11:00.1234567Z -----BEGIN PRIVATE KEY-----\n"
                 "2024-05-02T10:11:00.1234571Z MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\n"
                 "2024-05-02T10:11:00.1234602Z Qx7PlantedKeyBodyLine0123456789abcdef+/\n"
                 "2024-05-02T10:11:00.1234633Z -----END PRIVATE KEY-----\n"
                 "2024-05-02T10:11:01.0000000Z Deploy key written\n",
                 "2024-05-02T10:11:00.1234567Z [PK]\n2024-05-02T10:11:01.0000000Z Deploy key written\n",
                 id="key-under-time-stamps"),
    pytest.param("+ -----BEGIN PRIVATE KEY-----\n+ MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\n"
                 "+ Qx7PlantedKeyBodyLine0123456789abcdef+/\n+ -----END PRIVATE KEY-----\n+ chmod 600 deploy.pem\n",
                 "+ [PK]\n+ chmod 600 deploy.pem\n",
                 id="key-under-a-trace-prefix"),
    pytest.param("Writing objects:  19% (10/52)\r-----BEGIN PRIVATE KEY-----\n"
                 "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\nQx7PlantedKeyBodyLine0123456789abcdef+/\n"
                 "-----END PRIVATE KEY-----\n"
                 "Writing objects:  21% (11/52)\r\n",
                 "Writing objects:  19% (10/52)\r[PK]\nWriting objects:  21% (11/52)\r\n",
                 id="key-after-a-redraw"),
    pytest.param("hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline\n"
                 "error: Load key \"deploy\": invalid format\n",
                 "hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline\n"
                 "error: Load key \"deploy\": invalid format\n",
                 id="key-hint-naming-a-marker-stays"),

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
