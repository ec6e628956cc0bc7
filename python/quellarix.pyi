"""注册 Python 绑定模块：导出 `compress`/`decompress` 函数。"""

__all__ = ["compress", "decompress"]
__version__: str

class PanicException(BaseException):
    """An unexpected failure inside the quellarix library."""

def compress(text: str) -> str:
    """Python 绑定 `compress`：以默认配置构建压缩流水线，对输入文本执行 Token 压缩，并将 `CompressionOutput` 序列化为 JSON 字符串返回。
    Python 绑定：用完整插件链压缩文本，返回序列化为 JSON 的 `CompressionOutput`。"""

def decompress(output_json: str) -> str:
    """Python 绑定 `decompress`：解析 `CompressionOutput` JSON，以重水合流水线还原原始文本并返回。
    Python 绑定：反序列化 JSON 为 `CompressionOutput`，经还原流水线恢复原始文本。"""
