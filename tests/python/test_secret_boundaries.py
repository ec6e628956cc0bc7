"""End to end through the module: a secret's mask covers the secret and
nothing else. Each case is a text as a tool prints it and what a reader gets
of it, which is also what decompress gives back: every credential masked
with its name and its neighbours readable, every line of plain text back
exactly, and the true forms beside the look-alikes still masked."""
import pytest


def _compact(doc):
    return "".join(value["value"] if isinstance(value, dict) else value
                   for token in doc["tokens"] for value in token.values())


def _key_lines(tag):
    """A key's lines of material as a key writes them: 64 bytes of base64, the
    last line shorter."""
    body = "Qx7" + tag + "PlantedKeyMaterialAbCdEfGhIjKlMnOpQrStUvWxYz0123456789+/AbCdEfGhIjKl"
    return ["MIIE" + body[:60], "MIIE" + body[10:70], "Qx7" + tag + "LastLine=="]


OLD_KEY = _key_lines("Old")
NEW_KEY = _key_lines("New")
KEY_MATERIAL = OLD_KEY + NEW_KEY
RSA_BEGIN = "-----BEGIN RSA PRIVATE KEY-----"
RSA_END = "-----END RSA PRIVATE KEY-----"


def _lines(*lines):
    return "".join(line + "\n" for line in lines)


def _framed(frame, lines):
    """Each line written into `frame` ("{}" where the line goes; "{n}" counts
    the lines, "{z}" a time's fraction that drops a digit each line)."""
    return [frame.format(line, n=n, z="12345678"[:8 - n]) for n, line in enumerate(lines)]


_KEY = [RSA_BEGIN] + OLD_KEY + [RSA_END]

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
                 "[PK]\nmain.c:12:5: error: expected ';' before '}' token\n[PK]\n",
                 id="key-with-a-compiler-line-inside"),
    pytest.param("-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\n"
                 "main.c:12:5: error: expected ';' before '}' token\n  12 |   }\n     |   ^\n"
                 "Qx7PlantedKeyBodyLine0123456789abcdef+/\n-----END PRIVATE KEY-----\n",
                 "[PK]\nmain.c:12:5: error: expected ';' before '}' token\n  12 |   }\n     |   ^\n"
                 "Qx7PlantedKeyBodyLine0123456789abcdef+/\n-----END PRIVATE KEY-----\n",
                 id="key-cut-short-by-three-compiler-lines"),
    pytest.param("+ grep -q -- \"-----BEGIN PGP PRIVATE KEY BLOCK-----\" signing.asc\n"
                 "+ gpg --batch --import signing.asc\nimported\n"
                 "+ grep -q -- \"-----END PGP PRIVATE KEY BLOCK-----\" signing.asc\n",
                 "+ grep -q -- \"-----BEGIN PGP PRIVATE KEY BLOCK-----\" signing.asc\n"
                 "+ gpg --batch --import signing.asc\nimported\n"
                 "+ grep -q -- \"-----END PGP PRIVATE KEY BLOCK-----\" signing.asc\n",
                 id="key-markers-grepped-stay"),

    # -- a key's material is masked whatever frames its lines --
    pytest.param(_lines("commit 5d1a8e3c9f6b2a70e1f4c2d9b8a7e6f5d4c3b2a1", "Author: Ci <ci@example.test>", "",
                        "    rotate the deploy key", "", "diff --git a/deploy.pem b/deploy.pem",
                        "index 3b18e51..a2c4f0d 100644", "--- a/deploy.pem", "+++ b/deploy.pem", "@@ -1,5 +1,5 @@",
                        " " + RSA_BEGIN, *_framed("-{}", OLD_KEY), *_framed("+{}", NEW_KEY), " " + RSA_END),
                 _lines("commit 5d1a8e3c9f6b2a70e1f4c2d9b8a7e6f5d4c3b2a1", "Author: Ci <ci@example.test>", "",
                        "    rotate the deploy key", "", "diff --git a/deploy.pem b/deploy.pem",
                        "index 3b18e51..a2c4f0d 100644", "--- a/deploy.pem", "+++ b/deploy.pem", "@@ -1,5 +1,5 @@",
                        " [PK]"),
                 id="key-rotated-in-a-diff"),
    pytest.param(_lines(*_framed("2024-05-01T10:00:00.1{z}9Z {}", _KEY), "2024-05-01T10:00:01Z error: key rejected"),
                 _lines("2024-05-01T10:00:00.1123456789Z [PK]", "2024-05-01T10:00:01Z error: key rejected"),
                 id="key-under-time-stamps-of-varying-width"),
    pytest.param(_lines("7:# deploy key", *_framed("{n}:{}", _KEY), "13:error: trailing data")
                 .replace("0:-", "8:-").replace("\n1:", "\n9:").replace("\n2:", "\n10:").replace("\n3:", "\n11:")
                 .replace("\n4:", "\n12:"),
                 _lines("7:# deploy key", "8:[PK]", "13:error: trailing data"),
                 id="key-under-grep-n-past-line-nine"),
    pytest.param(_lines(*_framed("{}$", _KEY), "$", "error: no key$"), _lines("[PK]$", "$", "error: no key$"),
                 id="key-under-cat-A"),
    pytest.param(_lines("{", '  "key": [', *_framed('    "{}",', _KEY[:-1]), '    "' + RSA_END + '"', "  ],",
                        '  "error": "key rejected"', "}"),
                 _lines("{", '  "key": [', '    "[PK]"', "  ],", '  "error": "key rejected"', "}"),
                 id="key-in-a-json-list"),
    pytest.param(_lines("KEY_LINES = [", *_framed("    '{}',", _KEY), "]", "raise ValueError('error: no key loaded')"),
                 _lines("KEY_LINES = [", "    '[PK]',", "]", "raise ValueError('error: no key loaded')"),
                 id="key-in-a-python-list"),
    pytest.param(_lines('   "source": [', '    "pem = \\"\\"\\"\\n",', *_framed('    "{}\\n",', _KEY),
                        '    "\\"\\"\\""', "   ]"),
                 _lines('   "source": [', '    "pem = \\"\\"\\"\\n",', '    "[PK]\\n",', '    "\\"\\"\\""', "   ]"),
                 id="key-in-a-notebook-cell"),
    pytest.param(_lines(*_framed('{{"ts": "2024-05-01T10:00:0{n}.{z}Z", "level": "debug", "msg": "    {}"}}', _KEY),
                        '{"ts": "2024-05-01T10:00:09.9Z", "level": "error", "msg": "error: key rejected"}'),
                 _lines('{"ts": "2024-05-01T10:00:00.12345678Z", "level": "debug", "msg": "    [PK]"}',
                        '{"ts": "2024-05-01T10:00:09.9Z", "level": "error", "msg": "error: key rejected"}'),
                 id="key-logged-a-json-record-a-line"),
    pytest.param(_lines(*_framed('{{"log":"{}\\n","stream":"stdout","time":"2024-05-01T10:00:00.{z}Z"}}', _KEY),
                        '{"log":"error: key rejected\\n","stream":"stderr","time":"2024-05-01T10:00:01.5Z"}'),
                 _lines('{"log":"[PK]\\n","stream":"stdout","time":"2024-05-01T10:00:00.1234Z"}',
                        '{"log":"error: key rejected\\n","stream":"stderr","time":"2024-05-01T10:00:01.5Z"}'),
                 id="key-in-docker-json-file"),
    pytest.param(_lines(*_framed('ts=2024-05-01T10:00:0{n} level=debug msg="{}" caller=keys.go:4{n}', _KEY),
                        'ts=2024-05-01T10:00:09 level=error msg="error: key rejected"'),
                 _lines('ts=2024-05-01T10:00:00 level=debug msg="[PK]" caller=keys.go:44',
                        'ts=2024-05-01T10:00:09 level=error msg="error: key rejected"'),
                 id="key-in-logfmt"),
    pytest.param(_lines(*_framed("[2024-05-01 10:00:0{n}] {} (stdout)", _KEY), "[2024-05-01 10:00:09] error: key rejected"),
                 _lines("[2024-05-01 10:00:00] [PK] (stdout)", "[2024-05-01 10:00:09] error: key rejected"),
                 id="key-under-a-prefix-and-a-suffix"),
    pytest.param('{"code": "k = \\"' + '\\\\n\\" +\\n  \\"'.join(_KEY) + '\\\\n\\"\\n", "error": "no key loaded"}\n',
                 '{"code": "k = \\"[PK]\\\\n\\"\\n", "error": "no key loaded"}\n',
                 id="key-in-strings-inside-a-string"),
    pytest.param(_lines('const KEY: &str = "' + RSA_BEGIN + '\\n\\', *_framed("{}\\n\\", OLD_KEY), RSA_END + '\\n";',
                        'panic!("error: no key loaded");'),
                 _lines('const KEY: &str = "[PK]\\n";', 'panic!("error: no key loaded");'),
                 id="key-in-a-rust-string-continued-at-each-line-end"),
    pytest.param(_lines('pem = ("' + RSA_BEGIN + '\\n"', '       "' + OLD_KEY[0] + '\\nMIIEpAIB" + tag +',
                        '       "' + OLD_KEY[1] + '\\n"', '       "' + OLD_KEY[2] + '\\n' + RSA_END + '")',
                        'raise ValueError("error: no key loaded")'),
                 _lines('pem = ("[PK]")', 'raise ValueError("error: no key loaded")'),
                 id="key-joined-with-a-variable"),
    pytest.param(_lines("Dec 01 10:00:00 web keysync[2231]: loaded -----BEGIN EC PRIVATE KEY-----",
                        *_framed("Dec 01 10:00:00 web keysync[2231]: {}", OLD_KEY),
                        "Dec 01 10:00:00 web keysync[2231]: -----END EC PRIVATE KEY-----",
                        "Dec 01 10:00:01 web keysync[2231]: error: key rejected"),
                 _lines("Dec 01 10:00:00 web keysync[2231]: loaded [PK]",
                        "Dec 01 10:00:01 web keysync[2231]: error: key rejected"),
                 id="key-begin-glued-under-journald"),
    pytest.param(_lines(*_framed("Dec 01 10:00:00 web gpg[88]: {}",
                                 ["-----BEGIN PGP PRIVATE KEY BLOCK-----", "Version: GnuPG v2", "Comment: ci key"]),
                        "Dec 01 10:00:00 web gpg[88]:",
                        *_framed("Dec 01 10:00:00 web gpg[88]: {}",
                                 ["lQOY" + NEW_KEY[0][4:], NEW_KEY[1], "=Qx7P", "-----END PGP PRIVATE KEY BLOCK-----"]),
                        "Dec 01 10:00:01 web gpg[88]: error: no secret key"),
                 _lines("Dec 01 10:00:00 web gpg[88]: [PK]", "Dec 01 10:00:01 web gpg[88]: error: no secret key"),
                 id="key-armoured-under-journald"),
    pytest.param('{"a": "-----BEGIN PRIVATE KEY-----\\n' + OLD_KEY[0] + "\\n" + OLD_KEY[1]
                 + '", "b": "-----BEGIN PRIVATE KEY-----\\n' + NEW_KEY[0] + '"}\n',
                 '{"a": "[PK]", "b": "[PK]"}\n',
                 id="key-cut-short-before-another-on-its-line"),
    pytest.param(_lines(RSA_BEGIN, OLD_KEY[0], "# rotated 2024-05-01", *OLD_KEY[1:], RSA_END, "error: key rejected"),
                 _lines("[PK]", "# rotated 2024-05-01", "[PK]", "error: key rejected"),
                 id="key-with-a-comment-inside"),
    pytest.param(_lines(RSA_BEGIN, OLD_KEY[0], "--More--(42%)", "", *OLD_KEY[1:], RSA_END, "$ echo done"),
                 _lines("[PK]", "--More--(42%)", "", "[PK]", "$ echo done"),
                 id="key-paged-inside"),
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
    pytest.param('{"key": "-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\n'
                 'Qx7PlantedKeyBodyLine0123456789abcdef", "n": 1}\n',
                 '{"key": "[PK]", "n": 1}\n',
                 id="key-cut-short-where-its-json-string-ends"),
    pytest.param('log("{\\"key\\": \\"-----BEGIN PRIVATE KEY-----\\\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\\\n'
                 'Qx7PlantedKeyBodyLine0123456789abcdef\\", \\"n\\": 1}")\n',
                 'log("{\\"key\\": \\"[PK]\\", \\"n\\": 1}")\n',
                 id="key-cut-short-in-a-json-string-escaped-twice"),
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
    pytest.param('DB_PASSWORD="${DB_PASSWORD:-Qx7RealPassw0rd9}"\n',
                 'DB_PASSWORD="${DB_PASSWORD:-[SEC]}"\n', id="expansion-default-after-colon-dash"),
    pytest.param(': "${API_TOKEN:=Qx7AssignedTok3n}"\n', ': "${API_TOKEN:=[SEC]}"\n',
                 id="expansion-default-after-colon-equals"),
    pytest.param("PGPASSWORD=${PGPASSWORD-Qx7PgDefault42} psql -h db.internal shop\n",
                 "PGPASSWORD=${PGPASSWORD-[SEC]} psql -h db.internal shop\n", id="expansion-default-after-dash"),
    pytest.param('export CLIENT_SECRET="${CLIENT_SECRET=Qx7ClientSecret8}"\n',
                 'export CLIENT_SECRET="${CLIENT_SECRET=[SEC]}"\n', id="expansion-default-after-equals"),
    pytest.param("DB_PASSWORD=\"${DB_PASSWORD:-'Qx7Quoted9'}\"\n",
                 "DB_PASSWORD=\"${DB_PASSWORD:-'[SEC]'}\"\n", id="expansion-quoted-default"),
    pytest.param('export OPENAI_API_KEY="${OPENAI_API_KEY:-Qx7OpenAiDefault9}"\n',
                 'export OPENAI_API_KEY="${OPENAI_API_KEY:-[SEC]}"\n', id="expansion-default-of-a-vendor-key"),
    pytest.param("services:\n  db:\n    environment:\n"
                 "      POSTGRES_PASSWORD: ${POSTGRES_PASSWORD:-Qx7ComposePg1}\n"
                 "      REDIS_PASSWORD: ${REDIS_PASSWORD:-Qx7ComposeRedis2}\n"
                 "      API_TOKEN: ${API_TOKEN:-Qx7ComposeTok3}\n"
                 "      LOG_LEVEL: ${LOG_LEVEL:-info}\n",
                 "services:\n  db:\n    environment:\n"
                 "      POSTGRES_PASSWORD: ${POSTGRES_PASSWORD:-[SEC]}\n"
                 "      REDIS_PASSWORD: ${REDIS_PASSWORD:-[SEC]}\n"
                 "      API_TOKEN: ${API_TOKEN:-[SEC]}\n"
                 "      LOG_LEVEL: ${LOG_LEVEL:-info}\n", id="expansion-defaults-of-a-compose-file"),
    pytest.param('export AWS_SECRET_ACCESS_KEY="${AWS_SECRET_ACCESS_KEY:-}"\n',
                 'export AWS_SECRET_ACCESS_KEY="${AWS_SECRET_ACCESS_KEY:-}"\n', id="expansion-empty-default"),
    pytest.param('export OPENAI_API_KEY="${OPENAI_API_KEY:-}"\n',
                 'export OPENAI_API_KEY="${OPENAI_API_KEY:-}"\n', id="expansion-empty-default-of-a-vendor-key"),
    pytest.param('DB_PASSWORD="${DB_PASSWORD:-$VAULT_DB_PASSWORD}"\n',
                 'DB_PASSWORD="${DB_PASSWORD:-$VAULT_DB_PASSWORD}"\n', id="expansion-variable-as-default"),
    pytest.param('DB_PASSWORD="${DB_PASSWORD:-${VAULT_DB_PASSWORD}}"\n',
                 'DB_PASSWORD="${DB_PASSWORD:-${VAULT_DB_PASSWORD}}"\n', id="expansion-braced-variable-as-default"),
    pytest.param('DB_PASSWORD="${DB_PASSWORD:-<password>}"\n',
                 'DB_PASSWORD="${DB_PASSWORD:-<password>}"\n', id="expansion-slot-as-default"),
    pytest.param(': "${DB_PASSWORD:?DB_PASSWORD must be set}"\n',
                 ': "${DB_PASSWORD:?DB_PASSWORD must be set}"\n', id="expansion-message-of-a-check"),
    pytest.param('curl ${API_TOKEN:+-H "X-Token: $API_TOKEN"} https://api.example.test/v1\n',
                 'curl ${API_TOKEN:+-H "X-Token: $API_TOKEN"} https://api.example.test/v1\n',
                 id="expansion-alternate-value"),

    # -- a braced value under any password key of a connection string --
    pytest.param("Server=tcp:sql.example.org;Initial Catalog=app;User ID=svc;Password={Qz7braceSvcPw};\n",
                 "Server=tcp:sql.example.org;Initial Catalog=app;User ID=svc;Password=[SEC];\n",
                 id="braced_password_after_the_server"),
    pytest.param("Password={Qz7brace;BeforePw};Data Source=sql.example.org;User ID=svc\n",
                 "Password=[SEC];Data Source=sql.example.org;User ID=svc\n",
                 id="braced_password_before_the_data_source"),
    pytest.param("jdbc:sqlserver://sql.example.org:1433;databaseName=app;user=svc;password={Qz7;jdbcPw};encrypt=true\n",
                 "jdbc:sqlserver://sql.example.org:1433;databaseName=app;user=svc;password=[SEC];encrypt=true\n",
                 id="braced_password_in_a_jdbc_tail"),
    pytest.param("DSN=shop;UID=app;PWD={Qz7;odbcPw};Encrypt=yes\n", "DSN=shop;UID=app;PWD=[SEC];Encrypt=yes\n",
                 id="braced_pwd_in_capitals"),
    pytest.param('cs = $"Server={server};User ID={user};Password={pwd}";\n',
                 'cs = $"Server={server};User ID={user};Password={pwd}";\n',
                 id="slot_in_an_interpolated_string_stays"),
    pytest.param("Server={server};User ID={user};Password={pwd};\n", "Server={server};User ID={user};Password={pwd};\n",
                 id="slot_among_slots_stays"),
    pytest.param("Server=sql.example.org;User ID={user};Password={pwd};\n",
                 "Server=sql.example.org;User ID={user};Password={pwd};\n",
                 id="slot_beside_a_real_server_stays"),
    pytest.param("Server=tcp:sql.example.org;AccountKey=Qz7AccKey0123456789==;User ID=svc;Password={Qz7braceSvcPw};\n",
                 "Server=tcp:sql.example.org;AccountKey=[SEC];User ID=svc;Password=[SEC];\n",
                 id="account_key_before_a_braced_password"),
    pytest.param('log.info("Password={}", masked)\n', 'log.info("Password={}", masked)\n',
                 id="format_string_outside_a_connection_string_stays"),

    # -- npm's _auth --
    pytest.param('npm config set "//registry.example.com/:_auth" "Y2ktYm90OlF4N05wbVBhc3M="\n',
                 'npm config set "//registry.example.com/:_auth" "[SEC]"\n', id="npm-auth-quoted-registry-key"),
    pytest.param("npm config set '//registry.example.com/:_auth' 'Y2ktYm90OlF4N05wbVBhc3M='\n",
                 "npm config set '//registry.example.com/:_auth' '[SEC]'\n",
                 id="npm-auth-single-quoted-registry-key"),
    pytest.param("_auth=Y2ktYm90OlF4N05wbVBhc3M=\n", "_auth=[SEC]\n", id="npm-auth-setting-of-an-npmrc"),
    pytest.param("_auth = None\n", "_auth = None\n", id="npm-auth-python-none"),
    pytest.param("//registry.npmjs.org/:_auth=UXg3TnBtcmM=\n",
                 "//registry.npmjs.org/:_auth=UXg3TnBtcmM=\n", id="npm-auth-base64-of-no-pair"),

    # -- Azure Pipelines and Key Vault variables --
    pytest.param("git clone https://build:$(github-pat)@dev.azure.com/shop/_git/api\n",
                 "git clone https://build:$(github-pat)@dev.azure.com/shop/_git/api\n",
                 id="azure-key-vault-secret-as-url-password"),
    pytest.param("git clone https://build:Qx7AzDevOpsPat9@dev.azure.com/shop/_git/api\n",
                 "git clone https://build:[DBCRED]@dev.azure.com/shop/_git/api\n", id="azure-url-password"),
    pytest.param('sqlcmd_cs="Server=tcp:db.example.net;Uid=app;Pwd=$(sql-admin-password);"\n',
                 'sqlcmd_cs="Server=tcp:db.example.net;Uid=app;Pwd=$(sql-admin-password);"\n',
                 id="azure-key-vault-secret-as-odbc-password"),
    pytest.param('sqlcmd_cs="Server=tcp:db.example.net;Uid=app;Pwd=Qx7SqlAdminPass9;"\n',
                 'sqlcmd_cs="Server=tcp:db.example.net;Uid=app;Pwd=[SEC];"\n', id="azure-odbc-password"),
    pytest.param("DATABASE_URL=postgresql://app:$(db-password)@db.example.com:5432/orders\n",
                 "DATABASE_URL=postgresql://app:$(db-password)@db.example.com:5432/orders\n",
                 id="azure-key-vault-secret-in-a-database-url"),
    pytest.param("DATABASE_URL=postgresql://app:Qx7DbPass9@db.example.com:5432/orders\n",
                 "DATABASE_URL=postgresql://[DBCRED]@db.example.com:5432/orders\n", id="azure-database-url-password"),
    pytest.param("git clone https://build:$(System.AccessToken)@dev.azure.com/shop/_git/api\n",
                 "git clone https://build:$(System.AccessToken)@dev.azure.com/shop/_git/api\n",
                 id="azure-pipeline-variable"),

]


# A slot of a format string or a template under a connection string's
# password key stays wherever it stands, beside literal values too; a
# braced value that mixes letters and digits is a literal, masked up to
# where its braces close (doubled braces too), with no brace left behind.
SLOT_CASES = [
    pytest.param('cs = string.Format("Server=db;User ID=app;Password={0};", pw);\n',
                 'cs = string.Format("Server=db;User ID=app;Password={0};", pw);\n', id="positional-slot"),
    pytest.param('cs = "Server=db;User ID=app;Password={};".format(pw)\n',
                 'cs = "Server=db;User ID=app;Password={};".format(pw)\n', id="empty-slot"),
    pytest.param('  connection: "Server={{ .Values.db.host }};User ID=app;password={{ .Values.db.password }}"\n',
                 '  connection: "Server={{ .Values.db.host }};User ID=app;password={{ .Values.db.password }}"\n',
                 id="helm-template"),
    pytest.param("Server=db;Password={0};User=x\n", "Server=db;Password={0};User=x\n",
                 id="positional-slot-between-literal-values"),
    pytest.param("Server=db;Password={db_password};User=x\n", "Server=db;Password={db_password};User=x\n",
                 id="named-slot-between-literal-values"),
    pytest.param("Server=db;Password={{ db.password }};User=x\n", "Server=db;Password={{ db.password }};User=x\n",
                 id="template-slot-between-literal-values"),
    pytest.param("Server=db;Password={{ .Values.db.password | quote }};User=x\n",
                 "Server=db;Password={{ .Values.db.password | quote }};User=x\n", id="template-slot-with-a-filter"),
    pytest.param("Password={{ .Values.db.password }};Server=db\n", "Password={{ .Values.db.password }};Server=db\n",
                 id="template-slot-before-the-server"),
    pytest.param("Server=db;Pwd=%s;User=x\n", "Server=db;Pwd=%s;User=x\n", id="printf-slot"),
    pytest.param("Server=db;Password=%s;User=x\n", "Server=db;Password=%s;User=x\n", id="printf-slot-under-password"),
    pytest.param("Server=db;Password={Qx7real};User=x\n", "Server=db;Password=[SEC];User=x\n",
                 id="braced-value-between-literal-values"),
    pytest.param("Server=db;PWD={Qx7real};User=x\n", "Server=db;PWD=[SEC];User=x\n", id="braced-value-under-pwd"),
    pytest.param("Server={{ .Values.db.host }};Password={Qx7real}\n", "Server={{ .Values.db.host }};Password=[SEC]\n",
                 id="braced-value-beside-a-template-slot"),
    pytest.param("Server={0};Uid={1};Pwd={pw2}\n", "Server={0};Uid={1};Pwd=[SEC]\n",
                 id="braced-value-among-slots"),
    pytest.param('cs = $"Server=db;Pwd={pw2}";\n', 'cs = $"Server=db;Pwd={pw2}";\n',
                 id="braced-name-in-an-interpolated-string"),
    pytest.param("jdbc:sqlserver://db:1433;user=app;password={0};encrypt=true\n",
                 "jdbc:sqlserver://db:1433;user=app;password={0};encrypt=true\n", id="slot-in-a-jdbc-tail"),
    pytest.param("jdbc:sqlserver://db:1433;user=app;password={Qx7;real};encrypt=true\n",
                 "jdbc:sqlserver://db:1433;user=app;password=[SEC];encrypt=true\n", id="braced-value-in-a-jdbc-tail"),
    pytest.param("Server=db;Password={{Qx7real}};User=x\n", "Server=db;Password=[SEC];User=x\n",
                 id="doubled-braces-around-a-value"),
    pytest.param("Password={{Qx7real}};Server=db\n", "Password=[SEC];Server=db\n",
                 id="doubled-braces-around-a-value-before-the-server"),
    pytest.param("AccountName=shop;AccountKey={{ .Values.storage.key }};\n",
                 "AccountName=shop;AccountKey={{ .Values.storage.key }};\n", id="template-slot-as-an-account-key"),
    pytest.param("AccountName=shop;AccountKey={Qx7real};\n", "AccountName=shop;AccountKey=[SEC];\n",
                 id="braced-account-key"),
]


# curl's user option: every password a command line gives goes, however
# many user options and curl commands it holds; the user names stay, and a
# "-u" of another command after the curl command ends keeps its value.
CURL_USER_CASES = [
    pytest.param("curl -u admin:Qx7CurlPass1 -u other:Qx7CurlPass2 https://api.example.test/x\n",
                 "curl -u admin:[SEC] -u other:[SEC] https://api.example.test/x\n", id="user-option-twice"),
    pytest.param("curl --user admin:Qx7CurlPass1 --user=other:Qx7CurlPass2 https://api.example.test/x\n",
                 "curl --user admin:[SEC] --user=other:[SEC] https://api.example.test/x\n", id="long-option-twice"),
    pytest.param("curl -u admin:Qx7CurlPass1 https://a.example.test; "
                 "curl -u other:Qx7CurlPass2 https://b.example.test\n",
                 "curl -u admin:[SEC] https://a.example.test; curl -u other:[SEC] https://b.example.test\n",
                 id="two-commands"),
    pytest.param("[run] curl -u admin:Qx7CurlPass1 https://a.example.test [run] curl -u other:Qx7CurlPass2 "
                 "https://b.example.test\n",
                 "[run] curl -u admin:[SEC] https://a.example.test [run] curl -u other:[SEC] https://b.example.test\n",
                 id="two-commands-without-a-separator"),
    pytest.param("cmd = 'curl -u admin:Qx7CurlPass1 -u other:Qx7CurlPass2\\n'\n",
                 "cmd = 'curl -u admin:[SEC] -u other:[SEC]\\n'\n", id="command-in-a-string-its-line-end-escaped"),
    pytest.param("cmd = 'curl -u admin:[SEC] -u other:[SEC]\\n'\n",
                 "cmd = 'curl -u admin:[SEC] -u other:[SEC]\\n'\n", id="masks-in-a-string-its-line-end-escaped"),
    pytest.param("curl -u admin:Qx7CurlPass1 https://a.example.test & "
                 "curl -u other:Qx7CurlPass2 https://b.example.test\n",
                 "curl -u admin:[SEC] https://a.example.test & curl -u other:[SEC] https://b.example.test\n",
                 id="two-commands-one-in-the-background"),
    pytest.param("curl -u admin https://api.example.test/x\n", "curl -u admin https://api.example.test/x\n",
                 id="user-without-a-password"),
    pytest.param("curl -u admin https://api.example.test/x -u other:Qx7CurlPass2\n",
                 "curl -u admin https://api.example.test/x -u other:[SEC]\n", id="user-without-then-with-a-password"),
    pytest.param('curl -u "$CI_USER:$CI_PASS" -u other:Qx7CurlPass2 https://api.example.test/x\n',
                 'curl -u "$CI_USER:$CI_PASS" -u other:[SEC] https://api.example.test/x\n',
                 id="variables-then-a-password"),
    pytest.param("curl -u admin:Qx7CurlPass1 https://a.example.test & docker run --rm -u 1000:1000 img\n",
                 "curl -u admin:[SEC] https://a.example.test & docker run --rm -u 1000:1000 img\n",
                 id="ids-of-a-command-in-the-background-after-it"),
    pytest.param("curl -u admin:Qx7CurlPass1 https://a.example.test && docker run --rm -u 1000:1000 img\n",
                 "curl -u admin:[SEC] https://a.example.test && docker run --rm -u 1000:1000 img\n",
                 id="ids-of-the-next-command"),
    pytest.param('curl "https://a.example.test/x?a=1&b=2" -u admin:Qx7CurlPass1 -u other:Qx7CurlPass2\n',
                 'curl "https://a.example.test/x?a=1&b=2" -u admin:[SEC] -u other:[SEC]\n',
                 id="user-options-after-a-query"),
]

# A MySQL client a shell string runs, behind a wrapper; a password that ends
# where the shell ends its word, the next command read as one; every
# password of a command. The error line after the command stays whole.
CLIENT_CASES = [
    pytest.param("+ sudo sh -c 'mysql -uroot -pXs4Wq9Lz5Xk shop < dump.sql'\n"
                 "ERROR 1045 (28000): Access denied for user 'root'@'localhost'\n",
                 "+ sudo sh -c 'mysql -uroot -p[SEC] shop < dump.sql'\n"
                 "ERROR 1045 (28000): Access denied for user 'root'@'localhost'\n", id="shell-string-a-wrapper-runs"),
    pytest.param("find . -name '*.sql' -print0 | xargs -0 -I{} sh -c 'mysql -uroot -pXs4Wq9Lz5Xk shop < \"{}\"'\n",
                 "find . -name '*.sql' -print0 | xargs -0 -I{} sh -c 'mysql -uroot -p[SEC] shop < \"{}\"'\n",
                 id="shell-string-xargs-runs"),
    pytest.param("flock /var/lock/db.lock -c 'mysql -uroot -pXs4Wq9Lz5Xk shop'\n",
                 "flock /var/lock/db.lock -c 'mysql -uroot -p[SEC] shop'\n", id="string-flock-runs"),
    pytest.param("sudo sh -c 'ls -plh /var/lib/mysql'\n", "sudo sh -c 'ls -plh /var/lib/mysql'\n",
                 id="shell-string-look-alike"),
    pytest.param("mysql -uroot -pQx7First;mysql -uroot -pQx7Second shop\n",
                 "mysql -uroot -p[SEC];mysql -uroot -p[SEC] shop\n", id="client-after-a-glued-separator"),
    pytest.param("mysqldump -uroot -pQx7Dump|gzip > all.sql.gz && echo done\n",
                 "mysqldump -uroot -p[SEC]|gzip > all.sql.gz && echo done\n", id="glued-pipe"),
    pytest.param("mysql -h db -uroot -pQx7Old -pQx7New shop\n", "mysql -h db -uroot -p[SEC] -p[SEC] shop\n",
                 id="password-given-twice"),
    pytest.param("mysql -uroot -pQxA mysql -uroot -pQxB mysql -uroot -pQxC\n",
                 "mysql -uroot -p[SEC] mysql -uroot -p[SEC] mysql -uroot -p[SEC]\n", id="clients-with-nothing-between"),
]


@pytest.mark.parametrize("text, expected", CASES + SLOT_CASES + CURL_USER_CASES + CLIENT_CASES)
def test_a_mask_covers_the_secret_and_nothing_else(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert _compact(doc) == expected
    assert back == expected


@pytest.mark.parametrize("text, expected", CASES)
def test_no_line_of_key_material_reaches_the_document(text, expected, roundtrip):
    doc, back = roundtrip(text)
    written = str(doc)
    assert [line for line in KEY_MATERIAL if line in written or line in back] == []
