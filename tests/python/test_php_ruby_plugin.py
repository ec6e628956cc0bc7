"""PHP and Ruby failures end to end: traces and rake aborts are recognised
and kept as written (no row forms, so restoring is the identity), and a PHP
framework's HTML error page loses its markup but keeps its text and lines."""

PHP_FATAL = (
    "PHP Fatal error:  Uncaught Error: Call to undefined function mb_strlen() in "
    "/var/www/app/src/Util/Str.php:14\n"
    "Stack trace:\n"
    "#0 /var/www/app/src/Controller/UserController.php(42): App\\Util\\Str::length('alice')\n"
    "#1 /var/www/app/public/index.php(9): App\\Controller\\UserController->show()\n"
    "#2 {main}\n"
    "  thrown in /var/www/app/src/Util/Str.php on line 14\n"
)

RAKE_ABORT = (
    "rake aborted!\n"
    "NoMethodError: undefined method `name' for nil:NilClass\n"
    "/app/lib/tasks/report.rake:7:in `block (2 levels) in <top (required)>'\n"
    "/usr/local/bundle/gems/rake-13.0.6/lib/rake/task.rb:281:in `block in execute'\n"
    "Tasks: TOP => report:daily\n"
    "(See full trace by running task with --trace)\n"
)

WHOOPS_PAGE = (
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head><title>Whoops! There was an error.</title></head>\n"
    "<body>\n"
    "<div class=\"exception_message\">Call to a member function getName() on null</div>\n"
    "<div class=\"frame\"><span class=\"frame-file\">app/Http/Controllers/UserController.php</span> "
    "<span class=\"frame-line\">42</span></div>\n"
    "</body>\n"
    "</html>\n"
)


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def test_php_fatal_error_is_kept_as_written(roundtrip):
    doc, back = roundtrip(PHP_FATAL)
    assert compressed_text(doc) == PHP_FATAL
    assert back == PHP_FATAL


def test_rake_abort_is_kept_as_written(roundtrip):
    doc, back = roundtrip(RAKE_ABORT)
    assert compressed_text(doc) == RAKE_ABORT
    assert back == RAKE_ABORT


def test_error_page_loses_its_markup_but_not_its_lines(roundtrip):
    doc, back = roundtrip(WHOOPS_PAGE)
    expected = (
        "\n"
        "\n"
        "Whoops! There was an error.\n"
        "\n"
        "Call to a member function getName() on null\n"
        "app/Http/Controllers/UserController.php 42\n"
        "\n"
        "\n"
    )
    assert compressed_text(doc) == expected
    # The markup is gone for good; restoring gives the stripped page.
    assert back == expected


def test_bare_less_than_in_a_page_does_not_swallow_the_trace(roundtrip):
    page = (
        "<html><body><pre>Fatal error: expected count < 3 in /var/www/a.php:3\n"
        "#0 /var/www/b.php(7): Cart->total()\n"
        "#1 {main}</pre></body></html>\n"
    )
    doc, back = roundtrip(page)
    text = compressed_text(doc)
    assert "Fatal error: expected count < 3 in" in text
    assert "Cart->total()" in text
    assert "<pre>" not in text and "</html>" not in text
    assert text.count("\n") == 3
