"""End to end through the module: a private key's lines are what encoded
bytes look like, so a key that no end marker closes ends with its material.
Each text is a key cut short as tools show one (head, grep -n, a begin
marker in code), followed by output nobody tuned to (paths, Java and .NET
names with digits, systemd's status line, ssh-keygen's fingerprint, a Maven
build's errors), also under a log's prefix; and armoured or encrypted keys
whole under a prefix and on a diff's lines. Every line of material is
masked, and every line after the key's last line of material comes back
exactly, one that opens with encoded-looking bytes glued to other text
too; and a key `head -c` cut inside a line, what the terminal printed next
glued to it. The keys are throwaway keys made for these tests with openssl,
ssh-keygen and gpg."""
import pytest

from document_size import compact

# Material lines as the tools wrote them: a PEM key's lines are 64 bytes
# wide, OpenSSH's 70, a MIME-wrapped key's 76, each key's last line shorter.
RSA_LINES = [
    "MIIEowIBAAKCAQEAwvYlGYkv+ntXix/BNp8wvmk/YHCMpnd+/a+gCjS4vqV0Gt+k",
    "PSIcihYDehuP2sFqYjJ0Pv2qnlDk1g/pXPtZIeSIrPUPNJ4z9tHOGP3YaYXzlHmr",
]
OPENSSH_LINES = [
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW",
    "QyNTUxOQAAACAt6kVd4bD/moJRtNBo4RIBDkyOcEqY1L9848qxgmqL5wAAAJAJW/7XCVv+",
    "1wAAAAtzc2gtZWQyNTUxOQAAACAt6kVd4bD/moJRtNBo4RIBDkyOcEqY1L9848qxgmqL5w",
    "AAAEDn6HHF9Snil/rZIAqUQ4tLyKKTnxT2XaHQu3elv6PcHS3qRV3hsP+aglG00GjhEgEO",
    "TI5wSpjUv3zjyrGCaovnAAAADGNpQHJ1bm5lci0wMwE=",
]
MIME_LINES = [
    "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQDC9iUZiS/6e1eLH8E2nzC+aT9g",
    "cIymd379r6AKNLi+pXQa36Q9IhyKFgN6G4/awWpiMnQ+/aqeUOTWD+lc+1kh5Iis9Q80njP20c4Y",
]
PGP_KEY = [
    "-----BEGIN PGP PRIVATE KEY BLOCK-----",
    "",
    "lFgEayPkJxYJKwYBBAHaRw8BAQdAMfmg5UGssczNU+blbumjWjFW3wrNuK9neLUw",
    "/nIUnHcAAQC86xsuaI/UJpTy2g5eGJKpMGRIPsHFz7lLFpLjzZvuBhBbtCBDSSBS",
    "dW5uZXIgPGNpQHJ1bm5lci0wMy5leGFtcGxlPoiQBBMWCAA4FiEEgm87MLD82YzI",
    "kUCrTfj9DcOeHTAFAmsj5CcCGyMFCwkIBwIGFQoJCAsCBBYCAwECHgECF4AACgkQ",
    "Tfj9DcOeHTBG/QEAsDIbGihOnicJjP8N3vL8zAvlBAnYJShvy0RbZQau3k4A/iCK",
    "t/MuowvUnRbEOCPTvbFzJPJeJZ72TskzgWrbs38K",
    "=fben",
    "-----END PGP PRIVATE KEY BLOCK-----",
]
ENCRYPTED_KEY = [
    "-----BEGIN RSA PRIVATE KEY-----",
    "Proc-Type: 4,ENCRYPTED",
    "DEK-Info: AES-128-CBC,91F542210FE9D86ED7629B16D7C1E8AD",
    "",
    "1d7o80okkfHfIOYb289ZP5XnlEENXzUAJ5ZVwMAaNhk1rbJ/Pb7hpRShTiQbDEqI",
    "hkqhhRbH6nQ6uE2Vn6u5ESKXu4ejXGP65+wSxE8qGou6RsOGvtlEqUH+Pq3iA6Qy",
    "69m8lGdzxp4eYiyS66/a1Cx2IBv3dmfQcx0BXLVSqHVQ8KnnY+C79YHj5OFf+E2q",
    "xyXY7J/3CSB5425NceQlizk7FAveeuliidJkyqLeA9tKnz4SAMGwZJbfT1ubhGaW",
    "NzOpatlkowHfMNIXMHdwIxikb7sE9i07DiExqFTBQL+Ov0Y8lm67A0l/x5NzcgM4",
    "4GigJjLoREUZyAto1zL5wOdeMxUQ3rOjghLOnLhooW+VAtowDK5bXsqV/oIr8Pf8",
    "b8LXYIeeSKzEAhv+nCTBLdYPoirMvdAYrN1cAWGV047elezb827GYwAsbdpZUu/+",
    "jZsWT6siKML2NdbplhL/hMvIMcDi1HI/29f8GRnO/ol0679O30z4VYEe361xMQtq",
    "sV/mZK31TqN60nyNHidPUZp4to2kSCO26//PgD3in322jtMsnfbtCTmzZE6kxU0g",
    "1TlygTUwtexIz/GuDbFFt/Mzm2Mur6mUyEU8qBoihkNP2epffnZ3QkyZ1sZp2+Wq",
    "p/6ABOhogr7NnBjCXsxcr9xT9ZkjG0RYpGUlatX+KDFh+DR0FQI4kaNh9+t1ehdl",
    "R7DTxJcz09I4eq+EfW8uaXdNkuzRD2ImXkzjA6tuFoHSGeussv7WdVFmrs5Cm38K",
    "14rgRACGDlLIE1fTlXI9Ze66nIXhZV2hckLOYVcFqpHvgpXF+H7li3Yk4qod+T+K",
    "-----END RSA PRIVATE KEY-----",
]
FINGERPRINT = "256 SHA256:qVhRW9ThLIobmAxeIbbLeSKCZy2uBI1iaCdcv470JVI ci@runner-03 (ED25519)"
MATERIAL = RSA_LINES + OPENSSH_LINES + MIME_LINES + PGP_KEY[2:9] + ENCRYPTED_KEY[4:17]

PREFIXES = {
    "bare": "",
    "journald": "Dec 17 12:00:01 host app[123]: ",
    "compose": "app_1  | ",
    "ci-time": "2026-12-17T12:00:01.1234567Z ",
    "buildkit": "#8 0.512 ",
}

# A key cut short: the lines before its material, its lines of material.
# Each shows its begin marker and the lines up to its last line of material.
CUT_SHORT = {
    "head-2-pem": (["$ head -2 deploy.pem", "-----BEGIN RSA PRIVATE KEY-----"], RSA_LINES[:1]),
    "head-3-pem": (["$ head -3 deploy.pem", "-----BEGIN RSA PRIVATE KEY-----"], RSA_LINES),
    "head-3-openssh": (["$ head -3 ~/.ssh/deploy_key", "-----BEGIN OPENSSH PRIVATE KEY-----"], OPENSSH_LINES[:2]),
    "head-3-mime-wrapped": (["$ head -3 bundle.txt", "-----BEGIN PRIVATE KEY-----"], MIME_LINES),
    # All its lines but the end marker: the last, shorter, ends the key.
    "head-n-1-openssh": (["$ head -n -1 ~/.ssh/deploy_key", "-----BEGIN OPENSSH PRIVATE KEY-----"], OPENSSH_LINES),
    "head-6-encrypted-pem": (["$ head -6 deploy.pem"] + ENCRYPTED_KEY[:4], ENCRYPTED_KEY[4:6]),
    "head-4-armoured": (["$ head -4 signing.asc"] + PGP_KEY[:2], PGP_KEY[2:4]),
    "grep-n-hits": (['$ grep -rn -A2 "PRIVATE KEY" deploy/', "deploy/deploy.pem:1:-----BEGIN RSA PRIVATE KEY-----"],
                    ["deploy/deploy.pem-2-" + RSA_LINES[0], "deploy/deploy.pem-3-" + RSA_LINES[1]]),
    "begin-marker-in-code": (['pem = "-----BEGIN PRIVATE KEY-----\\n"'], []),
}

# What follows the key: lines a key's material is no part of.
FOLLOWERS = {
    "maven": ["$ mvn -q compile"]
             + ["[ERROR] /home/ci/build/Shop2/src/main/java/com/acme/Order%dService.java:[%d,17] cannot find symbol"
                % (n, 10 + n) for n in range(6)]
             + ["[INFO] BUILD FAILURE"],
    "paths": ["/home/ci/build/Shop2/src/main/java/com/acme/Order0Service",
              'path = "/etc/ssl/private/Web2Server.pem"',
              'raise ValueError("error: no key at /etc/ssl/private/Web2Server.pem")'],
    "java-and-dotnet-names": ["OrderService2IntegrationTest",
                              "com.acme.shop2.Order0ServiceTest > placesOrder() FAILED",
                              "  Failed Acme.Shop2.Tests.OrderService2IntegrationTest.PlacesOrder [12 ms]",
                              "AbstractSingletonProxyFactoryBean2"],
    "systemd-status": ["\u25cf web2.service - Web2 Server",
                       "     Loaded: loaded (/etc/systemd/system/web2.service; enabled; preset: enabled)",
                       "    Process: 1234 ExecStart=/usr/bin/web2 --config /etc/web2/Web2Server.yaml (code=exited, status=1/FAILURE)",
                       "   Main PID: 1234 (code=exited, status=1/FAILURE)"],
    "fingerprint": ["$ ssh-keygen -lf ~/.ssh/deploy_key", FINGERPRINT],
    "fingerprint-right-after": [FINGERPRINT, "error: Load key \"deploy\": invalid format"],
}


def _text(prefix, lines):
    return "".join(prefix + line + "\n" for line in lines)


def _cut_short_cases():
    for prefix_name, prefix in PREFIXES.items():
        for form, (before, material) in CUT_SHORT.items():
            for follower, after in FOLLOWERS.items():
                text = _text(prefix, before + material + after)
                marker = next(n for n, line in enumerate(before) if "-----BEGIN" in line)
                marker_line = before[marker]
                if material:
                    at = marker_line.index("-----BEGIN")
                    kept = before[:marker] + [marker_line[:at] + "[PK]"]
                elif after[0] == FINGERPRINT:
                    # Encoded bytes next to the marker, though no key's: the
                    # marker alone goes.
                    kept = before[:-1] + [marker_line.replace("-----BEGIN PRIVATE KEY-----", "[PK]")]
                else:
                    kept = before
                yield pytest.param(text, _text(prefix, kept + after),
                                   id="%s-%s-%s" % (form, follower, prefix_name))


@pytest.mark.parametrize("text, expected", list(_cut_short_cases()))
def test_a_key_cut_short_ends_with_its_material(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert back == expected
    assert [line for line in MATERIAL if line in str(doc)] == []


# A prefix every line of a key gets: (its name, the prefix of line n, counted
# from 1).
LINE_PREFIXES = [
    ("journald", lambda n: "Dec 17 12:00:01 host app[123]: "),
    ("compose", lambda n: "app_1  | "),
    ("ci-time", lambda n: "2026-12-17T12:00:01.1234567Z "),
    # A time whose fraction drops its trailing zeros.
    ("trimmed-time", lambda n: "2026-12-17T12:00:%02d.%sZ " % (n // 10, "1234567"[:7 - n % 7])),
    ("buildkit", lambda n: "#8 0.%03d " % (500 + n)),
    ("cat-n", lambda n: "%6d\t" % n),
    ("quote", lambda n: "> "),
    ("diff-added", lambda n: "+"),
    ("diff-removed", lambda n: "-"),
]
ARMOURED_WITH_HEADERS = PGP_KEY[:1] + ["Version: GnuPG v2", "Comment: ci signing key"] + PGP_KEY[1:]
KEYS_WHOLE = {
    "armoured": PGP_KEY,
    "armoured-with-headers": ARMOURED_WITH_HEADERS,
    "encrypted-pem": ENCRYPTED_KEY,
}


def _prefixed(prefix, lines, first=1):
    # A quote's blank line is ">" alone, as mail writes it.
    return "".join((prefix(first + n) + line).rstrip(" ") + "\n" if not line and prefix(0) == "> "
                   else prefix(first + n) + line + "\n" for n, line in enumerate(lines))


def _whole_key_cases():
    before = ["$ gpg --armor --export-secret-keys ci@runner-03"]
    after = ["error: key rejected: no secret key", "done"]
    for prefix_name, prefix in LINE_PREFIXES:
        for form, key in KEYS_WHOLE.items():
            text = _prefixed(prefix, before + key + after)
            expected = (_prefixed(prefix, before) + prefix(2) + "[PK]\n"
                        + _prefixed(prefix, after, first=2 + len(key)))
            yield pytest.param(text, expected, id="%s-%s" % (form, prefix_name))


@pytest.mark.parametrize("text, expected", list(_whole_key_cases()))
def test_an_armoured_or_encrypted_key_under_a_prefix_is_masked_whole(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert back == expected
    assert [line for line in MATERIAL if line in str(doc)] == []


# A key cut short, then a line that opens with 16 base64 bytes or more and
# goes on with other text (a path, an error's colon, a Go file's position):
# no line of the key, it stays whole, in the compact text a reader gets as
# in the restore. Beside them the key's own cut line glued to the next
# prompt, as `head -c` leaves it, whose run goes with the key.
GLUED_AFTER_A_CUT_KEY = [
    "/home/ci/src/Net2/socket.c:41:5: error: 'fd' undeclared",
    "Xk3Lm9Qp2Rt7Vw4ZbN8c: command not found",
    "app/Http/Controllers/Order2Controller.php on line 12",
    "internal/S3sync/uploader2.go:12:3: undefined: Client",
]


def _glued_cases():
    for prefix_name, prefix in PREFIXES.items():
        for n, line in enumerate(GLUED_AFTER_A_CUT_KEY):
            text = _text(prefix, ["$ head -2 deploy.pem", "-----BEGIN RSA PRIVATE KEY-----", RSA_LINES[0], line,
                                  "$ echo done"])
            expected = _text(prefix, ["$ head -2 deploy.pem", "[PK]", line, "$ echo done"])
            yield pytest.param(text, expected, line, id="line-%d-%s" % (n, prefix_name))
        cut = RSA_LINES[1][:53]
        text = _text(prefix, ["$ head -c 150 deploy.pem", "-----BEGIN RSA PRIVATE KEY-----", RSA_LINES[0],
                              cut + "ci@api-01:~$ wc -c deploy.pem", "1679 deploy.pem"])
        expected = _text(prefix, ["$ head -c 150 deploy.pem", "[PK]@api-01:~$ wc -c deploy.pem", "1679 deploy.pem"])
        yield pytest.param(text, expected, "[PK]@api-01:~$ wc -c deploy.pem", id="cut-line-glued-to-a-prompt-%s"
                           % prefix_name)


@pytest.mark.parametrize("text, expected, kept", list(_glued_cases()))
def test_a_line_glued_to_a_run_after_a_cut_key_stays_whole(text, expected, kept, roundtrip):
    doc, back = roundtrip(text)
    assert back == expected
    assert kept in compact(doc)
    assert [line for line in RSA_LINES + [RSA_LINES[1][:53]] if line in str(doc)] == []


# A key `head -c` cut inside a line, what the terminal printed next glued
# to its last bytes: a prompt, or zsh's mark of a partial line padded to the
# terminal's width and a carriage return before the next prompt. The
# reader gets the key's mask and, after it, what the terminal printed.
EC_LINE = "MHcCAQEEIKYjmXEhs5astEpAGAQtx7o4UYe1bP1Agr8tKW+La748oAoGCCqGSM49"
HEAD_C_GLUED = {
    "zsh-prompt": ("% head -c 80 ec.pem\n-----BEGIN EC PRIVATE KEY-----\n" + EC_LINE[:48] + "% echo done\ndone\n",
                   "% head -c 80 ec.pem\n[PK]% echo done\ndone\n"),
    "zsh-partial-line": ("ci@host ~ % head -c 80 ec.pem\n-----BEGIN EC PRIVATE KEY-----\n" + EC_LINE[:48] + "%"
                         + " " * 20 + "\rci@host ~ % ls\nec.pem\n",
                         "ci@host ~ % head -c 80 ec.pem\n[PK]%" + " " * 20 + "\rci@host ~ % ls\nec.pem\n"),
}


@pytest.mark.parametrize("text, expected", list(HEAD_C_GLUED.values()), ids=list(HEAD_C_GLUED))
def test_a_key_cut_inside_a_line_is_masked_before_what_the_terminal_printed(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert compact(doc) == expected
    assert back == expected
    assert EC_LINE[:12] not in str(doc) and EC_LINE[36:48] not in str(doc)
