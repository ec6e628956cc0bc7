"""End to end through the module: credentials in the user-info of any URL
are masked in real tool output, the user name and the host stay readable."""
import json
import re
from pathlib import Path

import pytest

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"
LEGEND = "[legend] [DBCRED]=db-credential-redaction (irreversible)"


def test_a_git_session_with_credentials_in_its_remote_urls(roundtrip):
    # A clone from a local server with a user and token in the URL, the
    # remote listing that repeats them, and a clone by a token alone.
    text = (REAL / "git" / "clone_with_credentials_transcript.txt").read_text()
    doc, back = roundtrip(text)
    masked = (text.replace("ci:Qx7GitCloneToken42@", "ci:[DBCRED]@")
                  .replace("http://Qx7a1B2c3D4e5F6g7H8i9J0@", "http://[DBCRED]@"))
    assert doc["tokens"] == [{"Text": masked + "\n" + LEGEND + "\n"}]
    assert back == masked + "\n" + LEGEND + "\n"
    # Git's own messages name the URL without its user-info: they stay as
    # they were, errors included.
    assert "fatal: repository 'http://127.0.0.1:8731/missing.git/' not found\n" in back
    assert "origin\thttp://ci:[DBCRED]@127.0.0.1:8731/shop.git (push)\n" in back


def test_a_git_log_patch_whose_hunk_heading_ends_in_a_key(roundtrip):
    # git heads a Makefile's hunk with the target above it ("ledger_token:");
    # the hunk's context, a blank line and the next target, holds no value
    # of that key: the log comes back exactly, nothing masked.
    text = (REAL / "git" / "log_patch_key_heading.txt").read_text()
    doc, back = roundtrip(text)
    assert back == text
    compact = "".join(value["value"] if isinstance(value, dict) else value
                      for token in doc["tokens"] for value in token.values())
    assert "@@ -153,3 +153,6 @@ ledger_token:\n \n webhook_sync:\n" in compact
    assert "[SEC]" not in json.dumps(doc)


def test_a_git_log_of_nine_such_patches_keeps_every_target(roundtrip):
    # Long enough for the git plugin to rewrite it, which may drop a hunk
    # heading's function text: every make target after a heading that ends
    # in a key comes back, and nothing is masked.
    text = (REAL / "git" / "log_patch_key_heading_nine_commits.txt").read_text()
    doc, back = roundtrip(text)
    assert doc["metadata"]["compressed_size"] < len(text)
    assert "[SEC]" not in json.dumps(doc)
    assert back.count("\n \n webhook_sync:\n") == 9

    def without_heading_text(log):
        return re.sub(r"^(@@ [^@]* @@) .*$", r"\1", log, flags=re.M)

    assert without_heading_text(back) == without_heading_text(text)


def test_a_python_traceback_that_prints_urls_with_credentials(roundtrip):
    # urllib takes the user-info for part of the host name; the script names
    # the URL in its call line and in its own exception.
    text = (REAL / "python" / "urllib_credentials_in_url.txt").read_text()
    doc, back = roundtrip(text)
    document = json.dumps(doc)
    for password in ["Qx7FtpMirrorPass", "Qx7UrllibPass99"]:
        assert password not in document
    assert back == (text.replace("backup:Qx7FtpMirrorPass@", "backup:[DBCRED]@")
                        .replace("reporter:Qx7UrllibPass99@", "reporter:[DBCRED]@"))
    assert ('RuntimeError: could not fetch https://reporter:[DBCRED]@127.0.0.1:8443/reports/daily.csv'
            in back)


# Credentials in forms of their own, each alone as a tool prints it: the
# value goes, its name and the words around it stay, in the document and in
# what decompress gives (the privacy plugin takes a text with a secret whole
# and names what it masked only from three masks on).
CREDENTIAL_FORMS = [
    ("-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2\n\n"
     "lQOYBGXqQx7PlantedPgpKeyBodyLine0123456789abcdefghijklmnopqrstuv\n=Qx7P\n"
     "-----END PGP PRIVATE KEY BLOCK-----\n", "[PK]\n"),
    ("Server=tcp:db.example.test,1433;Uid=app_user;Pwd=Qx7OdbcPlantedPass9;Encrypt=yes;\n",
     "Server=tcp:db.example.test,1433;Uid=app_user;Pwd=[SEC];Encrypt=yes;\n"),
    ("DefaultEndpointsProtocol=https;AccountName=shopstore;"
     "AccountKey=Qx7AzureKeyPlanted0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH+/==;EndpointSuffix=core.windows.net\n",
     "DefaultEndpointsProtocol=https;AccountName=shopstore;AccountKey=[SEC];EndpointSuffix=core.windows.net\n"),
    ("GET https://shopstore.blob.core.windows.net/c/b.txt?sv=2021-08-06&sp=rl&sig=Qx7SasPlantedSig%2Babc0123%3D\n",
     "GET https://shopstore.blob.core.windows.net/c/b.txt?sv=2021-08-06&sp=rl&sig=[SEC]\n"),
    ("Endpoint=sb://shop.servicebus.windows.net/;SharedAccessKeyName=RootManageSharedAccessKey;"
     "SharedAccessKey=Qx7SbusPlantedKey0123456789abcdefghijklmnopqr=\n",
     "Endpoint=sb://shop.servicebus.windows.net/;SharedAccessKeyName=RootManageSharedAccessKey;SharedAccessKey=[SEC]\n"),
    ("az login --service-principal -u http://shop-ci -p Qx7AzLoginPlantedPass --tenant 0f0e0d0c-shop\n",
     "az login --service-principal -u http://shop-ci -p [SEC] --tenant 0f0e0d0c-shop\n"),
    ("docker login -u ci-bot -p Qx7DockerPlantedPass registry.example.com\n",
     "docker login -u ci-bot -p [SEC] registry.example.com\n"),
    ("mysql -h db.internal -u root -pQx7MysqlPlantedPass shop\n", "mysql -h db.internal -u root -p[SEC] shop\n"),
    ("sshpass -p 'Qx7SshpassPlantedPass' ssh deploy@build-host uptime\n",
     "sshpass -p '[SEC]' ssh deploy@build-host uptime\n"),
    ("machine api.example.test login ci-bot password Qx7NetrcPlantedPass\n",
     "machine api.example.test login ci-bot password [SEC]\n"),
    ("//registry.npmjs.org/:_auth = UXg3TnBtcmNQbGFudGVkQXV0aDpwYXNz\n", "//registry.npmjs.org/:_auth = [SEC]\n"),
    ('{"auths": {"registry.example.com": {"auth": "UXg3RG9ja2VyQ2ZnUGxhbnRlZDpwYXNz"}}}\n',
     '{"auths": {"registry.example.com": {"auth": "[SEC]"}}}\n'),
    ("curl -H 'Cookie: sessionid=Qx7CookiePlantedSession01' https://shop.example.test/cart\n",
     "curl -H 'Cookie: sessionid=[SEC]' https://shop.example.test/cart\n"),
    ("refreshed ya29.a0AfQx7PlantedGoogleAccessToken0123456789 for ci\n", "refreshed [SEC] for ci\n"),
    ("client secret GOCSPX-Qx7PlantedClientSecret0123 loaded\n", "client secret [SEC] loaded\n"),
    ("push with github_pat_11QX7PLANTED0_abcdefghijklmnopqrstuvwxyzABCDEFGHIJ ok\n", "push with [GHTOK] ok\n"),
    ("publish with npm_Qx7PlantedNpmToken0123456789abcdefgh ok\n", "publish with [SEC] ok\n"),
    ("using sk-proj-Qx7PlantedOpenAiKey0123456789abcdefghij today\n", "using [LLMKEY] today\n"),
    ("using sk-ant-api03-Qx7PlantedAnthropicKey0123456789abcdefghij today\n", "using [LLMKEY] today\n"),
    ("vault token hvs.CAESIQx7PlantedVaultToken0123456789abcd issued\n", "vault token [SEC] issued\n"),
    ("mail key SG.Qx7PlantedSendGrid0123.Qx7abcdefghijklmnopqrstuvwxyz0123456789ABCD set\n", "mail key [SEC] set\n"),
    ("posting to https://hooks.slack.com/services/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1\n",
     "posting to https://hooks.slack.com/services/[SEC]\n"),
]


def test_credentials_in_forms_of_their_own_are_masked_alone(roundtrip):
    for text, masked in CREDENTIAL_FORMS:
        doc, back = roundtrip(text)
        assert doc["tokens"] == [{"Text": masked}], text
        assert back == masked
        assert all(not entries for entries in doc["dictionary"].values())


# Words that merely look like those forms stay as they are.
def test_look_alikes_of_credentials_stay(roundtrip):
    for text in ["npm_config_cache=/home/ci/.npm npm_lifecycle_event=test\n",
                 "resolved sg.example.com to 10.0.0.1; msg.payload=ok\n",
                 "docker run -p 8080:80 nginx\n",
                 "docker login -u ci --password-stdin registry.example.com && docker run -p 8080:80 nginx\n",
                 "docker login -u ci -p $REGISTRY_PASSWORD registry.example.com\n",
                 "mysql -h db -P 3306 -u root -p shop\n",
                 "PWD=/home/dev/app\nOLDPWD=/home/dev\n",
                 '{"auth": "none"}\n']:
        doc, back = roundtrip(text)
        assert doc["tokens"] == [{"Text": text}], text
        assert back == text


def test_a_key_whose_begin_line_a_warning_fold_moves_stays_masked(roundtrip):
    # The fold moves the note holding the begin line to the warning's end,
    # after the key's body: the slice, where the rules found the key, is
    # what the reader gets, masked.
    body = ["MHcCAQEEIQxq7Pl4nT3dK9vR2mZs8YwQ1bE5uF7hJ0kL3nA6oC9pDqAKBggqhkjO",
            "PQMBB6FEA0IABQxq7Pl4nT3dK9vR2mZs8YwQ1bE5uF7hJ0kL3nA6oC9pDqRsT1uV",
            "Qx7PlantedEcKeyBodyLine3abcdefghijklmnopqrstuvwxyz0123456789ABCD"]
    text = ("   Compiling keys v0.1.0 (/home/ci/keys)\n"
            "warning: unused variable: `pem`\n"
            "  --> src/main.rs:4:9\n"
            "   |\n"
            "   = note: `#[warn(unused_variables)]` on by default\n"
            "   = note: embedded text: -----BEGIN EC PRIVATE KEY-----\n"
            + "".join(line + "\n" for line in body) +
            "-----END EC PRIVATE KEY-----\n"
            "\n"
            "warning: `keys` (bin \"keys\") generated 1 warning\n")
    doc, back = roundtrip(text)
    document = json.dumps(doc)
    for line in body:
        assert line not in document and line not in back
    start = text.index("-----BEGIN")
    end = text.index("-----END EC PRIVATE KEY-----") + len("-----END EC PRIVATE KEY-----")
    assert back == text[:start] + "[PK]" + text[end:]


def test_a_legend_line_leaves_the_next_slice_its_own_line(roundtrip):
    # 2,000 masked lines fill a slice of their own; the slice after it starts
    # a line, and every line of the input keeps its place.
    text = "".join(f"password=hunter{i:05d}\n" for i in range(2000)) + "tail\n"
    doc, back = roundtrip(text)
    legend = "[legend] [SEC]=secret-redaction (irreversible)"
    assert back == "password=[SEC]\n" * 2000 + "\n" + legend + "\ntail\n"
    assert "hunter" not in json.dumps(doc)


# Placeholders in a long build log (the whole input is searched before it is
# cut): each comes back as written, while the true forms beside them go.
PLACEHOLDER_LINES = [
    'export AWS_SECRET_ACCESS_KEY="${AWS_SECRET_ACCESS_KEY:-}"',
    "DATABASE_URL=postgresql://app:${DB_PASSWORD}@db.example.com:5432/orders",
    "git clone https://build:$(System.AccessToken)@dev.azure.com/shop/_git/api",
    'sqlcmd_cs="Server=tcp:db.example.net;Uid=app;Pwd=$(SqlPassword);"',
    'cs = f"Server=db01;Uid=app;Pwd={pwd}"',
    "curl -X POST https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
    "StorageProperties(accountName=stdev01, accountKey=null, container=logs)",
    'ok: [web1] => {"invocation": {"module_args": {"password": "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER"}}}',
    "git clone https://build:$(github-pat)@dev.azure.com/shop/_git/api",
    'DB_PASSWORD="${DB_PASSWORD:-$VAULT_DB_PASSWORD}"',
    "find \"/var/lib/mysql\" -name '*.ibd' -print",
    "_auth = None",
]
TRUE_FORM_LINES = [
    ("Driver={ODBC Driver 18 for SQL Server};Server=tcp:db.example.net,1433;Uid=app;Pwd={Qz7odbcPassw0rd};",
     "Driver={ODBC Driver 18 for SQL Server};Server=tcp:db.example.net,1433;Uid=app;Pwd=[SEC];"),
    ("DATABASE_URL=postgresql://app:Qx7PgPlantedPass@db.example.com:5432/orders",
     "DATABASE_URL=postgresql://[DBCRED]@db.example.com:5432/orders"),
    ("password=Welcome_0000", "password=[SEC]"),
    ("  password: Tr0ub4dor-xxxx", "  password: [SEC]"),
    ('DB_PASSWORD="${DB_PASSWORD:-Qx7RealPassw0rd9}"', 'DB_PASSWORD="${DB_PASSWORD:-[SEC]}"'),
    ("sudo ./mysql -uroot -pQx7SudoMysqlPw shop", "sudo ./mysql -uroot -p[SEC] shop"),
    ('npm config set "//registry.example.com/:_auth" "Y2ktYm90OlF4N05wbVBhc3M="',
     'npm config set "//registry.example.com/:_auth" "[SEC]"'),
]


def test_placeholders_in_a_long_log_come_back_as_written(roundtrip):
    steps = [f"2024-05-02T10:11:{i:02d}.1234567Z step {i}: compiled module_{i}.o in {i * 3 + 1} ms"
             for i in range(40)]
    body = PLACEHOLDER_LINES + [line for line, _ in TRUE_FORM_LINES]
    text = "\n".join(steps[:20] + body + steps[20:]) + "\n"
    assert len(text.encode()) >= 2048
    doc, back = roundtrip(text)
    masked = text
    for line, mask in TRUE_FORM_LINES:
        masked = masked.replace(line, mask)
    assert back == masked
    document = json.dumps(doc)
    for secret in ["Qz7odbcPassw0rd", "Qx7PgPlantedPass", "Welcome_0000", "Tr0ub4dor-xxxx", "Qx7RealPassw0rd9",
                   "Qx7SudoMysqlPw", "Y2ktYm90OlF4N05wbVBhc3M="]:
        assert secret not in document


# A file written on Windows ends its lines in CR LF: the line that holds the
# credential keeps its carriage return beside the mask, on a small input and
# among enough other lines to be cut into slices.
def test_crlf_lines_keep_their_carriage_return_beside_the_mask(roundtrip):
    forms = [
        ("_auth = dXNlcjpwYXNzd29yZA==\r\nregistry=x\n", "_auth = [SEC]\r\nregistry=x\n", "dXNlcjpwYXNzd29yZA=="),
        ('C:\\deploy>mysql -u root -pR00tPassw0rd9 -e "SOURCE schema.sql"\r\n',
         'C:\\deploy>mysql -u root -p[SEC] -e "SOURCE schema.sql"\r\n', "R00tPassw0rd9"),
        ("jdbc:mysql://db.example.com:3306/shop?user=app&password=Jd7Xk2Lq9Zm4Wp&useSSL=true\r\n",
         "jdbc:mysql://db.example.com:3306/shop?user=app&password=[SEC]&useSSL=true\r\n", "Jd7Xk2Lq9Zm4Wp"),
    ]
    neutral = "".join(f"worker {i} finished batch {i * 7}\n" for i in range(120))
    for text, masked, credential in forms:
        for around in ["", neutral]:
            doc, back = roundtrip(around + text + around)
            assert back == around + masked + around, text
            assert credential not in json.dumps(doc) and credential not in back


def test_key_markers_inside_a_line_name_a_key_and_the_keys_beside_them_go(roundtrip):
    # A check, a hint and a range of lines name a key's markers inside their
    # lines: they come back exactly, the lines after them too. A key in a
    # YAML block and one in a JSON string, whose markers open their lines
    # (the JSON one after the string's quote and an escaped line break), are
    # masked beside them.
    hints = ("checking signing.asc header: -----BEGIN PGP PRIVATE KEY BLOCK-----\nOK\nDone\n"
             "hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline\n"
             "+ sed -n '/-----BEGIN PRIVATE KEY-----/,/-----END PRIVATE KEY-----/p' bundle.pem > tls.key\n")
    doc, back = roundtrip(hints)
    assert back == hints
    yaml_key = ("  private_key: |\n    -----BEGIN RSA PRIVATE KEY-----\n"
                "    MIIEowIBAAKCAQEAQx7PlantedYamlKeyLine0123456789\n    -----END RSA PRIVATE KEY-----\n")
    json_key = ('{"key": "-----BEGIN RSA PRIVATE KEY-----\\nMIIEowIBAAKCAQEAQx7PlantedJsonKeyLine0123\\n'
                '-----END RSA PRIVATE KEY-----\\n"}\n')
    doc, back = roundtrip(hints + yaml_key + json_key)
    assert back == hints + '  private_key: |\n    [PK]\n{"key": "[PK]\\n"}\n'
    document = json.dumps(doc)
    for planted in ["Qx7PlantedYamlKeyLine", "Qx7PlantedJsonKeyLine"]:
        assert planted not in document and planted not in back


# One line over a mebibyte, which the slicer never cuts, holding a value per
# assignment, per redraw of a progress line, per connection string of a
# settings dump or per logged command, each its own: every value is masked,
# its name and the words around it stay, in the document and in what
# decompress gives.
@pytest.mark.parametrize("unit, between, end, masked_unit, planted", [
    ("password=Qp1x{n}Rk token: Tk{n}z9 secret=1Sv{n}", " ", "",
     "password=[SEC] token: [SEC] secret=[SEC]", "Qp1x"),
    ("Fetching registry index token: Qz7rTok3n{n} (attempt)", "\r", "\n",
     "Fetching registry index token: [SEC] (attempt)", "Qz7rTok3n"),
    ("uid=svc{n};Server=tcp:db.example.org;AccountKey=Qz7AccKey{n}==;"
     "BlobUrl=https://shop.blob.core.windows.net/logs?sv=2021-08-06&sig=Qz7Sig{n};", " ", "",
     "uid=svc{n};Server=tcp:db.example.org;AccountKey=[SEC];"
     "BlobUrl=https://shop.blob.core.windows.net/logs?sv=2021-08-06&sig=[SEC];", "Qz7"),
    ("[run] docker login -u ci{n} registry --password-stdin [run] sshpass -pQz7SshPass{n} ssh deploy@host uptime",
     " ", "", "[run] docker login -u ci{n} registry --password-stdin [run] sshpass -p[SEC] ssh deploy@host uptime",
     "Qz7SshPass"),
], ids=["assignments", "redraws", "settings_dump", "logged_commands"])
def test_every_value_of_a_long_line_is_masked(unit, between, end, masked_unit, planted, roundtrip):
    count = 24000
    text = between.join(unit.replace("{n}", str(n)) for n in range(count)) + end
    assert len(text) > 1 << 20
    doc, back = roundtrip(text)
    legend = "[legend] [SEC]=secret-redaction (irreversible)"
    masked = between.join(masked_unit.replace("{n}", str(n)) for n in range(count)) + end + "\n" + legend + end
    assert doc["tokens"] == [{"Text": masked}]
    assert back == masked
    assert planted not in json.dumps(doc)


# The same redraw over and over with no line feed after it: the repeated
# redraw stands in the dictionary, and its entry keeps the words around the
# masked value, so what decompress gives is the line masked, redraw for
# redraw.
def test_a_repeated_redraw_keeps_its_words_beside_the_mask(roundtrip):
    unit = "Fetching registry index token: Qz7rTok3n (attempt)\r"
    text = unit * ((1 << 20) // len(unit) + 1)
    doc, back = roundtrip(text)
    assert back == text.replace("Qz7rTok3n", "[SEC]")
    assert "Qz7rTok3n" not in json.dumps(doc)
