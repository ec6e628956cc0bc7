"""Compiler build logs end to end, on output of gcc, make, CMake, Ninja, CTest
and the binutils made on this machine: diagnostics become "$GCC" rows with
their excerpt lines counted, a warning seen four times folds into one note, a
"[SUMMARY]" line closes the slice, binutils listings become rows, and the
inline "paths: " aliases come back as the prefixes they stand for."""
from pathlib import Path

import pytest

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def fixture(name):
    return (FIXTURES / name).read_text(encoding="utf-8")


def test_one_warning_four_times_folds_into_one_note(roundtrip):
    doc, back = roundtrip(fixture("gcc/unused_variable_four_times.txt"))
    expected = (
        "sensors.c: In function 'read_temp':\n"
        "$GCC sensors.c:1:27 warning unused variable 'x' [-Wunused-variable]\n"
        "[DIAG] 2 context lines omitted\n"
        "sensors.c: In function 'read_humidity':\n"
        "$GCC sensors.c:2:31 warning unused variable 'x' [-Wunused-variable]\n"
        "[DIAG] 2 context lines omitted\n"
        "sensors.c: In function 'read_pressure':\n"
        "$GCC sensors.c:3:31 warning unused variable 'x' [-Wunused-variable]\n"
        "[DIAG] 2 context lines omitted\n"
        "sensors.c: In function 'read_wind':\n"
        "[WARNING] Same warning [-Wunused-variable] unused variable 'x' repeated 4 times "
        "(first 3 shown, 1 suppressed)\n"
        "[DIAG] 2 context lines omitted\n"
        "[SUMMARY] 4 warnings\n")
    assert compressed_text(doc) == expected
    assert back == expected


@pytest.mark.parametrize("text, rows", [
    ("0000000000001139 T main\n"
     "                 U puts\n"
     "0000000000004010 d sensor_table\n"
     "0000000000001040 t deregister_tm_clones\n"
     "0000000000001070 t register_tm_clones\n",
     "$NM T main\n$NM U puts\n$NM local: d=1 t=2\n"),
    ("   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
     "   1418\t    600\t      8\t   2026\t    7ea\ta.out\n",
     "$SIZE\n$SIZE a.out text=1418 data=600 bss=8 dec=2026\n"),
    (fixture("ar/member_listing.txt"), "$AR archive 5 members (c=1, o=4)\n"),
], ids=["nm", "size", "ar"])
def test_binutils_listings_become_rows(roundtrip, text, rows):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == rows
    assert back == rows


def test_real_listings_shrink_to_their_rows(roundtrip):
    doc, _ = roundtrip(fixture("objdump/disassemble_object.txt"))
    text = compressed_text(doc)
    assert text.startswith("$FUNC smooth\n$ASM push %rbp\n$ASM mov %rsp,%rbp\n")
    assert text.endswith("$ASM pop %rbp\n$ASM ret\n")
    doc, _ = roundtrip(fixture("readelf/section_headers_wide.txt"))
    assert "$SECTION .text size=00020c\n" in compressed_text(doc)


@pytest.mark.parametrize("text", [
    "x:\n  a: 1\n  b: 2\n  c: 3\n",
    "ports:\n  80: http\n  443: https\n  8080: alt\n",
    "Steps:\n  1: Install the toolchain\n  2: Build the tree\n  3: Run the tests\n",
], ids=["keys", "ports", "numbered_steps"])
def test_indented_key_value_lines_are_no_disassembly(roundtrip, text):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_readelf_symbols_keep_their_numbers_and_headers(roundtrip):
    raw = fixture("readelf/symbols_executable.txt")
    doc, back = roundtrip(raw)
    assert "$ASM" not in compressed_text(doc)
    assert [line.rstrip() for line in back.splitlines()] == [line.rstrip() for line in raw.splitlines()]


def test_disassembly_with_relocations_still_becomes_rows(roundtrip):
    doc, back = roundtrip(fixture("objdump/disassemble_relocations_recursive.txt"))
    rows = ("$FUNC depth\n$ASM mov $0x0,%eax\n$ASM test %edi,%edi\n$ASM jg a <depth+0xa>\n$ASM ret\n"
            "$ASM sub $0x8,%rsp\n$ASM sub $0x1,%edi\n$ASM call 0 <depth>\n$ASM add $0x1,%eax\n"
            "$ASM add $0x8,%rsp\n$ASM ret\n"
            "$FUNC main\n$ASM sub $0x8,%rsp\n$ASM mov $0x3,%edi\n$ASM call 0 <depth>\n$ASM mov %eax,%esi\n"
            "$ASM lea 0x0(%rip),%rdi # 35 <main+0x17>\n$ASM R_X86_64_PC32 .LC0-0x4\n$ASM mov $0x0,%eax\n"
            "$ASM call 3f <main+0x21>\n$ASM R_X86_64_PLT32 printf-0x4\n$ASM mov $0x0,%eax\n"
            "$ASM add $0x8,%rsp\n$ASM ret\n")
    assert compressed_text(doc) == rows
    assert back == rows


def error_lines(text):
    return [line for line in text.splitlines()
            if "error:" in line or " Error " in line or "undefined reference" in line]


@pytest.mark.parametrize("name", [
    "gcc/make_j8_warnings_errors_undefined_reference.txt",
    "cmake/configure_and_ninja_build_absolute_paths.txt",
    "cmake/ninja_build_then_ctest_one_failure.txt",
])
def test_builds_keep_every_error_and_every_distinct_warning(roundtrip, name):
    text = fixture(name)
    doc, back = roundtrip(text)
    assert len(compressed_text(doc)) < len(text)
    for line in error_lines(text):
        if "undefined reference" in line:
            assert "undef core_missing" in back
        elif "error:" in line:
            assert line.split("error:", 1)[1].strip() in back, line
        else:
            assert line in back, line
    for line in text.splitlines():
        if "warning:" in line:
            message = line.split("warning:", 1)[1].split("[-W")[0].strip()
            assert message in back, line


def test_make_build_rows(roundtrip):
    doc, back = roundtrip(fixture("gcc/make_j8_warnings_errors_undefined_reference.txt"))
    for row in [
        "make[1] $MAKE 1 Entering /tmp/qxfix/cproj/tools\n",
        "$GCC dumpcfg.c:8:38 error expected ';' before 'return'\n[DIAG] 5 context lines omitted\n",
        "$LD main.c .text.startup+0x2f undef core_missing\n",
        "collect2: error: ld returned 1 exit status\n",
    ]:
        assert row in back


def test_cmake_ninja_rows_restore_their_absolute_paths(roundtrip):
    doc, back = roundtrip(fixture("cmake/configure_and_ninja_build_absolute_paths.txt"))
    for row in [
        "$CMAKE C=GNU 12.2.0\n",
        "$CMAKE build_dir /tmp/qxfix/sensor-hub/build\n",
        "$NINJA 1/9 CC CMakeFiles/sensor.dir/src/units.c.o\n",
        "$GCC /tmp/qxfix/sensor-hub/src/units.c:2:8 error conflicting types for ‘celsius’; "
        "have ‘double(double,  int)’\n",
        "$GCC /tmp/qxfix/sensor-hub/include/sensor/sensor.h:6:8 note previous declaration of "
        "‘celsius’ with type ‘double(double)’\n",
    ]:
        assert row in back
    assert "$P" not in back


def test_ctest_results_after_a_ninja_build(roundtrip):
    doc, back = roundtrip(fixture("cmake/ninja_build_then_ctest_one_failure.txt"))
    assert ("$CTEST pass #2 filter_bounds\n"
            "$CTEST start Start_3:_filter_overflow\n"
            "$CTEST fail #3 filter_overflow\n") in back
    # CTest's closing error line goes back after the row of the failed test
    # before it, right before its own shortened row.
    assert ("$CTEST failed:\n$CTEST fail 3 filter_overflow\nErrors while running CTest\n$CTEST error\n"
            in back)
    assert back.endswith("[SUMMARY] 3 warnings\n")


CORE_PART = slice(19, 56)  # the lines make printed for the "core" directory


# The aliases of a block are local: their numbers are none of the document's
# path references, so undoing the block touches nothing else.
def test_inline_path_aliases_restore_to_their_own_prefixes(roundtrip):
    lines = fixture("gcc/make_j8_warnings_errors_undefined_reference.txt").splitlines(True)
    text = "".join(lines[CORE_PART])
    doc, back = roundtrip(text)
    compact = compressed_text(doc)
    block = compact.splitlines()[-1]
    assert block.startswith("paths: $P") and block.endswith("=-Wall -Wextra -O2 -I..")
    alias = block[len("paths: "):block.index("=")]
    assert alias not in doc["dictionary"]["paths"]
    assert f"cc {alias}/include   -c -o parser.o parser.c\n" in compact
    assert back == compact.replace(alias, "-Wall -Wextra -O2 -I..").replace(
        "paths: -Wall -Wextra -O2 -I..=-Wall -Wextra -O2 -I..\n", "")
    for line in lines[CORE_PART]:
        if line.startswith("cc "):
            assert line in back


def aliases_doubling(aliases):
    """A "paths:" line of the log itself, spaced unlike the blocks the plugin
    writes, each alias standing twice for the one before it, and a line
    naming the last: read as a block and written out, that line would hold
    2^(n-1) copies."""
    pairs = [f"{aliases[i]}={aliases[i - 1]} {aliases[i - 1]}" for i in range(len(aliases) - 1, 0, -1)]
    return "paths:  " + "; ".join(pairs) + f"; {aliases[0]}=/usr/lib/x\nsee {aliases[-1]}\n"


# Only the block the plugin writes ("paths: $P", a literal the decoder shield
# keeps out of what the plugin reads) is a block: the log's own lines that
# start "paths: " are text, kept as written, and no alias of theirs reaches
# the other lines (once a line of doubling aliases took gigabytes to write
# out, and "paths: 2 searched" vanished from a slice given a block).
@pytest.mark.parametrize("lines_of_the_log, with_block", [
    (aliases_doubling([f"$P{i}" for i in range(1, 31)]), True),
    (aliases_doubling(["$P" + chr(97 + i // 26) + chr(97 + i % 26) for i in range(30)]), True),
    # The plugin's result saves too little on so long a line: the slice
    # passes as written.
    ("paths:  $P1=/" + "d" * 4000 + "\nsee" + " $P1" * 5000 + "\n", False),
    ("paths: 2 searched, none found\nsee $P1\n", True),
    ("paths: ;$P1=/usr/lib/x\nsee $P1\n", True),
], ids=["numbered", "lettered", "long_path_named_often", "a_count", "an_empty_first_entry"])
def test_a_log_line_that_starts_like_a_block_stays_as_written(roundtrip, lines_of_the_log, with_block):
    core = fixture("gcc/make_j8_warnings_errors_undefined_reference.txt").splitlines(True)[CORE_PART]
    text = "".join(core[:6]) + lines_of_the_log + "".join(core[6:14])
    doc, back = roundtrip(text)
    compact = compressed_text(doc)
    assert compact.splitlines()[-1].startswith("paths: $P") == with_block
    for line in lines_of_the_log.splitlines(True):
        assert line in compact
        assert line in back
