#pragma once

// Every user-facing text of the core, in one place. Prefixes end in the full-width colon and are
// followed by the system's or library's description (see fail(prefix, detail)).
namespace velmora::texts {

// --- Shell and command layer ------------------------------------------------------------------
inline constexpr const char* startup_failed = "启动 Velmora 失败";
inline constexpr const char* not_implemented = "该功能尚未实现";

// --- Files and settings -----------------------------------------------------------------------
inline constexpr const char* create_folder_failed = "创建目录失败：";
inline constexpr const char* serialize_failed = "序列化失败：";
inline constexpr const char* write_file_failed = "写入文件失败：";
inline constexpr const char* folder_dialog_title = "选择Liros工作室软件的安装文件夹";

// --- Catalog ----------------------------------------------------------------------------------
inline constexpr const char* catalog_manifest_request_failed = "请求官网清单失败：";
// Followed by the status code in decimal digits.
inline constexpr const char* catalog_manifest_status = "官网清单返回 HTTP ";
inline constexpr const char* catalog_manifest_malformed = "官网清单格式错误：";
// Ends each of the three texts above when there is no cached catalog to fall back on.
inline constexpr const char* catalog_no_cache = "。本地暂无缓存，请检查网络后点「刷新」重试。";

// --- Downloads --------------------------------------------------------------------------------
inline constexpr const char* download_internal_state = "内部状态异常";
inline constexpr const char* download_bad_link = "请输入 http:// 或 https:// 开头的下载直链";
inline constexpr const char* download_no_product = "目录里没有找到产品 {}";
inline constexpr const char* download_no_github = "{} 暂无 GitHub 免安装包，请改用官网渠道";
inline constexpr const char* download_no_url = "{} 的下载地址暂不可用，请稍后点「刷新」重试";
inline constexpr const char* download_read_failed = "读取文件失败：";
inline constexpr const char* download_request_failed = "网络请求失败：";
inline constexpr const char* download_http_status = "服务器返回 HTTP {}，请稍后重试";
inline constexpr const char* download_open_failed = "打开文件失败：";
inline constexpr const char* download_create_failed = "创建文件失败：";
inline constexpr const char* download_interrupted = "下载中断：";
inline constexpr const char* download_digest_mismatch = "文件校验失败，请重试";

// --- Installed software, installers, shortcuts ------------------------------------------------
inline constexpr const char* local_nothing_recognised = "该文件夹里没有识别到Liros工作室的软件，请确认路径";
inline constexpr const char* local_download_not_found = "找不到该下载记录，请重新下载";
inline constexpr const char* local_installer_missing = "安装包不存在，可能已被清理，请重新下载";
inline constexpr const char* local_installer_start_failed = "调起安装向导失败：";
inline constexpr const char* local_app_not_found = "本机没有找到这个软件，请先安装";
inline constexpr const char* local_no_executable = "没有记录到可执行文件路径，请在「已安装」里重装一次";
inline constexpr const char* local_executable_gone = "可执行文件已不存在，可能被移动或删除，请重装";
inline constexpr const char* local_launch_failed = "启动失败：";
inline constexpr const char* local_uninstaller_start_failed = "调起卸载程序失败：";
inline constexpr const char* local_folder_missing = "文件夹不存在，可能已被移动或删除";
inline constexpr const char* local_file_manager_failed = "打开资源管理器失败：";
inline constexpr const char* local_only_web_links = "只支持打开 http / https 链接";
inline constexpr const char* local_link_failed = "打开链接失败：";
inline constexpr const char* local_install_folder_missing = "安装目录不存在，请重新安装";
inline constexpr const char* local_shortcut_no_executable = "在安装目录里没有找到主程序，无法创建快捷方式";
inline constexpr const char* local_shortcut_maker_failed = "调用 PowerShell 失败：";
inline constexpr const char* local_start_menu_failed = "开始菜单快捷方式创建失败";
inline constexpr const char* local_desktop_failed = "桌面快捷方式创建失败";
inline constexpr const char* local_taskbar_failed = "任务栏快捷方式创建失败：";
inline constexpr const char* local_taskbar_refused
    = "任务栏快捷方式创建失败（Windows 11 不允许程序静默固定，可手动拖到任务栏）";
// Linux desktops have no common way for a program to pin itself; shown after local_taskbar_failed.
inline constexpr const char* local_taskbar_unsupported
    = "Linux 桌面没有通用的固定到任务栏方式，可在开始菜单里找到它后手动固定";
// The folder of the maker's shortcuts in the menu.
inline constexpr const char* local_menu_folder = "Liros工作室";

// --- Portable extraction ----------------------------------------------------------------------
inline constexpr const char* portable_package_missing = "免安装包不存在，可能已被清理，请重新下载";
inline constexpr const char* portable_target_blank = "请先选择一个解压目标文件夹";
inline constexpr const char* portable_target_create_failed = "创建目标文件夹失败：";
inline constexpr const char* portable_open_failed = "打开免安装包失败：";
inline constexpr const char* portable_not_zip = "不是有效的 zip 免安装包：";
inline constexpr const char* portable_entry_failed = "读取压缩包条目失败：";
inline constexpr const char* portable_file_create_failed = "写入文件失败（{}）：{}"; // destination, system text
inline constexpr const char* portable_copy_failed = "解压写入失败：";

// --- GitHub repair ----------------------------------------------------------------------------
inline constexpr const char* probe_source_system = "系统 DNS";
inline constexpr const char* probe_source_ali = "阿里 DoH";
inline constexpr const char* probe_source_tencent = "腾讯 DoH";
inline constexpr const char* probe_no_address = "没有探测到可用地址，请检查网络后重试";
inline constexpr const char* ip_invalid = "地址格式不正确";
inline constexpr const char* hosts_read_failed = "读取 hosts 失败：";
inline constexpr const char* hosts_not_utf8 = "文件不是有效的 UTF-8 文本";
inline constexpr const char* hosts_temp_write_failed = "写入临时文件失败：";
inline constexpr const char* hosts_script_write_failed = "写入提权脚本失败：";
inline constexpr const char* elevation_failed = "提权失败：";
inline constexpr const char* hosts_write_cancelled = "写入 hosts 被取消或失败，未做任何修改";
inline constexpr const char* hosts_not_effective = "hosts 写入后没有生效，可能被安全软件拦截";

// --- Windows platform layer -------------------------------------------------------------------
// Followed by the number, for a Windows error code that the system has no description of.
inline constexpr const char* windows_error_code = "系统错误代码 ";

} // namespace velmora::texts
