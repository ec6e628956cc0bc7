"""注册 Python 绑定模块：导出 `compress`/`decompress` 函数。"""

__all__ = ["compress", "decompress"]
__version__: str

class PanicException(BaseException):
    """An unexpected failure inside the quellarix library."""

def compress(text: str) -> str:
    """Python 绑定 `compress`：以默认配置构建压缩流水线，对输入文本执行 Token 压缩，并将 `CompressionOutput` 序列化为 JSON 字符串返回。
    Python 绑定：用完整插件链压缩文本，返回序列化为 JSON 的 `CompressionOutput`。

    Compresses text with the full plugin set and returns the `CompressionOutput` as a JSON string. A text holding a lone surrogate (a str that is no valid Unicode) cannot be read as UTF-8 and raises UnicodeEncodeError."""

def decompress(output_json: str) -> str:
    """Python 绑定 `decompress`：解析 `CompressionOutput` JSON，以重水合流水线还原原始文本并返回。
    Python 绑定：反序列化 JSON 为 `CompressionOutput`，经还原流水线恢复原始文本。

    Reads a `CompressionOutput` JSON document and returns the text restoration rebuilds from it. A document holding a lone surrogate raises UnicodeEncodeError."""
