"""Container tooling output end to end: pod names and container or image ids
become dictionary references that restoring expands again, and JSON log
records shrink to their messages (that part is final)."""
import re

ID = "3f4e8a9b2c1d0e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


ROLLOUT = (
    "$ kubectl rollout restart deployment/checkout -n payments\n"
    "deployment.apps/checkout restarted\n"
    "$ kubectl get pods -n payments\n"
    "NAME                        READY   STATUS             RESTARTS   AGE\n"
    "payments/checkout-7d9f8c6b5d-x2kqp   1/1     Running            0          12s\n"
    "payments/checkout-7d9f8c6b5d-m8wz4   0/1     CrashLoopBackOff   3          12s\n"
    "Error from server: pod payments/checkout-7d9f8c6b5d-m8wz4 is not ready\n"
)


def test_rollout_pod_names_become_references_and_come_back(roundtrip):
    doc, back = roundtrip(ROLLOUT)
    text = compressed_text(doc)
    assert back == ROLLOUT
    assert "checkout-7d9f8c6b5d-x2kqp" not in text
    assert "checkout-7d9f8c6b5d-m8wz4" not in text
    assert "checkout-7d9f8c6b5d-x2kqp" in doc["dictionary"]["paths"].values()
    assert "payments" in doc["dictionary"]["packages"].values()
    # The failure stays readable in the compact form.
    assert "Error from server: pod " in text


BUILD = (
    "Sending build context to Docker daemon  4.096kB\n"
    "Step 1/3 : FROM alpine:3.19\n"
    f" ---> {ID[:12]}\n"
    "Step 2/3 : RUN apk add --no-cache curl\n"
    " ---> Running in 9a8b7c6d5e4f\n"
    f" ---> {ID[12:24]}\n"
    "Step 3/3 : CMD [\"curl\", \"--version\"]\n"
    f"Successfully built {ID[24:36]}\n"
    f"Digest: sha256:{ID}\n"
)


def test_build_ids_used_once_stay_as_they_are(roundtrip):
    # Each id stands once in the build: its reference and legend line would
    # cost more than the id itself, so the build output stays whole.
    doc, back = roundtrip(BUILD)
    assert compressed_text(doc) == BUILD
    assert back == BUILD


def test_build_ids_become_references_and_come_back(roundtrip):
    build = BUILD + "".join(f"docker run {ID[:12]}\n" for _ in range(3)) + f"pushed sha256:{ID}\n"
    doc, back = roundtrip(build)
    text = compressed_text(doc)
    assert back == build
    assert ID not in text
    assert re.search(r"Successfully built \$P\d+\n", text)


def test_a_log_record_becomes_its_message(roundtrip):
    text = '{"level":"info","message":"upstream answered","pod":"payments/checkout-7d9f8c6b5d-x2kqp"}\n'
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "upstream answered\n"
    assert back == "upstream answered\n"


def test_a_failing_record_keeps_its_level(roundtrip):
    # The message names the pod too, so the row of level and message keeps
    # every word of the record that tells it apart.
    text = ('{"level":"error","message":"upstream of payments/checkout-7d9f8c6b5d-x2kqp timed out",'
            '"pod":"payments/checkout-7d9f8c6b5d-x2kqp"}\n')
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "error: upstream of $PK1/$P1 timed out\n"
    assert back == "error: upstream of payments/checkout-7d9f8c6b5d-x2kqp timed out\n"


def test_a_record_without_a_usable_message_stays(roundtrip):
    text = '{"level":"error","message":7,"pod":"payments/checkout-7d9f8c6b5d-x2kqp"}\r\n'
    doc, back = roundtrip(text)
    assert back == text
