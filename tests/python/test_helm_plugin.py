"""Helm output end to end: the release report folds into one line, resources
are listed once each, short outputs shrink to one status line, error lines
survive, and output that would grow stays as it is."""


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


INSTALL = (
    "$ helm install web bitnami/nginx --namespace default\n"
    "NAME: web\n"
    "LAST DEPLOYED: Mon Dec 14 13:07:26 2026\n"
    "NAMESPACE: default\n"
    "STATUS: deployed\n"
    "REVISION: 1\n"
    "TEST SUITE: None\n"
    "NOTES:\n"
    "CHART NAME: nginx\n"
    "CHART VERSION: 15.1.2\n"
    "APP VERSION: 1.25.1\n"
    "\n"
    "** Please be patient while the chart is being deployed **\n"
    "NGINX can be accessed through the following DNS name from within your cluster:\n"
    "\n"
    "    web-nginx.default.svc.cluster.local (port 80)\n"
)

INSTALL_SUMMARY = (
    "$ helm install web bitnami/nginx --namespace default\n"
    "NAME: web | LAST DEPLOYED: Mon Dec 14 13:07:26 2026 | NAMESPACE: default | "
    "STATUS: deployed | REVISION: 1 | TEST SUITE: None\n"
)


def test_install_report_folds_into_one_line(roundtrip):
    doc, back = roundtrip(INSTALL)
    assert compressed_text(doc) == INSTALL_SUMMARY
    assert back == INSTALL_SUMMARY


def test_failed_upgrade_keeps_its_error_in_the_report(roundtrip):
    text = (
        "$ helm upgrade --install web ./chart --wait\n"
        "Release \"web\" does not exist. Installing it now.\n"
        "Error: INSTALLATION FAILED: timed out waiting for the condition\n"
        "NAME: web\n"
        "STATUS:   failed\n"
    )
    doc, back = roundtrip(text)
    expected = (
        "$ helm upgrade --install web ./chart --wait\n"
        "Error: INSTALLATION FAILED: timed out waiting for the condition | NAME: web | STATUS: failed\n"
    )
    assert compressed_text(doc) == expected
    assert back == expected


def test_upgrade_with_dependency_refresh_keeps_only_the_report(roundtrip):
    text = (
        "$ helm upgrade --install web ./chart --dependency-update\n"
        "Hang tight while we grab the latest from your chart repositories...\n"
        "...Successfully got an update from the \"bitnami\" chart repository\n"
        "Update Complete. \u2388Happy Helming!\u2388\n"
        "Saving 1 charts\n"
        "Downloading postgresql from repo https://charts.bitnami.com/bitnami\n"
        "Deleting outdated charts\n"
        "Release \"web\" has been upgraded. Happy Helming!\n"
        "NAME: web\n"
        "LAST DEPLOYED: Mon Dec 14 13:40:02 2026\n"
        "NAMESPACE: shop\n"
        "STATUS: deployed\n"
        "REVISION: 4\n"
        "TEST SUITE: None\n"
    )
    doc, back = roundtrip(text)
    expected = (
        "$ helm upgrade --install web ./chart --dependency-update\n"
        "NAME: web | LAST DEPLOYED: Mon Dec 14 13:40:02 2026 | NAMESPACE: shop | "
        "STATUS: deployed | REVISION: 4 | TEST SUITE: None\n"
    )
    assert compressed_text(doc) == expected
    assert back == expected


def test_output_that_would_grow_stays_whole(roundtrip):
    # The report line would repeat the anchor: longer than the input.
    text = "LAST DEPLOYED: Mon Dec 14 13:07:26 2026\r\nSTATUS: deployed"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text
