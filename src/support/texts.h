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

} // namespace velmora::texts
