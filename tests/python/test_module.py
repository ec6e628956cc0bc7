"""The module's outer face: its two functions, the document they exchange and
the errors they raise."""
import json
import re

import pytest

import quellarix

EMPTY_DOCUMENT = (
    '{"tokens":[],"dictionary":{"paths":{},"packages":{},"macros":{},"files":{},'
    '"directories":{},"flags":{},"custom":{},"aliases":{}},"metadata":{"original_size":0,'
    '"compressed_size":0,"original_tokens":0,"compressed_tokens":0,"token_savings":0,'
    '"compression_ratio":1.0,"token_ratio":1.0,"slice_count":0,"processing_time_ms":0,'
    '"order_info":null,"base_timestamp":null}}'
)


def test_exports_exactly_two_functions():
    assert quellarix.__all__ == ["compress", "decompress"]
    public = [n for n in dir(quellarix) if not n.startswith("_")]
    # The breakdown type is there to be caught by name, not exported.
    assert public == ["PanicException", "compress", "decompress"]
    assert issubclass(quellarix.PanicException, BaseException)
    assert not issubclass(quellarix.PanicException, Exception)


def test_version_comes_from_the_build():
    cmake = open(__file__.rsplit("/tests/", 1)[0] + "/CMakeLists.txt").read()
    version = re.search(r"project\(quellarix VERSION (\S+)", cmake).group(1)
    assert quellarix.__version__ == version


def test_signatures_and_documentation():
    assert quellarix.compress.__text_signature__ == "(text)"
    assert quellarix.decompress.__text_signature__ == "(output_json)"
    assert quellarix.compress.__doc__.splitlines() == [
        "Python 绑定 `compress`：以默认配置构建压缩流水线，对输入文本执行 Token 压缩，并将 "
        "`CompressionOutput` 序列化为 JSON 字符串返回。",
        "Python 绑定：用完整插件链压缩文本，返回序列化为 JSON 的 `CompressionOutput`。",
        "",
        "Compresses text with the full plugin set and returns the `CompressionOutput` as a JSON string. "
        "A text holding a lone surrogate (a str that is no valid Unicode) cannot be read as UTF-8 and "
        "raises UnicodeEncodeError.",
    ]
    assert "解析 `CompressionOutput` JSON" in quellarix.decompress.__doc__
    assert "UnicodeEncodeError" in quellarix.decompress.__doc__.splitlines()[-1]
    assert quellarix.__doc__ == "注册 Python 绑定模块：导出 `compress`/`decompress` 函数。"


def test_empty_input_gives_the_empty_document():
    out = quellarix.compress("")
    # The clock is the one field a busy machine may move off zero.
    assert re.sub(r'"processing_time_ms":\d+', '"processing_time_ms":0', out) == EMPTY_DOCUMENT
    assert quellarix.decompress(out) == ""


def test_plain_text_passes_through(roundtrip):
    doc, back = roundtrip("hello world")
    assert doc["tokens"] == [{"Text": "hello world"}]
    meta = doc["metadata"]
    assert (meta["original_size"], meta["compressed_size"]) == (11, 11)
    assert (meta["original_tokens"], meta["compressed_tokens"]) == (2, 2)
    assert (meta["compression_ratio"], meta["token_ratio"], meta["slice_count"]) == (1.0, 1.0, 1)
    assert "source_encoding" not in meta
    assert back == "hello world"


def test_escapes_are_exact_and_read_back():
    # Short and free of the dispatcher's keywords, so no plugin touches it.
    text = 'q" t\t n\n r\r c\x01 \x7f é'
    out = quellarix.compress(text)
    assert '"q\\" t\\t n\\n r\\r c\\u0001 \x7f é"' in out
    assert quellarix.decompress(out) == text
    doc = json.loads(EMPTY_DOCUMENT)
    doc["tokens"] = [{"Text": "back\\slash / and \u00e9"}]
    assert quellarix.decompress(json.dumps(doc)) == "back\\slash / and é"


@pytest.mark.parametrize("size,slice_count", [(2047, 1), (2048, 64)])
def test_road_by_size(size, slice_count):
    text = ("lorem ipsum dolor sit amet abcd\n" * 64)[:size]
    doc = json.loads(quellarix.compress(text))
    assert doc["metadata"]["slice_count"] == slice_count
    assert doc["metadata"]["original_size"] == size


@pytest.mark.parametrize("text", ["x\n\n\ny\n", "no final line feed", "\n", "\r", "a\r\nb\r\n",
                                  "é日本\U0001F600\n" * 20], ids=repr)
def test_untouched_text_round_trips_byte_for_byte(text, roundtrip):
    doc, back = roundtrip(text)
    assert doc["tokens"] == [{"Text": text}]
    assert back == text


@pytest.mark.parametrize("final", ["\n", "\r\n", ""], ids=repr)
def test_repeated_lines_become_references_and_restore(final, roundtrip):
    line = "lorem ipsum dolor sit amet abcd"
    text = (line + final if final else line + "\n") * 64 + line + final
    doc, back = roundtrip(text)
    end = final if final else "\n"
    assert doc["tokens"][0] == {"Text": line + end}
    assert doc["dictionary"]["macros"]["$M1"] == line + end
    assert back == text


@pytest.mark.parametrize("repeat", [32768, 32768 * 3], ids=["1MiB", "3MiB"])
def test_large_input_takes_the_parallel_road(repeat, roundtrip):
    text = "lorem ipsum dolor sit amet abcd\n" * repeat
    doc, back = roundtrip(text)
    assert doc["metadata"]["slice_count"] == 0
    texts = [t for t in doc["tokens"] if "Text" in t]
    assert texts == [{"Text": "lorem ipsum dolor sit amet abcd\n"}]
    assert set(doc["dictionary"]["macros"]) == {"$M1"}
    assert back == text


@pytest.mark.parametrize("chars", [
    "", "\u00e9", "\u00ff\u0080", "\u0100", "\u65e5\u00e9", "\uffff", "\U0001F600\u00e9", "\U0010FFFF",
], ids=["ascii", "latin-1", "latin-1 ends", "two bytes wide", "cjk", "bmp end", "astral", "last scalar"])
@pytest.mark.parametrize("where", ["spread", "first line", "last line"])
def test_a_large_result_reads_back_whole_at_its_width(chars, where):
    # The document and the restored text of a large call are made into a
    # str at once, as wide as their widest character, wherever it stands.
    # A str of the wrong width compares unequal to the right one even where
    # their characters agree.
    lines = [f"{i} {'x' * (i % 5)}{'y' * 40}\n" for i in range(8000)]
    if where == "spread":
        lines = [f"{i} {'x' * (i % 5)}{chars * 20}y\n" for i in range(8000)]
    elif where == "first line":
        lines[0] = chars + lines[0]
    else:
        lines[-1] = chars + lines[-1]
    text = "".join(lines)
    out = quellarix.compress(text)
    # Counts and identities, so that a failure is reported without a diff
    # of two texts of a megabyte; the document against the same characters
    # made into a str by the interpreter.
    assert out.count("\ufffd") == 0
    assert (out == out.encode("utf-8").decode("utf-8")) is True
    assert (quellarix.decompress(out) == text) is True


def test_a_result_over_32_mib_reads_back_whole_across_its_pieces():
    # Over 32 MiB a document and a restored text become a str piece by
    # piece: lines of varying length put the piece ends inside characters
    # of each width.
    text = "".join(f"{i} {'x' * (i % 5)}\u00e9\u65e5\U0001F600{'q' * (i % 7)}\n" for i in range(1_600_000))
    assert len(text.encode("utf-8")) > 32 << 20
    out = quellarix.compress(text)
    assert len(out.encode("utf-8")) > 32 << 20
    assert out.count("\ufffd") == 0
    assert (out == out.encode("utf-8").decode("utf-8")) is True
    assert (quellarix.decompress(out) == text) is True


def test_just_below_one_mebibyte_takes_the_sequential_road():
    text = ("lorem ipsum dolor sit amet abcd\n" * 32768)[:1048575]
    doc = json.loads(quellarix.compress(text))
    assert doc["metadata"]["slice_count"] == 32768


def test_keyword_argument_equals_positional():
    a = json.loads(quellarix.compress(text="x"))
    b = json.loads(quellarix.compress("x"))
    a["metadata"].pop("processing_time_ms")
    b["metadata"].pop("processing_time_ms")
    assert a == b


@pytest.mark.parametrize("call", [
    lambda: quellarix.compress(None),
    lambda: quellarix.compress(b"x"),
    lambda: quellarix.compress(),
    lambda: quellarix.compress("x", "y"),
    lambda: quellarix.compress("x", text="y"),
    lambda: quellarix.decompress(1),
    lambda: quellarix.decompress(output_json=None),
])
def test_argument_errors_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_argument_error_names_function_and_parameter():
    with pytest.raises(TypeError, match=r"compress\(\) argument 'text' must be str, not bytes"):
        quellarix.compress(b"x")


@pytest.mark.parametrize("call", [quellarix.compress, quellarix.decompress])
def test_lone_surrogate_raises_cleanly(call):
    with pytest.raises(UnicodeEncodeError):
        call("a\ud800b")


def _document(**metadata_changes):
    doc = json.loads(quellarix.compress("hello"))
    doc["metadata"].update(metadata_changes)
    return doc


@pytest.mark.parametrize("text,fragment", [
    ("not json", ""),
    ('{"tokens":[],"tokens":[]}', "tokens"),
    ('[1,2]', ""),
    ('{"tokens":[{"Text":"a","DictRef":"b"}]}', ""),
    ('{"tokens":["bare"]}', ""),
])
def test_malformed_documents_raise_value_error(text, fragment):
    with pytest.raises(ValueError, match="^Deserialize error: .*" + fragment):
        quellarix.decompress(text)


def test_missing_slice_count_is_an_error():
    doc = _document()
    del doc["metadata"]["slice_count"]
    with pytest.raises(ValueError, match="slice_count"):
        quellarix.decompress(json.dumps(doc))


def test_lenient_reading():
    doc = _document()
    doc["extra"] = 1
    doc["metadata"]["also_extra"] = {"x": [1, 2]}
    doc["dictionary"]["version"] = 3
    doc["tokens"] = [{"Marker": {"value": "v", "kind": "LogLine"}}, {"Text": "!"}]
    assert quellarix.decompress(json.dumps(doc)) == "v!"
    doc["tokens"] = [{"Marker": {"kind": "LOGLINE", "value": "v"}}]
    with pytest.raises(ValueError, match="LOGLINE"):
        quellarix.decompress(json.dumps(doc))


def test_unknown_reference_stays_in_place():
    doc = _document()
    doc["tokens"] = [{"Text": "see "}, {"DictRef": "$M9"}]
    assert quellarix.decompress(json.dumps(doc)) == "see $M9"
