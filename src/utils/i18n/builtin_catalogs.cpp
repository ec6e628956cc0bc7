// The ten built-in message catalogs, one JSON document per language, kept as
// text and parsed on first use. Invisible characters (the French no-break
// spaces before ":" and ";") are written as JSON escapes so they stay visible
// here.
#include "utils/i18n/i18n.hpp"

#include <string_view>

namespace quellarix::utils::i18n::detail {
namespace {

// English
constexpr std::string_view kEn = R"json({
  "core_framework_config_loaded": "Loaded config: {} ({})",
  "core_framework_config_load_failed": "Failed to load config file {}: {}",
  "core_framework_config_summary_loaded": "Loaded {} framework configs",
  "core_framework_config_summary_failed": "Failed to load framework configs: {}, using empty config",
  "vcs_invalid_env_config": "[quellarix:vcs] invalid QUELLARIX_VCS_CONFIG: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] invalid {} config {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] no valid {} vcs_plugin config found; using previous defaults/overrides",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] unknown VCS tool key in signatures: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] unknown VCS tool key in command_whitelists: {}"
})json";

// Simplified Chinese
constexpr std::string_view kZhCn = R"json({
  "core_framework_config_loaded": "已加载配置: {} ({})",
  "core_framework_config_load_failed": "加载配置文件 {} 失败: {}",
  "core_framework_config_summary_loaded": "成功加载 {} 个框架配置",
  "core_framework_config_summary_failed": "加载框架配置失败：{}，使用空配置",
  "vcs_invalid_env_config": "[quellarix:vcs] QUELLARIX_VCS_CONFIG 无效: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] {} 层配置 {} 无效: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] 未找到有效的 {} 层 vcs_plugin 配置；继续使用已有默认/覆盖",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] signatures 中存在未知 VCS 工具键: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] command_whitelists 中存在未知 VCS 工具键: {}"
})json";

// Arabic
constexpr std::string_view kAr = R"json({
  "core_framework_config_loaded": "التكوين المحمل: {} ({})",
  "core_framework_config_load_failed": "فشل تحميل ملف التكوين {}: {}",
  "core_framework_config_summary_loaded": "تم تحميل تكوينات إطار عمل {}",
  "core_framework_config_summary_failed": "فشل تحميل تكوينات إطار العمل: {}، باستخدام تكوين فارغ",
  "vcs_invalid_env_config": "[quellarix:vcs] QUELLARIX_VCS_CONFIG غير صالح: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] تكوين {} غير صالح {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] لم يتم العثور على تكوين {} vcs_plugin صالح؛ باستخدام الإعدادات الافتراضية/التجاوزات السابقة",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] مفتاح أداة VCS غير معروف في التوقيعات: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] مفتاح أداة VCS غير معروف في قوائم الأوامر_البيضاء: {}"
})json";

// German
constexpr std::string_view kDe = R"json({
  "core_framework_config_loaded": "Geladene Konfiguration: {} ({})",
  "core_framework_config_load_failed": "Konfigurationsdatei {} konnte nicht geladen werden: {}",
  "core_framework_config_summary_loaded": "{}-Framework-Konfigurationen geladen",
  "core_framework_config_summary_failed": "Framework-Konfigurationen konnten nicht geladen werden: {}, mit leerer Konfiguration",
  "vcs_invalid_env_config": "[quellarix:vcs] ungültig QUELLARIX_VCS_CONFIG: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] ungültige {}-Konfiguration {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] keine gültige {} vcs_plugin-Konfiguration gefunden; Verwendung vorheriger Standardwerte/Überschreibungen",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] Unbekannter VCS-Tool-Schlüssel in Signaturen: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] Unbekannter VCS-Toolschlüssel in command_whitelists: {}"
})json";

// Spanish
constexpr std::string_view kEs = R"json({
  "core_framework_config_loaded": "Configuración cargada: {} ({})",
  "core_framework_config_load_failed": "No se pudo cargar el archivo de configuración {}: {}",
  "core_framework_config_summary_loaded": "Configuraciones del marco {} cargadas",
  "core_framework_config_summary_failed": "No se pudieron cargar las configuraciones del marco: {}, usando una configuración vacía",
  "vcs_invalid_env_config": "[quellarix:vcs] QUELLARIX_VCS_CONFIG no válido: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] configuración {} no válida {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] no se encontró ninguna configuración válida de {} vcs_plugin; usando valores predeterminados/anulaciones anteriores",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] clave de herramienta VCS desconocida en firmas: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] clave de herramienta VCS desconocida en command_whitelists: {}"
})json";

// French
constexpr std::string_view kFr = R"json({
  "core_framework_config_loaded": "Configuration chargée\u00a0: {} ({})",
  "core_framework_config_load_failed": "Échec du chargement du fichier de configuration {}\u00a0: {}",
  "core_framework_config_summary_loaded": "Configurations du framework {} chargées",
  "core_framework_config_summary_failed": "Échec du chargement des configurations du framework\u00a0: {}, en utilisant une configuration vide",
  "vcs_invalid_env_config": "[quellarix:vcs] QUELLARIX_VCS_CONFIG invalide\u00a0: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] configuration {} non valide {}\u00a0: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] aucune configuration {} vcs_plugin valide trouvée\u00a0; en utilisant les valeurs par défaut/remplacements précédents",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] Clé de l'outil VCS inconnue dans les signatures\u00a0: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] Clé de l'outil VCS inconnue dans command_whitelists\u00a0: {}"
})json";

// Japanese
constexpr std::string_view kJa = R"json({
  "core_framework_config_loaded": "ロードされた構成: {} ({})",
  "core_framework_config_load_failed": "構成ファイル {} のロードに失敗しました: {}",
  "core_framework_config_summary_loaded": "ロードされた {} フレームワーク構成",
  "core_framework_config_summary_failed": "フレームワーク構成のロードに失敗しました: {}、空の構成を使用しています",
  "vcs_invalid_env_config": "[quellarix:vcs] 無効な QUELLARIX_VCS_CONFIG: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] 無効な {} 構成 {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] 有効な {} vcs_plugin 構成が見つかりません。以前のデフォルト/オーバーライドを使用する",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] 署名内の不明な VCS ツール キー: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] command_whitelists 内の不明な VCS ツール キー: {}"
})json";

// Korean
constexpr std::string_view kKo = R"json({
  "core_framework_config_loaded": "로드된 구성: {}({})",
  "core_framework_config_load_failed": "구성 파일 {}를 로드하지 못했습니다: {}",
  "core_framework_config_summary_loaded": "{} 프레임워크 구성 로드됨",
  "core_framework_config_summary_failed": "프레임워크 구성을 로드하지 못했습니다: {}, 빈 구성 사용",
  "vcs_invalid_env_config": "[quellarix:vcs] 잘못된 QUELLARIX_VCS_CONFIG: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] 잘못된 {} 구성 {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] 유효한 {} vcs_plugin 구성을 찾을 수 없습니다. 이전 기본값/재정의 사용",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] 서명의 알 수 없는 VCS 도구 키: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] command_whitelists의 알 수 없는 VCS 도구 키: {}"
})json";

// Russian
constexpr std::string_view kRu = R"json({
  "core_framework_config_loaded": "Загруженный конфиг: {} ({})",
  "core_framework_config_load_failed": "Не удалось загрузить файл конфигурации {}: {}.",
  "core_framework_config_summary_loaded": "Загруженные конфигурации платформы {}",
  "core_framework_config_summary_failed": "Не удалось загрузить конфигурации платформы: {}, используется пустая конфигурация.",
  "vcs_invalid_env_config": "[quellarix:vcs] недействительный QUELLARIX_VCS_CONFIG: {}",
  "vcs_invalid_layer_config": "[quellarix:vcs] неверная конфигурация {} {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] не найдена допустимая конфигурация {} vcs_plugin; использование предыдущих значений по умолчанию/переопределений",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] неизвестный ключ инструмента VCS в сигнатурах: {}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] неизвестный ключ инструмента VCS в Command_whitelists: {}"
})json";

// Traditional Chinese
constexpr std::string_view kZhTw = R"json({
  "core_framework_config_loaded": "載入的配置：{} ({})",
  "core_framework_config_load_failed": "無法載入設定檔 {}: {}",
  "core_framework_config_summary_loaded": "已載入 {} 框架配置",
  "core_framework_config_summary_failed": "無法載入框架配置：{}，使用空配置",
  "vcs_invalid_env_config": "[quellarix:vcs] 無效 QUELLARIX_VCS_CONFIG：{}",
  "vcs_invalid_layer_config": "[quellarix:vcs] 無效的 {} 設定 {}: {}",
  "vcs_no_valid_layer_config": "[quellarix:vcs] 找不到有效的 {} vcs_plugin 設定；使用先前的預設值/覆寫",
  "vcs_unknown_tool_signatures": "[quellarix:vcs] 簽名中未知的 VCS 工具金鑰：{}",
  "vcs_unknown_tool_whitelist": "[quellarix:vcs] command_whitelists 中未知的 VCS 工具金鑰：{}"
})json";

}  // namespace

// The returned view points into a string literal with static storage, so it costs no allocation,
// stays valid for the life of the process and needs no lock when threads share it. What comes back
// is raw JSON text, with the message placeholders and JSON escapes still in it, so the caller has
// to parse it before looking up a key.
std::string_view builtin_catalog(UiLang lang) {
  // Each catalog is a complete document with the same nine keys, and a key has the same number of
  // {} in all ten: "vcs_invalid_layer_config" takes three, "core_framework_config_summary_loaded"
  // one. A new or edited message has to keep that count. The placeholders carry no index, so a
  // translation may move them within its sentence but has no way to mark a different argument
  // order. A new language needs its text above and a case here; with no default label, compilers
  // that check switches over enums can warn when the case is left out.
  switch (lang) {
    // The same view as the fallback below, so a caller cannot tell from the result whether English
    // was asked for or fallen back to.
    case UiLang::En: return kEn;
    // Simplified and Traditional Chinese are separate full catalogs, and neither fills in for the
    // other. Their punctuation differs too: "core_framework_config_loaded" has an ASCII colon and
    // a space here but a full-width colon in the Traditional text, so a message cannot be split at
    // ": " in a way that works for both.
    case UiLang::ZhCn: return kZhCn;
    // The size of a view counts bytes, not characters, and in UTF-8 an Arabic letter takes two, so
    // sizes say nothing about the displayed length of a message.
    case UiLang::Ar: return kAr;
    // Some German messages join the placeholder to the next word with a hyphen: in
    // "vcs_invalid_layer_config", a first argument of "user" gives "user-Konfiguration". Arguments
    // therefore have to come without padding spaces of their own.
    case UiLang::De: return kDe;
    case UiLang::Es: return kEs;
    case UiLang::Fr: return kFr;
    case UiLang::Ja: return kJa;
    // Spacing around placeholders belongs to each catalog: for the arguments "a" and "b",
    // "core_framework_config_loaded" ends in "a(b)" here and in "a (b)" in English.
    case UiLang::Ko: return kKo;
    // "core_framework_config_load_failed" closes with a full stop after its last placeholder,
    // where the English text ends with the placeholder itself. Code that wants the error detail
    // cannot take it as the tail of the finished message.
    case UiLang::Ru: return kRu;
    case UiLang::ZhTw: return kZhTw;
  }
  // Reached only when `lang` holds a value that matches no case, such as an integer cast to UiLang
  // or an enumerator added without a case. Such a value gets the English catalog instead of an
  // empty view, so the caller still has a document that parses, and control does not run off the
  // end of a function that must return a value.
  return kEn;
}

}  // namespace quellarix::utils::i18n::detail
