"""Spring Boot console output end to end: download lines put their URL
through the dictionary, INFO/DEBUG console lines shrink to logger and message,
bean initialisations to one short line, and everything else is copied. The
rewrite is final; restoring expands only the dictionary references."""

DOWNLOAD_URL = ("https://repo.maven.apache.org/maven2/org/springframework/boot/"
                "spring-boot-starter-parent/3.2.0")
WARN_LINE = ("2024-01-15T10:23:46.500+01:00  WARN 48213 --- [           main] "
             "JpaBaseConfiguration$JpaWebConfiguration : spring.jpa.open-in-view is enabled by default.\n")
BANNER = "  .   ____          _            __ _ _\n :: Spring Boot ::                (v3.2.0)\n"

RUN = (
    "Downloading from central: " + DOWNLOAD_URL + "/spring-boot-starter-parent-3.2.0.pom\n"
    "Downloaded from central: " + DOWNLOAD_URL + "/spring-boot-starter-parent-3.2.0.pom (13 kB at 45 kB/s)\n"
    "\n" + BANNER + "\n"
    "2024-01-15T10:23:45.123+01:00  INFO 48213 --- [           main] com.example.demo.DemoApplication         "
    ": Starting DemoApplication using Java 17.0.9 with PID 48213\n"
    "2024-01-15T10:23:46.010+01:00  INFO 48213 --- [           main] o.s.b.w.embedded.tomcat.TomcatWebServer  "
    ": Tomcat initialized with port 8080 (http)\n"
    "2024-01-15T10:23:46.300+01:00  INFO 48213 --- [           main] o.s.s.concurrent.ThreadPoolTaskExecutor  "
    ": Initializing ExecutorService 'applicationTaskExecutor'\n"
    + WARN_LINE +
    "2024-01-15T10:23:46.710+01:00  INFO 48213 --- [           main] com.example.demo.DemoApplication         "
    ": Started DemoApplication in 1.9 seconds (process running for 2.2)\n"
)

COMPACT = (
    "Downloading from central {url}/spring-boot-starter-parent-3.2.0.pom\n"
    "Downloaded from central {url}/spring-boot-starter-parent-3.2.0.pom (13 kB at 45 kB/s)\n"
    "\n" + BANNER + "\n"
    "{app} Starting DemoApplication using Java 17.0.9 with PID 48213\n"
    "{tomcat} Tomcat initialized with port 8080 (http)\n"
    "  Init bean {bean}\n"
    + WARN_LINE.replace("{", "{{").replace("}", "}}") +
    "{app} Started DemoApplication in 1.9 seconds (process running for 2.2)\n"
)


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def test_startup_run_shrinks_to_loggers_and_messages(roundtrip):
    doc, back = roundtrip(RUN)
    assert doc["dictionary"]["paths"] == {"$P1": DOWNLOAD_URL}
    assert doc["dictionary"]["macros"] == {"$M1": "applicationTaskExecutor"}
    # The bean line drops its logger: its entry ($PK3) leaves the document,
    # and the others keep their numbers.
    assert doc["dictionary"]["packages"] == {
        "$PK1": "com.example.demo.DemoApplication",
        "$PK2": "o.s.b.w.embedded.tomcat.TomcatWebServer",
    }
    assert compressed_text(doc) == COMPACT.format(url="$P1", app="$PK1", tomcat="$PK2", bean="$M1")
    assert back == COMPACT.format(url=DOWNLOAD_URL, app="com.example.demo.DemoApplication",
                                  tomcat="o.s.b.w.embedded.tomcat.TomcatWebServer",
                                  bean="applicationTaskExecutor")


def test_run_without_final_line_feed_gains_none(roundtrip):
    doc, back = roundtrip(RUN.rstrip("\n"))
    assert compressed_text(doc) == COMPACT.format(
        url="$P1", app="$PK1", tomcat="$PK2", bean="$M1").rstrip("\n")
    assert not back.endswith("\n")
