"""The XML/HTML plugin through the module: white space between tags goes,
text keeps its blanks, and the result is handed on to the path plugin, whose
references restore. Markup is mostly claimed by the path plugin (every end
tag holds a "/"); a line opening with "-->", the end of a multi-line
comment, makes that plugin bid low, and the markup plugin takes the slice."""
import json

import quellarix

POM = """\
<?xml version="1.0" encoding="UTF-8"?>
<!--
  Licensed under the Apache License, Version 2.0.
-->
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <name>  demo   service </name>
  <build>
    <sourceDirectory>/home/ada/projects/demo/src/main/java</sourceDirectory>
    <testSourceDirectory>/home/ada/projects/demo/src/test/java</testSourceDirectory>
  </build>
</project>
"""

POM_JOINED = (
    '<?xml version="1.0" encoding="UTF-8"?><!--\n'
    "  Licensed under the Apache License, Version 2.0.\n"
    '--><project xmlns="http://maven.apache.org/POM/4.0.0">'
    "<modelVersion>4.0.0</modelVersion><name>  demo   service </name><build>"
    "<sourceDirectory>/home/ada/projects/demo/src/main/java</sourceDirectory>"
    "<testSourceDirectory>/home/ada/projects/demo/src/test/java</testSourceDirectory>"
    "</build></project>\n"
)


def test_pretty_markup_is_joined_and_its_paths_restore():
    document = quellarix.compress(POM)
    doc = json.loads(document)
    compact = "".join(token["Text"] for token in doc["tokens"])
    # Each path stands once: the path plugin's references and their legend
    # lines would cost more than the paths, so only the joining stays.
    assert compact == POM_JOINED
    assert quellarix.decompress(document) == POM_JOINED


def test_paths_that_repeat_become_references_that_restore():
    resources = [f"<resource>/home/ada/projects/demo/src/main/resources/r{i}</resource>" for i in range(4)]
    pom = POM.replace("  </build>\n", "".join(f"    {r}\n" for r in resources) + "  </build>\n")
    document = quellarix.compress(pom)
    compact = "".join(token["Text"] for token in json.loads(document)["tokens"])
    assert "/home/ada/projects/demo" not in compact
    assert "\n  <" not in compact
    assert quellarix.decompress(document) == POM_JOINED.replace("</build>", "".join(resources) + "</build>")


def test_markup_that_does_not_read_is_left_alone():
    # Starts with an end tag: no first event, so the plugin does not claim it.
    text = "</div>\n-->\n  <p>kept as it is</p>\n  <p>and this</p>\n"
    document = quellarix.compress(text)
    assert quellarix.decompress(document) == text
