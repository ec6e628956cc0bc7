"""Terraform output end to end, on runs of the real tool: resource blocks
become an action letter and an address (through the dictionary, restored on
decompress), after-apply attributes a count, the plan summary one line, and
error lines stay. Short outputs keep their one status line."""
from pathlib import Path

FIXTURES = Path(__file__).resolve().parent.parent / "fixtures" / "real" / "terraform"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def fixture(name):
    return (FIXTURES / name).read_text(encoding="utf-8")


def expand(text, doc):
    for ref, path in doc["dictionary"]["paths"].items():
        text = text.replace(ref, path)
    return text


PLAN_COMPACT = (
    "Terraform used the selected providers to generate the following execution\n"
    "PLAN: +2 ~0 -0\n"
    "A terraform_data.logs\n"
    "A terraform_data.web\n"
    "computed: 5 attrs\n"
)


def test_coloured_plan_becomes_actions_and_counts(roundtrip):
    doc, back = roundtrip(fixture("plan_color.txt"))
    assert "terraform_data." not in compressed_text(doc)
    assert expand(compressed_text(doc), doc) == PLAN_COMPACT
    assert back == PLAN_COMPACT


def test_replace_and_destroy_plan(roundtrip):
    doc, back = roundtrip("$ terraform plan -no-color\n" + fixture("plan_replace_destroy.txt"))
    assert back == (
        "$ terraform plan -no-color\n"
        "PLAN: +1 ~1 -2\n"
        "D terraform_data.logs\n"
        "R terraform_data.rep\n"
        "M terraform_data.web\n"
        "computed: 3 attrs\n"
    )


def test_apply_error_stays_in_place(roundtrip):
    run = (
        "$ terraform apply -auto-approve\n"
        "  # aws_s3_bucket.logs will be created\n"
        "  + resource \"aws_s3_bucket\" \"logs\" {\n"
        "      + arn    = (known after apply)\n"
        "      + bucket = \"acme-logs\"\n"
        "    }\n"
        "\n"
        "Plan: 1 to add, 0 to change, 0 to destroy.\n"
        "aws_s3_bucket.logs: Creating...\n"
        "\u2577\n"
        "\u2502 Error: creating S3 Bucket (acme-logs): BucketAlreadyExists\n"
        "\u2502\n"
        "\u2575\n"
    )
    doc, back = roundtrip(run)
    assert back == (
        "$ terraform apply -auto-approve\n"
        "PLAN: +1 ~0 -0\n"
        "A aws_s3_bucket.logs\n"
        "\u2502 Error: creating S3 Bucket (acme-logs): BucketAlreadyExists\n"
        "computed: 1 attrs\n"
    )


def test_no_changes_plan_is_clean(roundtrip):
    run = "$ terraform plan\n" + fixture("no_changes.txt")
    doc, back = roundtrip(run)
    assert back == "$ terraform plan\nST:[CLEAN]\n"
