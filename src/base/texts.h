#pragma once

// Every user-facing text of the core, in one place. Prefixes end in the full-width colon and are
// followed by the system's or library's description (see fail(prefix, detail)).
namespace velmora::texts {

// --- Shell and command layer ------------------------------------------------------------------
inline constexpr const char* startup_failed = "启动 Velmora 失败";
// An exception that escaped a command; the slot is the exception's own text.
inline constexpr const char* internal_error = "内部错误：{}";
// The window's answer to a message whose taking failed before any command ran.
inline constexpr const char* message_not_taken = "内部错误：无法处理该消息";

// --- Files and settings -----------------------------------------------------------------------
inline constexpr const char* create_folder_failed = "创建目录失败：";
inline constexpr const char* write_file_failed = "写入文件失败：";
inline constexpr const char* folder_dialog_title = "选择Liros工作室软件的安装文件夹";
// The page's alert, confirmation and prompt boxes.
inline constexpr const char* dialog_ok = "确定";
inline constexpr const char* dialog_cancel = "取消";
// The detail of a read refused because a folder, FIFO or device stands in the file's place.
inline constexpr const char* not_regular_file = "不是普通文件";

// --- Catalog ----------------------------------------------------------------------------------
inline constexpr const char* catalog_manifest_request_failed = "请求官网清单失败：";
// Followed by the status code in decimal digits.
inline constexpr const char* catalog_manifest_status = "官网清单返回 HTTP ";
inline constexpr const char* catalog_manifest_malformed = "官网清单格式错误：";
// Ends each of the three texts above when there is no cached catalog to fall back on.
inline constexpr const char* catalog_no_cache = "。本地暂无缓存，请检查网络后点「刷新」重试。";

// --- Downloads --------------------------------------------------------------------------------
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
// A product's files are about to be replaced or removed while it runs (Windows refuses files in
// use); `{}` is its name.
inline constexpr const char* local_app_running = "「{}」正在运行，请先关闭它再继续";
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
// Every entry was skipped (a name that would leave the folder, or none at all): nothing to install.
inline constexpr const char* portable_nothing_to_unpack = "免安装包里没有可以解压的文件（条目名称都为空或不安全）";
// What the archive says it unpacks to (with a margin) and what the target's disk has left, in MB.
inline constexpr const char* portable_disk_full = "磁盘空间不足：解压需要 {} MB，目标磁盘只剩 {} MB";

// --- GitHub repair ----------------------------------------------------------------------------
inline constexpr const char* probe_source_system = "系统 DNS";
inline constexpr const char* probe_source_ali = "阿里 DoH";
inline constexpr const char* probe_source_tencent = "腾讯 DoH";
inline constexpr const char* probe_no_address = "没有探测到可用地址，请检查网络后重试";
inline constexpr const char* ip_invalid = "地址格式不正确";
inline constexpr const char* hosts_read_failed = "读取 hosts 失败：";
// A file with NUL bytes and no UTF-16 byte-order mark: rewriting it could only mangle it.
inline constexpr const char* hosts_not_text = "文件含有 NUL 字节，不是文本文件";
inline constexpr const char* hosts_temp_write_failed = "写入临时文件失败：";
inline constexpr const char* hosts_script_write_failed = "写入提权脚本失败：";
inline constexpr const char* elevation_failed = "提权失败：";
inline constexpr const char* hosts_write_cancelled = "写入 hosts 被取消或失败，未做任何修改";
inline constexpr const char* hosts_not_effective = "hosts 写入后没有生效，可能被安全软件拦截";

// --- Command line -----------------------------------------------------------------------------
// Command, option and argument names stay as they are; the bridge's protocol texts are not here.
// The three texts that end in "：" are followed by the argument they name.
inline constexpr const char* cli_see_help = "详见 velmora --help";
inline constexpr const char* cli_unknown_option = "无法识别的选项：";
inline constexpr const char* cli_unknown_argument = "无法识别的参数：";
inline constexpr const char* cli_missing_value = "{} 后面缺少 {}"; // option, what it takes
inline constexpr const char* cli_missing_name = "缺少命令名 NAME";
inline constexpr const char* cli_args_not_object = "ARGS 必须是一个 JSON 对象，例如 '{\"force\":true}'";
inline constexpr const char* cli_no_such_command = "没有这个命令：";
inline constexpr const char* cli_no_window = "这个版本的 velmora 没有窗口，请用 velmora call 或 velmora bridge";
inline constexpr const char* cli_download_failed = "下载失败";
inline constexpr const char* cli_download_cancelled = "下载已取消";

inline constexpr const char* cli_usage_title = "用法：";
inline constexpr const char* cli_options_title = "选项：";
inline constexpr const char* cli_commands_title = "命令（NAME）和它的参数（ARGS 的成员）：";
inline constexpr const char* cli_arguments_title = "参数（ARGS 的成员）：";
inline constexpr const char* cli_no_arguments = "无参数";
inline constexpr const char* cli_type_boolean = "布尔值";
inline constexpr const char* cli_type_string = "字符串";
inline constexpr const char* cli_type_object = "对象";
inline constexpr const char* cli_optional = "可省略";

// The forms of the program, each with what it does; the README's table lists the same forms.
struct CliForm {
    const char* synopsis;
    const char* about;
};
inline constexpr CliForm cli_forms[] = {
    {"velmora [--automation] [--screenshot FILE] [--bench-startup]", "打开窗口"},
    {"velmora --browser [--no-open] [--port N] [--address-file FILE]",
        "在浏览器的应用窗口里打开页面，由本机回环地址提供"},
    {"velmora call NAME [ARGS] [--follow]", "运行一条命令，与页面的调用方式相同"},
    {"velmora call NAME --help", "查看一条命令的参数"},
    {"velmora bridge", "在标准输入输出上按行收发 JSON，与页面的协议相同"},
    {"velmora bridge --help", "查看 bridge 的请求、应答和事件格式"},
    {"velmora --schema", "以 JSON 打印命令表：每个命令的参数和结果类型、结果里的记录、设置的默认值和范围、事件"},
    {"velmora --version", "显示版本"},
    {"velmora --help, -h", "显示本帮助"},
};
inline constexpr CliForm cli_options[] = {
    {"--automation", "允许 WebKit 的 WebDriver 驱动窗口（端到端测试用）"},
    {"--screenshot FILE", "页面加载完成后把窗口画面写入 PNG 文件 FILE，然后退出"},
    {"--bench-startup", "打印从进程启动到页面加载完成、再到其后画出第一帧的时间（毫秒），然后退出"},
    {"--no-open", "只打印页面的地址，不打开浏览器（测试、远程使用）"},
    {"--port N", "页面使用的端口；不给出时沿用上次的端口"},
    {"--address-file FILE", "把页面的地址也写入文件 FILE"},
    {"--follow",
        "命令开始了一个下载时，把它的每个进度事件输出为一行 JSON，直到下载结束；"
        "下载完成时退出码为 0，否则为 1，并在标准错误输出原因"},
};
inline constexpr const char* cli_call_notes
    = "ARGS 是一个 JSON 对象，成员就是命令的参数，省略时为 {}。\n"
      "成功时在标准输出打印一行 JSON 结果，退出码为 0；命令失败时在标准错误打印错误信息，退出码为 1；"
      "用法错误时退出码为 2。";

// What each command does, by its name in the command table.
struct CliCommandAbout {
    const char* name;
    const char* about;
};
inline constexpr CliCommandAbout cli_command_about[] = {
    {"fetch_catalog", "获取软件目录：官网清单加上各软件在 GitHub 的最新发布；6 小时内读缓存，force 为 true 时重新获取"},
    {"list_installed", "列出本机已安装的Liros工作室软件"},
    {"launch_app", "启动一个已安装的软件"},
    {"uninstall_app", "卸载一个软件：调起它的卸载程序，免安装版只移除 Velmora 的记录"},
    {"start_download", "开始下载一个软件，channel 为 github 或 official；配合 --follow 查看进度"},
    {"cancel_download", "取消一个进行中的下载"},
    {"start_custom_download", "把任意 http(s) 直链下载到下载目录；配合 --follow 查看进度"},
    {"list_downloads", "列出本次运行里的下载任务"},
    {"install_msi", "调起一个下载完成的安装包的安装向导"},
    {"extract_portable", "把一个下载完成的免安装包解压到 targetDir，并记为已安装"},
    {"create_shortcuts", "为解压好的软件创建开始菜单、桌面和任务栏快捷方式"},
    {"fix_github_probe", "探测 GitHub 的可用地址，按延迟从低到高排列"},
    {"fix_github_status", "查看 hosts 里的 GitHub 修复是否已启用"},
    {"fix_github_apply", "把 GitHub 的域名指向地址 ip：改写 hosts 里 Velmora 的一段，需要管理员权限"},
    {"fix_github_restore", "移除 hosts 里 Velmora 加的一段，恢复原样"},
    {"get_settings", "读取设置"},
    {"set_settings", "保存设置；settings 里没有给出的成员取默认值"},
    {"scan_folder", "在文件夹 path 里识别Liros工作室的软件"},
    {"pick_folder", "弹出选择文件夹的对话框，返回选中的路径，取消时为 null"},
    {"open_folder", "在文件管理器里打开 path"},
    {"open_url", "用系统浏览器打开 http(s) 链接 url"},
};

inline constexpr const char* cli_bridge_usage
    = "用法：velmora bridge\n"
      "从标准输入每行读一个请求，向标准输出每行写一个应答或事件，都是 JSON，与页面的协议相同：\n"
      "  请求  {\"id\":ID,\"cmd\":\"NAME\",\"args\":{…}}  args 可以省略；ID 为任意 JSON 值，原样带回\n"
      "  应答  {\"id\":ID,\"ok\":VALUE} 或 {\"id\":ID,\"err\":\"TEXT\"}，按完成的先后，命令同时运行\n"
      "  事件  {\"event\":\"download://progress\",\"payload\":{…}}\n"
      "  不是带字符串 cmd 的对象、嵌套超过 128 层或长于 16 MiB 的一行，应答\n"
      "        {\"id\":ID 或 null,\"err\":\"invalid request\"}\n"
      "输入结束时，已读到的请求都应答之后进程结束；进行中的下载就此停止，文件保留，下次可续传。\n"
      "命令和它的参数见 velmora --help。\n";

// --- Browser front end ------------------------------------------------------------------------
inline constexpr const char* browser_bad_port = "--port 的值必须是 1 到 65535 之间的整数：";
inline constexpr const char* browser_port_taken = "端口 {} 已被其他程序占用，改用端口 {}"; // asked, used
inline constexpr const char* browser_open_failed = "打开浏览器失败：";
inline constexpr const char* browser_not_found
    = "找不到可以打开 Velmora 的浏览器。请安装 Microsoft Edge 或 Google Chrome 后再打开 Velmora，"
      "或者在浏览器里打开这个地址：\n{}";

// --- Windows platform layer -------------------------------------------------------------------
// Followed by the number, for a Windows error code that the system has no description of.
inline constexpr const char* windows_error_code = "系统错误代码 ";

} // namespace velmora::texts
