"""Pulumi output end to end: resource steps become a letter and the resource
(through the dictionary, restored on the way back), the operations are counted
in one line, error lines survive, and short outputs shrink to one status line
or stay as they are."""


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


PREVIEW = (
    "Previewing update (dev)\n"
    "\n"
    "View in Browser (Ctrl+O): https://app.pulumi.com/acme/shop/dev/previews/0f1c2d\n"
    "\n"
    "     Type                          Name            Plan       Info\n"
    " +   pulumi:pulumi:Stack           shop-dev        create     \n"
    " +   \u251c\u2500 aws:s3:Bucket              assets          create     \n"
    " +   \u251c\u2500 aws:s3:Bucket              logs            create     \n"
    " ~   \u251c\u2500 aws:s3:BucketPolicy        assets-policy   update     [diff: ~policy]\n"
    " -   \u2514\u2500 aws:sns:Topic              alerts          delete     \n"
    "\n"
    "Resources:\n"
    "    + 3 to create\n"
    "    ~ 1 to update\n"
    "    - 1 to delete\n"
    "    5 changes. 1 unchanged\n"
)

PREVIEW_SUMMARY = (
    "Previewing update (dev)\n"
    "Resources:\n"
    "OPS: +3 ~1 -1\n"
    "A {}\n"
    "A {}\n"
    "A {}\n"
    "M {}\n"
    "D {}\n"
)

STEPS = [
    "pulumi:pulumi:Stack shop-dev",
    "aws:s3:Bucket assets",
    "aws:s3:Bucket logs",
    "aws:s3:BucketPolicy assets-policy",
    "aws:sns:Topic alerts",
]


def test_preview_counts_steps_and_restores_them(roundtrip):
    doc, back = roundtrip(PREVIEW)
    paths = doc["dictionary"]["paths"]
    refs = {value: key for key, value in paths.items()}
    assert compressed_text(doc) == PREVIEW_SUMMARY.format(*(refs[s] for s in STEPS))
    assert back == PREVIEW_SUMMARY.format(*STEPS)


def test_failed_update_keeps_its_errors(roundtrip):
    text = (
        "Updating (dev)\n"
        "\n"
        "View Live: https://app.pulumi.com/acme/shop/dev/updates/12\n"
        "\n"
        "     Type                 Name       Status                  Info\n"
        " +   pulumi:pulumi:Stack  shop-dev   **creating failed**     1 error\n"
        " +   \u2514\u2500 aws:s3:Bucket     assets     **creating failed**     1 error\n"
        "\n"
        "Diagnostics:\n"
        "  aws:s3:Bucket (assets):\n"
        "    error: creating S3 Bucket (assets): BucketAlreadyExists\n"
        "\n"
        "  pulumi:pulumi:Stack (shop-dev):\n"
        "    error: update failed\n"
        "\n"
        "Resources:\n"
        "    1 unchanged\n"
        "\n"
        "Duration: 3s\n"
    )
    doc, back = roundtrip(text)
    assert back == (
        "Updating (dev)\n"
        "error: creating S3 Bucket (assets): BucketAlreadyExists\n"
        "error: update failed\n"
        "Resources:\n"
        "OPS: +2 ~0 -0\n"
        "A pulumi:pulumi:Stack shop-dev\n"
        "A aws:s3:Bucket assets\n"
    )


def test_short_output_that_would_grow_stays_whole(roundtrip):
    text = "Updating (dev)\n+ aws:s3:Bucket a"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text
