"""Ansible playbook runs end to end: per-host results fold into one line per
task, failures and their details stay, the recap becomes one line, and a
YAML syntax failure shrinks to one line. Only dictionary references are
restored; the folded lines are final."""


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


PLAYBOOK_RUN = (
    "\n"
    "PLAY [webservers] **************************************************************\n"
    "\n"
    "TASK [Gathering Facts] *********************************************************\n"
    "ok: [web1]\n"
    "ok: [web2]\n"
    "\n"
    "TASK [Install packages] ********************************************************\n"
    "changed: [web1] => (item=nginx)\n"
    "ok: [web2] => (item=nginx)\n"
    "changed: [web1] => (item=git)\n"
    "ok: [web2] => (item=git)\n"
    "\n"
    "TASK [Start service] ***********************************************************\n"
    "fatal: [web2]: FAILED! => {\"changed\": false, \"msg\": \"Could not find the requested service nginx: host\"}\n"
    "changed: [web1]\n"
    "\n"
    "RUNNING HANDLER [restart nginx] ************************************************\n"
    "changed: [web1]\n"
    "\n"
    "PLAY RECAP *********************************************************************\n"
    "web1                       : ok=4    changed=3    unreachable=0    failed=0    skipped=0    rescued=0    ignored=0\n"
    "web2                       : ok=2    changed=0    unreachable=0    failed=1    skipped=0    rescued=0    ignored=0\n"
)

PLAYBOOK_COMPACT = (
    "PLAY [webservers] **************************************************************\n"
    "fatal: [web2]: FAILED! => {\"changed\": false, \"msg\": \"Could not find the requested service nginx: host\"}\n"
    "TASK [Gathering Facts] ok:web1,web2\n"
    "TASK [Install packages] changed:web1[nginx,git] ok:web2[nginx,git]\n"
    "TASK [Start service] changed:web1\n"
    "TASK [HANDLER restart nginx] changed:web1\n"
    "RECAP: web1 ok=4 changed=3 unreachable=0 failed=0 skipped=0 rescued=0 ignored=0 | "
    "web2 ok=2 changed=0 unreachable=0 failed=1 skipped=0 rescued=0 ignored=0\n"
)


def test_playbook_run_folds_to_task_lines(roundtrip):
    doc, back = roundtrip(PLAYBOOK_RUN)
    assert compressed_text(doc) == PLAYBOOK_COMPACT
    assert back == PLAYBOOK_COMPACT


SYNTAX_FAILURE = (
    "ERROR! Syntax Error while loading YAML.\n"
    "  did not find expected key\n"
    "\n"
    "The error appears to be in '/srv/deploy/site.yml': line 12, column 5, but may\n"
    "be elsewhere in the file depending on the exact syntax problem.\n"
    "\n"
    "The offending line appears to be:\n"
    "\n"
    "    - name: Install packages\n"
    "   become: true\n"
    "    ^ here\n"
)


def test_syntax_failure_is_one_line_between_the_error_lines_it_does_not_hold(roundtrip):
    # The row keeps the file and position but not the words of the two
    # error lines around the one it tells ("while loading", "appears to be
    # in"), so the core puts those lines back in their place: the first
    # before it, the one after "did not find expected key" after it.
    doc, _ = roundtrip("$ ansible-playbook site.yml\n" + SYNTAX_FAILURE)
    assert compressed_text(doc) == (
        "$ ansible-playbook site.yml\n"
        "ERROR! Syntax Error while loading YAML.\n"
        "ERROR! YAML syntax: did not find expected key @/srv/deploy/site.yml:12:5\n"
        "The error appears to be in '/srv/deploy/site.yml': line 12, column 5, but may\n"
    )


def test_crlf_run_keeps_its_closing_line_end(roundtrip):
    run = "PLAY [db]\r\nTASK [ping]\r\nok: [db1]\r\nok: [db2]\r\nok: [db3]\r\n"
    doc, back = roundtrip(run)
    assert compressed_text(doc) == "PLAY [db]\nTASK [ping] ok:db1,db2,db3\r\n"
    assert back == "PLAY [db]\nTASK [ping] ok:db1,db2,db3\r\n"


def test_short_run_stays_as_it_is(roundtrip):
    run = "PLAY [db]\nok: [db1]"
    doc, back = roundtrip(run)
    assert back == run
