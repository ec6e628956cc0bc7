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

    # -- Azure Pipelines and Key Vault variables --

]


@pytest.mark.parametrize("text, expected", CASES)
def test_a_mask_covers_the_secret_and_nothing_else(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert _compact(doc) == expected
    assert back == expected
