// The Python extension module `quellarix`: compress(text) and
// decompress(output_json). Each call runs the pipeline with the interpreter
// lock released, so that Python threads compress in parallel, and hands back
// a str or raises an exception. The plugins are built once per process and
// shared by the calls.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "cli/app.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"
#include "core/text/unicode.hpp"

namespace {

using quellarix::core::compression::CompressionOutput;
using quellarix::core::compression_pipeline::CompressionPipeline;
using quellarix::core::compression_pipeline::PipelineConfig;

// Raised for a failure outside the plugins' containment. It derives from
// BaseException so that `except Exception` in a host does not swallow it.
PyObject* breakdown_type() {
  static PyObject* type =
      PyErr_NewExceptionWithDoc("quellarix.PanicException",
                                "An unexpected failure inside the quellarix library.",
                                PyExc_BaseException, nullptr);
  return type;
}

void raise_breakdown(const char* message) {
  PyObject* type = breakdown_type();
  if (type == nullptr) return;  // creating the type failed; its error is pending
  PyErr_SetString(type, message != nullptr && *message != '\0'
                            ? message : "quellarix: unexpected internal failure");
}

// Reads the single str parameter, by position or by keyword.
bool parse_text_argument(PyObject* args, PyObject* kwargs, const char* function,
                         const char* parameter, std::string_view* out) {
  char* keywords[] = {const_cast<char*>(parameter), nullptr};
  std::string format = std::string("O:") + function;
  PyObject* obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format.c_str(), keywords, &obj)) return false;
  if (!PyUnicode_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be str, not %.200s", function,
                 parameter, Py_TYPE(obj)->tp_name);
    return false;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);  // fails on lone surrogates
  if (data == nullptr) return false;
  *out = std::string_view(data, static_cast<size_t>(size));
  return true;
}

// The str of a text, made while the text still stands: its storage is taken
// once, at its final length and width, and the characters are decoded into
// it straight from the text, which its owner frees after. The interpreter's
// decoder would take a buffer for ASCII and another once a wider character
// shows. A restored text is the last large block its call takes, at the top
// of the heap: freed before its str's storage was taken (decoded in pieces
// and joined after), it merged with the call's freed stores past glibc's
// trim threshold, the heap was cut back after every large call and the next
// one faulted its pages in again. A text that is not well-formed UTF-8 is
// decoded by the interpreter, each bad byte replaced.
PyObject* to_python_str(std::string_view text) {
  namespace text_kit = quellarix::core::text;
  const std::optional<text_kit::Utf8Measure> measure = text_kit::measure_utf8(text);
  if (!measure) return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(measure->chars), static_cast<Py_UCS4>(measure->widest));
  if (str == nullptr) return nullptr;
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
      text_kit::decode_utf8(text, PyUnicode_1BYTE_DATA(str));
      break;
    case PyUnicode_2BYTE_KIND:
      text_kit::decode_utf8(text, PyUnicode_2BYTE_DATA(str));
      break;
    default:
      text_kit::decode_utf8(text, PyUnicode_4BYTE_DATA(str));
      break;
  }
  return str;
}

// A text of more than 32 MiB is decoded in pieces and freed before they are
// joined. glibc's dynamic mmap threshold never rises past 32 MiB, so such a
// text and its str are each mapped on their own, off the heap, and freeing
// the text first cuts nothing back; a str made beside the text would add its
// whole size to the call's peak (27 MiB at a 64 MiB compress), where the
// pieces (under the default mmap threshold, 128 KiB) take the room the
// call's freed stores left in the heap.
PyObject* large_to_python_str(std::string&& text) {
  constexpr size_t kPieceBytes = size_t{64} << 10;
  PyObject* pieces = PyList_New(0);
  if (pieces == nullptr) return nullptr;
  const std::string_view all(text);
  for (size_t at = 0; at < all.size();) {
    size_t end = std::min(all.size(), at + kPieceBytes);
    // A piece ends before a byte that starts a character (or at the end):
    // no sequence, well-formed or not, is decoded across two pieces.
    while (end < all.size() && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80) ++end;
    PyObject* piece = to_python_str(all.substr(at, end - at));
    if (piece == nullptr || PyList_Append(pieces, piece) < 0) {
      Py_XDECREF(piece);
      Py_DECREF(pieces);
      return nullptr;
    }
    Py_DECREF(piece);
    at = end;
  }
  std::string().swap(text);
  PyObject* empty = PyUnicode_New(0, 0);
  PyObject* joined = empty == nullptr ? nullptr : PyUnicode_Join(empty, pieces);
  Py_XDECREF(empty);
  Py_DECREF(pieces);
  return joined;
}

// What the work done without the interpreter lock hands back: the result
// text, or the Python error to raise once the lock is held again. Nothing in
// it is a Python object.
struct Outcome {
  enum class Error { None, Runtime, Value, Breakdown };
  Error error = Error::None;
  std::string text;  // the result, or the error message

  static Outcome fail(Error kind, std::string message) { return {kind, std::move(message)}; }
};

PyObject* finish(Outcome& outcome) {
  constexpr size_t kMmapThresholdCeiling = size_t{32} << 20;
  switch (outcome.error) {
    case Outcome::Error::None:
      return outcome.text.size() > kMmapThresholdCeiling ? large_to_python_str(std::move(outcome.text))
                                                          : to_python_str(outcome.text);
    case Outcome::Error::Runtime:
      PyErr_Format(PyExc_RuntimeError, "%s", outcome.text.c_str());
      return nullptr;
    case Outcome::Error::Value:
      PyErr_Format(PyExc_ValueError, "%s", outcome.text.c_str());
      return nullptr;
    case Outcome::Error::Breakdown:
      raise_breakdown(outcome.text.c_str());
      return nullptr;
  }
  return nullptr;
}

// The calls running without the interpreter lock. When the process exits,
// the library's process-wide objects (the shared plugins, compiled patterns)
// are destroyed, while a daemon thread may still be inside a call: so the
// interpreter's exit waits for the running calls to end, and a call that
// starts after that waits for the process to be gone. Never destroyed, for
// the same reason.
class RunningCalls {
 public:
  static RunningCalls& instance() {
    static RunningCalls* const calls = new RunningCalls();
    return *calls;
  }

  void enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (closing_) changed_.wait(lock);  // the process is ending: never returns
    ++running_;
  }

  void leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0) changed_.notify_all();
  }

  // When the module is set up: calls may run, and the interpreter's exit
  // waits for them. The exit function is registered once per interpreter
  // lifetime (an embedding host may finalize and start it again).
  bool open(void (*at_exit)()) {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = false;
    if (!armed_) armed_ = Py_AtExit(at_exit) == 0;
    return armed_;
  }

  void close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    armed_ = false;
    changed_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t running_ = 0;
  bool closing_ = false;
  bool armed_ = false;
};

// Runs `work` with the interpreter lock released, so that other Python
// threads run meanwhile. `work` touches no Python object: the text it reads
// belongs to a str the call's arguments keep alive.
template <typename Work>
Outcome without_interpreter_lock(Work&& work) {
  Outcome outcome;
  Py_BEGIN_ALLOW_THREADS
  RunningCalls::instance().enter();
  try {
    outcome = work();
  } catch (const std::exception& e) {
    outcome = Outcome::fail(Outcome::Error::Breakdown, e.what());
  } catch (...) {
    outcome = Outcome::fail(Outcome::Error::Breakdown, "");
  }
  RunningCalls::instance().leave();
  Py_END_ALLOW_THREADS
  return outcome;
}

// Called by the interpreter at the end of its finalization, before the
// process's static objects go.
void wait_for_running_calls() { RunningCalls::instance().close(); }

Outcome compress_text(std::string_view text) {
  std::optional<CompressionOutput> output;
  {
    // The pipeline's stores (de-duplication sets, arenas, plugin state)
    // go before the document is written, so the two never peak together.
    CompressionPipeline pipeline(quellarix::cli::app::standard_config(), quellarix::cli::app::plugin_set(),
                                 quellarix::core::metrics::MetricsCollector(
                                     quellarix::core::metrics::MetricsConfig{100, true, true, true, true}));
    auto result = pipeline.compress_str(text);
    if (!result) return Outcome::fail(Outcome::Error::Runtime, "Compression error: " + result.error().text());
    output.emplace(std::move(result).value());
  }
  // The stores' pages stay with the allocator, not handed back to the
  // system: the next large call takes them again, where fresh ones would
  // each cost a page fault.
  return {Outcome::Error::None, quellarix::core::compression::write_compression_output(*output)};
}

PyObject* py_compress(PyObject* /*module*/, PyObject* args, PyObject* kwargs) {
  std::string_view text;
  if (!parse_text_argument(args, kwargs, "compress", "text", &text)) return nullptr;
  Outcome outcome = without_interpreter_lock([text] { return compress_text(text); });
  return finish(outcome);
}

Outcome decompress_document(std::string_view json) {
  using quellarix::core::rehydration_pipeline::RehydrationError;
  // A document too large for this machine's memory is a fault of the
  // document, reported like one, never as a breakdown of the library.
  bool reading = true;
  try {
    auto read = quellarix::core::compression::read_compression_output(json);
    if (!read) return Outcome::fail(Outcome::Error::Value, "Deserialize error: " + read.error());
    reading = false;
    // The pipeline takes the dictionary over; restoration reads the
    // document's tokens and metadata alone.
    CompressionOutput& output = read.value();
    quellarix::core::rehydration_pipeline::RehydrationPipeline pipeline(
        quellarix::cli::app::plugin_set(), std::move(output.dictionary), /*lenient=*/true);
    auto restored = pipeline.rehydrate(std::move(output));
    if (!restored) {
      // A document that would restore past the expansion budget is refused
      // as a bad value; the reference errors keep their runtime error.
      const auto kind = restored.error().kind == RehydrationError::Kind::ExpansionLimit ? Outcome::Error::Value
                                                                                        : Outcome::Error::Runtime;
      return Outcome::fail(kind, "Decompression error: " + restored.error().text());
    }
    return {Outcome::Error::None, std::move(restored).value()};
  } catch (const std::bad_alloc&) {
    return Outcome::fail(Outcome::Error::Value, reading ? "Deserialize error: out of memory reading the document"
                                                        : "Decompression error: out of memory restoring the document");
  }
}

PyObject* py_decompress(PyObject* /*module*/, PyObject* args, PyObject* kwargs) {
  std::string_view json;
  if (!parse_text_argument(args, kwargs, "decompress", "output_json", &json)) return nullptr;
  Outcome outcome = without_interpreter_lock([json] { return decompress_document(json); });
  return finish(outcome);
}

PyDoc_STRVAR(compress_doc,
             "compress(text)\n--\n\n"
             "Python 绑定 `compress`：以默认配置构建压缩流水线，对输入文本执行 Token 压缩，并将 "
             "`CompressionOutput` 序列化为 JSON 字符串返回。\n"
             "Python 绑定：用完整插件链压缩文本，返回序列化为 JSON 的 `CompressionOutput`。\n\n"
             "Compresses text with the full plugin set and returns the `CompressionOutput` as a JSON string. "
             "A text holding a lone surrogate (a str that is no valid Unicode) cannot be read as UTF-8 and "
             "raises UnicodeEncodeError.");

PyDoc_STRVAR(decompress_doc,
             "decompress(output_json)\n--\n\n"
             "Python 绑定 `decompress`：解析 `CompressionOutput` JSON，以重水合流水线还原原始文本并返回。\n"
             "Python 绑定：反序列化 JSON 为 `CompressionOutput`，经还原流水线恢复原始文本。\n\n"
             "Reads a `CompressionOutput` JSON document and returns the text restoration rebuilds from it. "
             "A document holding a lone surrogate raises UnicodeEncodeError.");

PyMethodDef kCompressDef = {"compress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_compress)),
                            METH_VARARGS | METH_KEYWORDS, compress_doc};
PyMethodDef kDecompressDef = {"decompress",
                              reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_decompress)),
                              METH_VARARGS | METH_KEYWORDS, decompress_doc};

// Adds one function to the module and records its name in __all__.
int add_exported_function(PyObject* module, PyMethodDef* def) {
  PyObject* name = PyModule_GetNameObject(module);
  if (name == nullptr) return -1;
  PyObject* func = PyCMethod_New(def, module, name, nullptr);
  Py_DECREF(name);
  if (func == nullptr) return -1;
  if (PyModule_AddObjectRef(module, def->ml_name, func) < 0) {
    Py_DECREF(func);
    return -1;
  }
  Py_DECREF(func);

  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr) return -1;
    if (PyModule_AddObjectRef(module, "__all__", all) < 0) {
      Py_DECREF(all);
      return -1;
    }
  }
  PyObject* entry = PyUnicode_FromString(def->ml_name);
  const int rc = entry == nullptr ? -1 : PyList_Append(all, entry);
  Py_XDECREF(entry);
  Py_DECREF(all);
  return rc;
}

int module_exec(PyObject* module) {
  if (module == nullptr || !PyModule_Check(module)) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "quellarix: not a module object");
    return -1;
  }
  if (!RunningCalls::instance().open(wait_for_running_calls)) {
    PyErr_SetString(PyExc_RuntimeError, "quellarix: cannot register its exit handler");
    return -1;
  }
  if (add_exported_function(module, &kCompressDef) < 0) return -1;
  if (add_exported_function(module, &kDecompressDef) < 0) return -1;
  if (PyModule_AddStringConstant(module, "__version__", QX_VERSION) < 0) return -1;
  // The type a host catches a breakdown by; not in __all__.
  PyObject* breakdown = breakdown_type();
  if (breakdown == nullptr || PyModule_AddObjectRef(module, "PanicException", breakdown) < 0) return -1;
  return 0;
}

PyModuleDef_Slot kSlots[] = {{Py_mod_exec, reinterpret_cast<void*>(module_exec)}, {0, nullptr}};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT,
    "quellarix",
    "注册 Python 绑定模块：导出 `compress`/`decompress` 函数。",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_quellarix(void) {
  return PyModuleDef_Init(&kModuleDef);
}
