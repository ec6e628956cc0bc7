"""End to end through the module: CloudFormation stack-event listings become
their first line, a count per resource status and the other lines with
blanks folded; error lines are kept. The rewrite is one-way: restoration
gives the compact text back."""
import pytest


def compressed_text(doc):
    """The compact form: text tokens as they are, references as written."""
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


BORDER = "+--------------------------+----------------------+---------------------------------------------+"

STACK_EVENTS = (
    "$ aws cloudformation describe-stack-events --stack-name web --output table\n"
    "-----------------------------------------------------------------------------------------------\n"
    "|                                    DescribeStackEvents                                       |\n"
    + BORDER + "\n"
    "|  LogicalResourceId       |  ResourceStatus      |  ResourceStatusReason                       |\n"
    + BORDER + "\n"
    "|  web                     |  ROLLBACK_COMPLETE   |  None                                       |\n"
    "|  AppBucket               |  DELETE_COMPLETE     |  None                                       |\n"
    "|  AppBucket               |  CREATE_FAILED       |  web-assets already exists                  |\n"
    "|  AppBucket               |  CREATE_IN_PROGRESS  |  None                                       |\n"
    "|  web                     |  CREATE_IN_PROGRESS  |  User Initiated                             |\n"
    + BORDER + "\n"
)

DEPLOY = (
    "$ aws cloudformation deploy --template-file template.yaml --stack-name web\r\n"
    "\r\n"
    "Waiting for changeset to be created..\r\n"
    "Waiting for stack create/update to complete\r\n"
    "\r\n"
    "Failed to create/update the stack. Run the following command\r\n"
    "to fetch the list of events leading up to the failure\r\n"
    "aws cloudformation describe-stack-events --stack-name web\r\n"
    "2024-03-01T10:00:05Z  web        UPDATE_ROLLBACK_IN_PROGRESS   The following resource(s) failed to update: [Api]\r\n"
    "2024-03-01T10:00:04Z  Api        UPDATE_FAILED                 Resource handler returned message: \"Invalid request\"\r\n"
    "2024-03-01T10:00:03Z  Api        UPDATE_IN_PROGRESS            -\r\n"
    "2024-03-01T10:00:01Z  web        UPDATE_IN_PROGRESS            User Initiated\r\n"
)


@pytest.mark.parametrize("text,expected", [
    (STACK_EVENTS,
     "$ aws cloudformation describe-stack-events --stack-name web --output table\n"
     "EVENTS: CREATE_FAILED=1 CREATE_IN_PROGRESS=2 DELETE_COMPLETE=1 ROLLBACK_COMPLETE=1\n"
     "| DescribeStackEvents |\n"
     + BORDER + "\n"
     "| LogicalResourceId | ResourceStatus | ResourceStatusReason |\n"
     + BORDER + "\n"
     "| web | ROLLBACK_COMPLETE | None |\n"
     "| AppBucket | DELETE_COMPLETE | None |\n"
     "| AppBucket | CREATE_FAILED | web-assets already exists |\n"
     "| AppBucket | CREATE_IN_PROGRESS | None |\n"
     "| web | CREATE_IN_PROGRESS | User Initiated |\n"
     + BORDER + "\n"),
    # The failure line is no event line: it comes after the body, and the
    # slice's CRLF closes the rewrite.
    (DEPLOY,
     "$ aws cloudformation deploy --template-file template.yaml --stack-name web\n"
     "EVENTS: UPDATE_FAILED=1 UPDATE_IN_PROGRESS=2 UPDATE_ROLLBACK_IN_PROGRESS=1\n"
     "Waiting for changeset to be created..\n"
     "Waiting for stack create/update to complete\n"
     "to fetch the list of events leading up to the failure\n"
     "aws cloudformation describe-stack-events --stack-name web\n"
     "2024-03-01T10:00:05Z web UPDATE_ROLLBACK_IN_PROGRESS The following resource(s) failed to update: [Api]\n"
     "2024-03-01T10:00:04Z Api UPDATE_FAILED Resource handler returned message: \"Invalid request\"\n"
     "2024-03-01T10:00:03Z Api UPDATE_IN_PROGRESS -\n"
     "2024-03-01T10:00:01Z web UPDATE_IN_PROGRESS User Initiated\n"
     "Failed to create/update the stack. Run the following command\r\n"),
])
def test_stack_events_are_condensed_and_restore_as_compressed(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == expected
    assert back == expected


def test_a_mention_without_anything_to_fold_stays_as_it_was(roundtrip):
    text = "see the cloudformation console\n"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text
