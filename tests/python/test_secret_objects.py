"""End to end through the module: every value of a Kubernetes Secret is
masked whatever its key is named, in YAML and in JSON, alone or inside a CI
log; its keys, its kind and its name stay readable, and a ConfigMap's values
stay as they were."""
import base64
import json

import pytest

DB_URL = "cG9zdGdyZXM6Ly9hcHA6UXg3cHdAZGI6NTQzMi9hcHA="
CA_CRT = "LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUJzekNDQVZtZ0F3SUJBZ0lV"
DOCKER = "eyJhdXRocyI6eyJyZWdpc3RyeS5leGFtcGxlLmNvbSI6eyJhdXRoIjoiWTJrNlVYZzMifX19"

# As `kubectl get secret db -o yaml` prints it: keys in alphabetical order,
# the data before the kind.
SECRET_YAML = f"""apiVersion: v1
data:
  DATABASE_URL: {DB_URL}
  ca.crt: {CA_CRT}
kind: Secret
metadata:
  creationTimestamp: "2024-05-02T10:11:12Z"
  name: db
  namespace: shop
type: Opaque
"""

SECRET_JSON = f"""{{
    "apiVersion": "v1",
    "data": {{
        ".dockerconfigjson": "{DOCKER}",
        "DATABASE_URL": "{DB_URL}"
    }},
    "kind": "Secret",
    "metadata": {{
        "name": "regcred",
        "namespace": "shop"
    }},
    "type": "kubernetes.io/dockerconfigjson"
}}
"""

# `kubectl get secrets,configmaps -o yaml`: a list holding both kinds.
LIST_YAML = f"""apiVersion: v1
items:
- apiVersion: v1
  data:
    DATABASE_URL: {DB_URL}
  kind: Secret
  metadata:
    name: db
  type: Opaque
- apiVersion: v1
  data:
    LOG_LEVEL: ZGVidWc=
  kind: ConfigMap
  metadata:
    name: settings
kind: List
metadata:
  resourceVersion: ""
"""

# A deploy job's log: the object applied by kubectl keeps a copy of itself
# in an annotation, one line of JSON.
CI_LOG = f"""2024-05-02T10:11:10Z Running: kubectl get secret db -n shop -o yaml
+ kubectl get secret db -n shop -o yaml
apiVersion: v1
data:
  DATABASE_URL: {DB_URL}
  ca.crt: {CA_CRT}
kind: Secret
metadata:
  annotations:
    kubectl.kubernetes.io/last-applied-configuration: |
      {{"apiVersion":"v1","data":{{"DATABASE_URL":"{DB_URL}","ca.crt":"{CA_CRT}"}},"kind":"Secret","metadata":{{"annotations":{{}},"name":"db","namespace":"shop"}},"type":"Opaque"}}
  name: db
  namespace: shop
type: Opaque
+ kubectl rollout status deployment/shop -n shop
error: timed out waiting for the condition on pods/shop-7d9f
"""

# A hand-written manifest: kind first, plain values and a certificate.
MANIFEST = """apiVersion: v1
kind: Secret
metadata:
  name: tls
stringData:
  SMTP_LOGIN: mailer@example.com
  tls.crt: |
    -----BEGIN CERTIFICATE-----
    MIIBszCCAVmgAwIBAgIUQx7CertBody
    -----END CERTIFICATE-----
"""


@pytest.mark.parametrize("text, secrets, shown", [
    (SECRET_YAML, [DB_URL, CA_CRT],
     ["  DATABASE_URL: [SEC]\n", "  ca.crt: [SEC]\n", "kind: Secret\n", "  name: db\n"]),
    (SECRET_JSON, [DOCKER, DB_URL],
     ['        ".dockerconfigjson": "[SEC]",\n', '        "DATABASE_URL": "[SEC]"\n',
      '    "kind": "Secret",\n', '        "name": "regcred",\n']),
    (LIST_YAML, [DB_URL],
     ["    DATABASE_URL: [SEC]\n", "    LOG_LEVEL: ZGVidWc=\n", "  kind: Secret\n", "  kind: ConfigMap\n",
      "    name: settings\n"]),
    (CI_LOG, [DB_URL, CA_CRT],
     ["  DATABASE_URL: [SEC]\n", '{"apiVersion":"v1","data":{"DATABASE_URL":"[SEC]","ca.crt":"[SEC]"},"kind":"Secret",',
      "error: timed out waiting for the condition on pods/shop-7d9f\n"]),
    (MANIFEST, ["mailer@example.com", "MIIBszCCAVmgAwIBAgIUQx7CertBody", "BEGIN CERTIFICATE"],
     ["  SMTP_LOGIN: [SEC]\n", "  tls.crt: |\n    [SEC]\n    [SEC]\n    [SEC]\n", "  name: tls\n"]),
], ids=["kubectl_yaml", "kubectl_json", "list_of_both_kinds", "ci_log_with_applied_copy", "manifest"])
def test_every_value_of_a_secret_is_masked(roundtrip, text, secrets, shown):
    doc, back = roundtrip(text)
    document = json.dumps(doc)
    for secret in secrets:
        assert secret not in document
        assert secret not in back
    for part in shown:
        assert part in back
    # Line for line: only values changed.
    assert back.count("\n") >= text.count("\n")


def test_the_restore_of_a_secret_is_its_text_with_the_values_masked(roundtrip):
    for text, masked in [
        (SECRET_YAML, SECRET_YAML.replace(DB_URL, "[SEC]").replace(CA_CRT, "[SEC]")),
        (SECRET_JSON, SECRET_JSON.replace(DOCKER, "[SEC]").replace(DB_URL, "[SEC]")),
    ]:
        _, back = roundtrip(text)
        assert back == masked


def test_a_config_map_stays(roundtrip):
    text = f"""apiVersion: v1
data:
  DATABASE_URL: {DB_URL}
  LOG_LEVEL: debug
kind: ConfigMap
metadata:
  name: settings
"""
    doc, back = roundtrip(text)
    assert back == text
    assert DB_URL in json.dumps(doc)


def _compact(obj):
    return json.dumps(obj, separators=(",", ":"))


def _b64(text):
    return base64.b64encode(text.encode()).decode()


PLAIN_PW = "Qx7-applied-Pw"
# The manifest as applied from stringData, and the copy kubectl keeps of it
# in an annotation: keys in order, empty annotations, a line feed at the end.
APPLIED = _compact({
    "apiVersion": "v1", "kind": "Secret",
    "metadata": {"annotations": {}, "name": "db", "namespace": "shop"},
    "stringData": {"DATABASE_URL": "postgres://app:" + PLAIN_PW + "@db:5432/app", "DB_USER": "${DB_USER}"},
    "type": "Opaque"}) + "\n"
# `kubectl get secret db -n shop -o json | jq -c`: the object on one line, the
# applied copy an escaped string in it.
LIVE_URL = _b64("postgres://app:" + PLAIN_PW + "@db:5432/app")
LIVE_USER = _b64("${DB_USER}")
JQ_SECRET = _compact({
    "apiVersion": "v1",
    "data": {"DATABASE_URL": LIVE_URL, "DB_USER": LIVE_USER},
    "kind": "Secret",
    "metadata": {
        "annotations": {"kubectl.kubernetes.io/last-applied-configuration": APPLIED},
        "creationTimestamp": "2024-05-02T10:11:12Z", "name": "db", "namespace": "shop",
        "resourceVersion": "48213", "uid": "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f"},
    "type": "Opaque"}) + "\n"
JQ_SECRET_MASKED = (JQ_SECRET.replace(LIVE_URL, "[SEC]").replace(LIVE_USER, "[SEC]")
                    .replace("postgres://app:" + PLAIN_PW + "@db:5432/app", "[SEC]"))

# A deployer's log records: one holds the Secret it applied as a string, one
# a ConfigMap, and neither a record's own fields nor the ConfigMap change.
RECORD_SECRET = _compact({
    "apiVersion": "v1", "data": {"API_TOKEN": DB_URL, "PORT": "NTQzMg=="}, "kind": "Secret",
    "metadata": {"name": "api", "namespace": "shop"}, "type": "Opaque"})
RECORD_CONFIG_MAP = _compact({
    "apiVersion": "v1", "data": {"LOG_LEVEL": "ZGVidWc="}, "kind": "ConfigMap",
    "metadata": {"name": "settings", "namespace": "shop"}})
LOG_RECORDS = "".join(_compact(r) + "\n" for r in [
    {"level": "info", "ts": "2024-05-02T10:11:12.345Z", "logger": "deployer", "msg": "applied", "object": RECORD_SECRET},
    {"level": "info", "ts": "2024-05-02T10:11:12.351Z", "logger": "deployer", "msg": "applied",
     "object": RECORD_CONFIG_MAP},
    {"level": "info", "ts": "2024-05-02T10:11:12.360Z", "logger": "deployer", "msg": "done",
     "kinds": ["Secret", "ConfigMap"], "object": "{\"kind\":\"Secret\",\"name\":\"api\"}"},
])
LOG_RECORDS_MASKED = LOG_RECORDS.replace(DB_URL, "[SEC]").replace("NTQzMg==", "[SEC]")


@pytest.mark.parametrize("text, masked, secrets", [
    (JQ_SECRET, JQ_SECRET_MASKED, [LIVE_URL, LIVE_USER, PLAIN_PW]),
    (LOG_RECORDS, LOG_RECORDS_MASKED, [DB_URL, "NTQzMg=="]),
], ids=["jq_compact_with_applied_copy", "log_record_holding_a_secret"])
def test_a_secret_on_one_line_is_masked_in_the_string_it_holds_too(roundtrip, text, masked, secrets):
    # Exactly the credentials go: names, the placeholder in the applied copy,
    # the record's own fields and the ConfigMap stay as they were.
    doc, back = roundtrip(text)
    assert back == masked
    document = json.dumps(doc)
    for secret in secrets:
        assert secret not in document
        assert secret not in back
