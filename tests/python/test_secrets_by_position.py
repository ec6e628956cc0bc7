"""End to end through the module: a secret told by where it stands. The
password of a MySQL client where a command runs the client, and not where
the client's name is another program's argument; a value whose pair's name
names a secret, and not one whose name does not. Each case is a text as a
tool prints it and what a reader gets of it, which is also what decompress
gives back."""
import pytest


def _compact(doc):
    return "".join(value["value"] if isinstance(value, dict) else value
                   for token in doc["tokens"] for value in token.values())


# (text, what a reader gets and decompress restores), one case a row: the
# MySQL client where a command runs it, and where its name is an argument.
CLIENT_CASES = [
    # -- by any path, after a prompt, a command prefix or a program that runs a command --
    pytest.param("sudo ./mysql -uroot -pS3cretPw shop\n",
                 "sudo ./mysql -uroot -p[SEC] shop\n", id="mysql-sudo-and-a-relative-path"),
    pytest.param('"+ /opt/mysql/mysql -uroot -pQx7TracePw shop"\n',
                 '"+ /opt/mysql/mysql -uroot -p[SEC] shop"\n', id="mysql-quoted-trace-line"),
    pytest.param('{"level":"debug","cmd":"+ /opt/mysql/mysql -uroot -pQx7JsonTracePw shop"}\n',
                 '{"level":"debug","cmd":"+ /opt/mysql/mysql -uroot -p[SEC] shop"}\n',
                 id="mysql-trace-line-in-a-log-record"),
    pytest.param("kubectl exec -it mysql-0 -- mysql -uroot -pQx7KubePw shop\n",
                 "kubectl exec -it mysql-0 -- mysql -uroot -p[SEC] shop\n", id="mysql-kubectl-exec"),
    pytest.param("kubectl exec mysql-0 -c db -- /opt/mysql/mysql -uroot -pQx7KubePath shop\n",
                 "kubectl exec mysql-0 -c db -- /opt/mysql/mysql -uroot -p[SEC] shop\n",
                 id="mysql-kubectl-exec-by-a-path"),
    pytest.param("docker exec -i db -- ./mysqldump -uroot -pQx7DockerPw shop\n",
                 "docker exec -i db -- ./mysqldump -uroot -p[SEC] shop\n", id="mysql-docker-exec-by-a-path"),
    pytest.param("ssh db1.internal -- /opt/mysql/mysql -uroot -pQx7SshPw shop\n",
                 "ssh db1.internal -- /opt/mysql/mysql -uroot -p[SEC] shop\n", id="mysql-ssh-host"),
    pytest.param("ssh db1.internal '/opt/mysql/mysql -uroot -pQx7QuotedCmdPw shop'\n",
                 "ssh db1.internal '/opt/mysql/mysql -uroot -p[SEC] shop'\n", id="mysql-quoted-command-of-ssh"),
    pytest.param("sudo -E env MYSQL_HOME=/etc/mysql nohup ./mysql -uroot -pQx7ChainPw shop\n",
                 "sudo -E env MYSQL_HOME=/etc/mysql nohup ./mysql -uroot -p[SEC] shop\n",
                 id="mysql-prefixes-in-a-row"),
    pytest.param("sudo -u mysql /opt/mysql/mysqldump -uroot -pQx7SudoUserPw shop\n",
                 "sudo -u mysql /opt/mysql/mysqldump -uroot -p[SEC] shop\n", id="mysql-sudo-option-with-a-value"),
    pytest.param("sudo -E mysql -uroot -pQx7SudoFlagPw shop\n",
                 "sudo -E mysql -uroot -p[SEC] shop\n", id="mysql-sudo-option-then-the-client"),
    pytest.param("watch -n 5 ./mysqladmin -uroot -pQx7WatchPw status\n",
                 "watch -n 5 ./mysqladmin -uroot -p[SEC] status\n", id="mysql-watch-and-its-interval"),
    pytest.param("time exec ./mysql -uroot -pQx7TimePw shop\n",
                 "time exec ./mysql -uroot -p[SEC] shop\n", id="mysql-time-and-exec"),
    pytest.param("timeout -s KILL 5m mysqldump -uroot -pQx7TimeoutPw shop > shop.sql\n",
                 "timeout -s KILL 5m mysqldump -uroot -p[SEC] shop > shop.sql\n", id="mysql-timeout-and-its-duration"),
    pytest.param("nice -n 10 /usr/bin/mysqlcheck -uroot -pQx7NicePw --all-databases\n",
                 "nice -n 10 /usr/bin/mysqlcheck -uroot -p[SEC] --all-databases\n", id="mysql-nice-and-its-niceness"),
    pytest.param("timeout 30 find mysql -name '*.frm' -print\n",
                 "timeout 30 find mysql -name '*.frm' -print\n", id="mysql-argument-of-a-command-timeout-runs"),
    pytest.param("$ ./mysql -uroot -pQx7PromptPw shop\n", "$ ./mysql -uroot -p[SEC] shop\n",
                 id="mysql-after-a-shell-prompt"),
    pytest.param("C:\\deploy>.\\mysql.exe -uroot -pQx7WinPw shop\n",
                 "C:\\deploy>.\\mysql.exe -uroot -p[SEC] shop\n", id="mysql-after-a-windows-prompt"),
    pytest.param('docker exec -i db "/usr/bin/mysql" -uroot -pQx7QuotedBinPw shop\n',
                 'docker exec -i db "/usr/bin/mysql" -uroot -p[SEC] shop\n', id="mysql-quoted-bin-path-after-a-word"),
    pytest.param("$ '/opt/mysql/mysql' -uroot -pQx7QuotedProgramPw shop\n",
                 "$ '/opt/mysql/mysql' -uroot -p[SEC] shop\n", id="mysql-quoted-path-after-a-prompt"),
    pytest.param("find \"/var/lib/mysql\" -name '*.ibd' -print\n",
                 "find \"/var/lib/mysql\" -name '*.ibd' -print\n", id="mysql-quoted-data-directory"),
    pytest.param("find /var/lib/mysql -name '*.ibd' -print\n",
                 "find /var/lib/mysql -name '*.ibd' -print\n", id="mysql-data-directory"),
    pytest.param("sudo -u mysql mkdir -p /var/lib/mysql/binlog\n",
                 "sudo -u mysql mkdir -p /var/lib/mysql/binlog\n", id="mysql-sudo-user-named-mysql"),
    pytest.param("sudo find /srv/backup/mysql -type f -perm 600 -delete\n",
                 "sudo find /srv/backup/mysql -type f -perm 600 -delete\n", id="mysql-directory-of-another-command"),
    pytest.param("libtool: link: g++ -o mysql -pthread main.o\n",
                 "libtool: link: g++ -o mysql -pthread main.o\n", id="mysql-as-an-option-value"),
    pytest.param("gcc -I/usr/include/mysql -pthread -c db.c -o db.o\n",
                 "gcc -I/usr/include/mysql -pthread -c db.c -o db.o\n", id="mysql-include-directory"),
    pytest.param("mysql -h db -P 3306 -u root -p shop\n",
                 "mysql -h db -P 3306 -u root -p shop\n", id="mysql-port-and-prompt"),


    # -- the program a container, a pod, a host, xargs or a shell runs --
    pytest.param('ssh db-01 "./mysqldump" -uroot -pQx7SshDumpPw shop\n',
                 'ssh db-01 "./mysqldump" -uroot -p[SEC] shop\n', id="mysql-quoted-path-ssh-runs"),
    pytest.param("ssh deploy@db mysql -pQx7SshHostPw shop\n",
                 "ssh deploy@db mysql -p[SEC] shop\n", id="mysql-ssh-host"),
    pytest.param("ssh -i ~/.ssh/ci -p 2222 -t deploy@db mysql -pQx7SshOptsPw shop\n",
                 "ssh -i ~/.ssh/ci -p 2222 -t deploy@db mysql -p[SEC] shop\n", id="mysql-ssh-options-and-host"),
    pytest.param("docker exec db mysql -uroot -pQx7DockerExecPw shop\n",
                 "docker exec db mysql -uroot -p[SEC] shop\n", id="mysql-docker-exec"),
    pytest.param("docker exec -it -u root mysql mysql -uroot -pQx7SameNamePw\n",
                 "docker exec -it -u root mysql mysql -uroot -p[SEC]\n", id="mysql-container-named-mysql"),
    pytest.param("docker run --rm -i --network ci mysql:8 mysql -h db -uroot -pQx7DockerRunPw shop\n",
                 "docker run --rm -i --network ci mysql:8 mysql -h db -uroot -p[SEC] shop\n", id="mysql-docker-run"),
    pytest.param("docker compose exec -T db mysqldump -uroot -pQx7ComposePw shop > shop.sql\n",
                 "docker compose exec -T db mysqldump -uroot -p[SEC] shop > shop.sql\n", id="mysql-compose-exec"),
    pytest.param("kubectl -n prod exec -it mysql-0 -- mysql -uroot -pQx7KubeNsPw\n",
                 "kubectl -n prod exec -it mysql-0 -- mysql -uroot -p[SEC]\n", id="mysql-kubectl-namespace-exec"),
    pytest.param("kubectl run -it --rm client --image=mysql:8 --restart=Never -- mysql -h db -uroot -pQx7KubeRunPw\n",
                 "kubectl run -it --rm client --image=mysql:8 --restart=Never -- mysql -h db -uroot -p[SEC]\n",
                 id="mysql-kubectl-run"),
    pytest.param("ls *.sql | xargs -I{} mysql -uroot -pQx7XargsPw shop -e 'source {}'\n",
                 "ls *.sql | xargs -I{} mysql -uroot -p[SEC] shop -e 'source {}'\n", id="mysql-xargs"),
    pytest.param("bash -lc 'mysql -uroot -pQx7BashPw shop'\n",
                 "bash -lc 'mysql -uroot -p[SEC] shop'\n", id="mysql-shell-c"),
    pytest.param('cmd /c mysql.exe -u root -pQx7CmdPw shop\r\n',
                 'cmd /c mysql.exe -u root -p[SEC] shop\r\n', id="mysql-cmd-c"),
    pytest.param("docker exec db find /var/lib/mysql -name '*.frm' -print\n",
                 "docker exec db find /var/lib/mysql -name '*.frm' -print\n", id="mysql-argument-of-a-program-docker-runs"),
    pytest.param("ssh db find mysql -perm 600 -print\n",
                 "ssh db find mysql -perm 600 -print\n", id="mysql-argument-of-a-program-ssh-runs"),

    # -- a CI script's step: a YAML list item's dash starts a command --
    pytest.param("script:\n  - mysql -h db -uroot -pQx7CiStepPw shop < schema.sql\n",
                 "script:\n  - mysql -h db -uroot -p[SEC] shop < schema.sql\n", id="mysql-ci-script-step"),
    pytest.param('script:\n  - "mysql -h db -uroot -pQx7QuotedStepPw shop"\n',
                 'script:\n  - "mysql -h db -uroot -p[SEC] shop"\n', id="mysql-quoted-ci-script-step"),
    pytest.param("+  - mysql -h db -uroot -pQx7DiffStepPw shop\n",
                 "+  - mysql -h db -uroot -p[SEC] shop\n", id="mysql-ci-script-step-in-a-diff"),
    pytest.param("script:\n  - find mysql -name '*.frm' -print\n",
                 "script:\n  - find mysql -name '*.frm' -print\n", id="mysql-argument-in-a-ci-script-step"),

    # -- a CI's log and configuration: a runner's time stamp, a step's run key, GitHub's heading of a step --
    pytest.param("2024-05-01T10:01:00.1234567Z mysql -h db -uroot -pQx7StampedPw shop\n",
                 "2024-05-01T10:01:00.1234567Z mysql -h db -uroot -p[SEC] shop\n", id="mysql-after-a-runners-time-stamp"),
    pytest.param("2024-05-01T10:01:00.1234567Z + mysql -h db -uroot -pQx7StampedTracePw shop\n",
                 "2024-05-01T10:01:00.1234567Z + mysql -h db -uroot -p[SEC] shop\n",
                 id="mysql-trace-after-a-runners-time-stamp"),
    pytest.param("      - run: mysql -h 127.0.0.1 -uroot -pQx7RunKeyPw -e 'CREATE DATABASE shop'\n",
                 "      - run: mysql -h 127.0.0.1 -uroot -p[SEC] -e 'CREATE DATABASE shop'\n", id="mysql-step-run-key"),
    pytest.param("##[group]Run mysql -h 127.0.0.1 -uroot -pQx7RunHeadingPw -e 'CREATE DATABASE shop'\n",
                 "##[group]Run mysql -h 127.0.0.1 -uroot -p[SEC] -e 'CREATE DATABASE shop'\n",
                 id="mysql-heading-of-a-github-step"),
    pytest.param("2024-05-01T10:01:00.1234567Z ValueError: mysql -pretty is no option\n",
                 "2024-05-01T10:01:00.1234567Z ValueError: mysql -p[SEC] is no option\n",
                 id="mysql-word-of-a-message-after-a-time-stamp"),

    # -- commands logged with no separator: each client's first "-p" is its password --
    pytest.param("docker exec db mysql -uroot -pQx7DockerAPw shop ssh deploy@db mysql -pQx7SshBPw "
                 "docker exec db mysql -uroot -pQx7DockerCPw shop\n",
                 "docker exec db mysql -uroot -p[SEC] shop ssh deploy@db mysql -p[SEC] "
                 "docker exec db mysql -uroot -p[SEC] shop\n", id="mysql-commands-with-no-separator"),

    # -- the name find takes as a path or a name, after any word that runs find --
    pytest.param("+ find mysql -name '*.frm' -print\n",
                 "+ find mysql -name '*.frm' -print\n", id="mysql-argument-of-find-after-a-trace-prompt"),
    pytest.param("find mysql -name '*.frm' -print\n",
                 "find mysql -name '*.frm' -print\n", id="mysql-argument-of-find"),
    pytest.param("find \"mysql\" -type d -prune\n",
                 "find \"mysql\" -type d -prune\n", id="mysql-quoted-argument-of-find"),
    pytest.param("find /usr/bin/mysql -perm /4000 -print\n",
                 "find /usr/bin/mysql -perm /4000 -print\n", id="mysql-bin-path-argument-of-find"),
]


# A value whose pair's name names a secret, and values beside names that
# name none, placeholders, and a "valueFrom" that holds no value.
PAIR_CASES = [
    # -- YAML, as kubectl and helm print a container's environment --
    pytest.param("        env:\n"
                 "        - name: DB_PASSWORD\n"
                 "          value: Qx7EnvDbPass\n"
                 "        - name: LOG_LEVEL\n"
                 "          value: debug\n"
                 "        - name: API_TOKEN\n"
                 "          valueFrom:\n"
                 "            secretKeyRef:\n"
                 "              key: token\n"
                 "              name: api\n",
                 "        env:\n"
                 "        - name: DB_PASSWORD\n"
                 "          value: [SEC]\n"
                 "        - name: LOG_LEVEL\n"
                 "          value: debug\n"
                 "        - name: API_TOKEN\n"
                 "          valueFrom:\n"
                 "            secretKeyRef:\n"
                 "              key: token\n"
                 "              name: api\n", id="pair-yaml-env"),
    pytest.param('  - name: "GITHUB_TOKEN"\n    value: "Qx7HelmTok en"  # from CI\n',
                 '  - name: "GITHUB_TOKEN"\n    value: "[SEC]"  # from CI\n', id="pair-yaml-quoted"),
    pytest.param("  - name: 'stripeSecretKey'\n    value: 'Qx7''Single'\n",
                 "  - name: 'stripeSecretKey'\n    value: '[SEC]'\n", id="pair-yaml-single-quoted"),
    pytest.param("find /backups -name '*.sql' -exec mysql -uroot -pQx7FindExecPw shop -e 'source {}' \\;\n",
                 "find /backups -name '*.sql' -exec mysql -uroot -p[SEC] shop -e 'source {}' \\;\n",
                 id="mysql-find-exec"),
    pytest.param("kubectl exec -it mysql-0 -c mysql -- ls -plh /var/lib/mysql\n"
                 "kubectl exec -it mysql-0 -c mysql -- mysql -uroot -pQx7PodClientPw shop\n",
                 "kubectl exec -it mysql-0 -c mysql -- ls -plh /var/lib/mysql\n"
                 "kubectl exec -it mysql-0 -c mysql -- mysql -uroot -p[SEC] shop\n",
                 id="mysql-container-named-mysql-running-ls-then-the-client"),
    pytest.param("mysql -uroot -p{{ mysql_root_password }} shop\n",
                 "mysql -uroot -p{{ mysql_root_password }} shop\n", id="mysql-template-slot"),
    pytest.param("      - Name: DB_PASSWORD\r\n        Value: Qx7CfnPass  # rotate\r\n",
                 "      - Name: DB_PASSWORD\r\n        Value: [SEC]  # rotate\r\n", id="pair-yaml-capitalised-crlf"),
    pytest.param("+        - name: SESSION_SECRET\n+          value: Qx7DiffSecret\n",
                 "+        - name: SESSION_SECRET\n+          value: [SEC]\n", id="pair-yaml-in-a-diff"),
    pytest.param("- name: DB_PASSWORD\n  value: $(DB_PASS)\n- name: API_TOKEN\n  value: \"{{ .Values.apiToken }}\"\n",
                 "- name: DB_PASSWORD\n  value: $(DB_PASS)\n- name: API_TOKEN\n  value: \"{{ .Values.apiToken }}\"\n",
                 id="pair-yaml-placeholders"),
    pytest.param("- name: DB_PASSWORD\nvalue: Qx7DashColumnPw\n- name: LOG_LEVEL\nvalue: info\n",
                 "- name: DB_PASSWORD\nvalue: [SEC]\n- name: LOG_LEVEL\nvalue: info\n",
                 id="pair-yaml-value-at-the-dashs-column-as-a-log-stripped-of-its-time-stamps-gives-it"),
    pytest.param("    - name: SESSION_SECRET\n  value: Qx7AnotherMap\n",
                 "    - name: SESSION_SECRET\n  value: Qx7AnotherMap\n", id="pair-yaml-value-of-another-item"),
    pytest.param("- name: tokenizer\n  value: bpe\n",
                 "- name: tokenizer\n  value: bpe\n", id="pair-yaml-name-holding-no-secret-word"),

    # -- indented JSON, as kubectl -o json and the cloud CLIs print it --
    pytest.param('                "env": [\n'
                 '                    {\n'
                 '                        "name": "DB_PASSWORD",\n'
                 '                        "value": "Qx7JsonEnvPw"\n'
                 '                    },\n'
                 '                    {\n'
                 '                        "name": "PORT",\n'
                 '                        "value": "8080"\n'
                 '                    }\n'
                 '                ]\n',
                 '                "env": [\n'
                 '                    {\n'
                 '                        "name": "DB_PASSWORD",\n'
                 '                        "value": "[SEC]"\n'
                 '                    },\n'
                 '                    {\n'
                 '                        "name": "PORT",\n'
                 '                        "value": "8080"\n'
                 '                    }\n'
                 '                ]\n', id="pair-indented-json"),
    pytest.param('    "name": "API_TOKEN",\n    "value": "${API_TOKEN}"\n',
                 '    "name": "API_TOKEN",\n    "value": "${API_TOKEN}"\n', id="pair-indented-json-placeholder"),

    # -- one-line JSON, either member order, under a log prefix, in a string --
    pytest.param('{"environment": [{"name": "API_TOKEN", "value": "Qx7EcsTok"}, {"name": "PORT", "value": "8080"}]}\n',
                 '{"environment": [{"name": "API_TOKEN", "value": "[SEC]"}, {"name": "PORT", "value": "8080"}]}\n',
                 id="pair-one-line-json"),
    pytest.param('{"value":"Qx7ValueFirst","name":"STRIPE_SECRET_KEY"},{"value":"info","name":"LOG_LEVEL"}\n',
                 '{"value":"[SEC]","name":"STRIPE_SECRET_KEY"},{"value":"info","name":"LOG_LEVEL"}\n',
                 id="pair-one-line-json-value-first"),
    pytest.param('2024-05-01T10:00:00Z INFO registered {"name":"NPM_AUTH_TOKEN","value":"Qx7LogTok"}\n',
                 '2024-05-01T10:00:00Z INFO registered {"name":"NPM_AUTH_TOKEN","value":"[SEC]"}\n',
                 id="pair-one-line-json-under-a-log-prefix"),
    pytest.param('"last-applied": "{\\"env\\":[{\\"name\\":\\"DB_PASSWORD\\",\\"value\\":\\"Qx7Annotated\\"}]}"\n',
                 '"last-applied": "{\\"env\\":[{\\"name\\":\\"DB_PASSWORD\\",\\"value\\":\\"[SEC]\\"}]}"\n',
                 id="pair-one-line-json-in-a-json-string"),
    pytest.param('{"name": "DB_PASSWORD", "value": "***"}\n',
                 '{"name": "DB_PASSWORD", "value": "***"}\n', id="pair-one-line-json-placeholder"),
    # A value left out in a document's example: no letter or digit in it.
    pytest.param('# set it as ({"name": "API_TOKEN", "value": "..."}) in the task\n',
                 '# set it as ({"name": "API_TOKEN", "value": "..."}) in the task\n', id="pair-one-line-json-ellipsis"),
    pytest.param('- name: DB_PASSWORD\n  value: \u2026\n- name: API_TOKEN\n  value: "-"\n'
                 '- name: SESSION_SECRET\n  value: "...Qx7Tail"\n',
                 '- name: DB_PASSWORD\n  value: \u2026\n- name: API_TOKEN\n  value: "-"\n'
                 '- name: SESSION_SECRET\n  value: "[SEC]"\n', id="pair-yaml-values-left-out"),
]


@pytest.mark.parametrize("text, expected", CLIENT_CASES + PAIR_CASES)
def test_a_secret_told_by_where_it_stands(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert _compact(doc) == expected
    assert back == expected

