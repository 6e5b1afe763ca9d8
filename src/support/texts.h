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

// --- Downloads --------------------------------------------------------------------------------

// --- Installed software, installers, shortcuts ------------------------------------------------

// --- Portable extraction ----------------------------------------------------------------------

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

} // namespace velmora::texts
