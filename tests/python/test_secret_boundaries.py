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
                 "Server=sql.example.org;User ID={user};Password=[SEC];\n",
                 id="slot_beside_a_real_server_is_masked"),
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


@pytest.mark.parametrize("text, expected", CASES)
def test_a_mask_covers_the_secret_and_nothing_else(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert _compact(doc) == expected
    assert back == expected
