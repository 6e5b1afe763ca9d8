// Stands in for Windows PowerShell in the Wine smoke, since Wine has none. It does what each of the
// program's own scripts (platform/windows/powershell_*.cpp) asks, through the Windows API that the
// real cmdlets and WScript.Shell use, so the smoke sees real .lnk files, real version resources and
// a real copy over the hosts file. It knows those scripts line by line and nothing else: any other
// text ends it with exit code 1 and the line it did not know on standard error.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/windows/wide_text.h"

namespace fs = std::filesystem;
using velmora::platform::narrow;
using velmora::platform::widen;

namespace {

void write(DWORD stream, const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

// PowerShell's Write-Output ends each line so.
void say(const std::string& line) { write(STD_OUTPUT_HANDLE, line + "\r\n"); }

int refuse(std::string_view what)
{
    write(STD_ERROR_HANDLE, "powershell stand-in: not understood: " + std::string(what) + "\n");
    return 1;
}

// The single-quoted literal that starts at `text[at]` (a quote doubled inside stands for one);
// `at` moves past it.
std::optional<std::string> literal(std::string_view text, size_t& at)
{
    if (at >= text.size() || text[at] != '\'')
        return std::nullopt;
    std::string out;
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != '\'') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            out += '\'';
            ++i;
        } else {
            at = i + 1;
            return out;
        }
    }
    return std::nullopt;
}

// The literal right after `marker` in `text`.
std::optional<std::string> literal_after(std::string_view text, std::string_view marker)
{
    size_t at = text.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    at += marker.size();
    return literal(text, at);
}

fs::path known_folder(REFKNOWNFOLDERID id)
{
    wchar_t* found = nullptr;
    fs::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &found)))
        folder = found;
    CoTaskMemFree(found);
    return folder;
}

std::wstring environment(const wchar_t* name)
{
    wchar_t buffer[32768];
    DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

// (Get-Item -LiteralPath '…').VersionInfo.ProductVersion: the version resource's ProductVersion in
// its first translation; nothing when the file has none.
int product_version(const std::string& file)
{
    auto name = widen(file);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoW(name.c_str(), 0, size, data.data()))
        return 0;
    struct Translation {
        WORD language;
        WORD code_page;
    }* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length)
        || length < sizeof(Translation))
        return 0;
    wchar_t query[64];
    swprintf(
        query, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[0].language, translations[0].code_page);
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) && length > 0)
        say(narrow(std::wstring_view(value, wcsnlen(value, length))));
    return 0;
}

// The hosts replacement (hosts_replace_script): the staged text copied to "<hosts>.velmora-new"
// beside the hosts file, then put in its place by [System.IO.File]::Replace (ReplaceFileW), or moved
// there when there is none; on failure the new file goes and the exit code is 1.
int replace_hosts(std::string_view script)
{
    auto hosts = literal_after(script, "$hosts = ");
    auto source = literal_after(script, "Copy-Item -LiteralPath ");
    if (!hosts || !source || script.find("$new = $hosts + '.velmora-new'") == std::string_view::npos
        || script.find("[System.IO.File]::Replace($new, $hosts, $null)") == std::string_view::npos)
        return refuse(script);
    auto target = widen(*hosts);
    auto staged = target + L".velmora-new";
    bool done = CopyFileW(widen(*source).c_str(), staged.c_str(), FALSE)
        && (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES
                ? ReplaceFileW(target.c_str(), staged.c_str(), nullptr, 0, nullptr, nullptr)
                : MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    if (!done)
        DeleteFileW(staged.c_str());
    return done ? 0 : 1;
}

// $p = Start-Process powershell -Verb RunAs -Wait -PassThru … -ArgumentList @(…,'-File','"…"');
// exit $p.ExitCode: no consent prompt here; the script file runs at once, as the elevated
// PowerShell would run it, and its exit code is the answer.
int elevated_file(std::string_view script)
{
    auto quoted = literal_after(script, "'-File',");
    if (!quoted || quoted->size() < 2 || quoted->front() != '"' || quoted->back() != '"')
        return refuse(script);
    HANDLE file = CreateFileW(widen(quoted->substr(1, quoted->size() - 2)).c_str(), GENERIC_READ, FILE_SHARE_READ,
        nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return replace_hosts(text);
}

bool save_link(const fs::path& link, const std::map<std::string, std::string>& values)
{
    auto value = [&](const char* name) { return widen(values.count(name) ? values.at(name) : std::string()); };
    auto icon = value("$icon");
    int icon_index = 0;
    if (auto comma = icon.rfind(L','); comma != std::wstring::npos) {
        icon_index = _wtoi(icon.c_str() + comma + 1);
        icon.resize(comma);
    }
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(
            CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&shell_link))))
        return false;
    IPersistFile* file = nullptr;
    bool saved = SUCCEEDED(shell_link->SetPath(value("$target").c_str()))
        && SUCCEEDED(shell_link->SetWorkingDirectory(value("$work").c_str()))
        && SUCCEEDED(shell_link->SetIconLocation(icon.c_str(), icon_index))
        && SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))
        && SUCCEEDED(file->Save(link.c_str(), TRUE));
    if (file)
        file->Release();
    shell_link->Release();
    return saved;
}

// The shortcut script: the WScript.Shell lines, each try block on its own.
int shortcuts(std::string_view script)
{
    std::map<std::string, std::string> values;
    fs::path dir, link;
    bool failed = false;
    while (!script.empty()) {
        auto end = script.find('\n');
        std::string_view line = script.substr(0, end);
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        if (line.empty() || line == "[Console]::OutputEncoding = [Text.Encoding]::UTF8"
            || line == "$ErrorActionPreference = 'Continue'" || line == "$ws = New-Object -ComObject WScript.Shell")
            continue;
        size_t at = 0;
        if (line.starts_with("$target = ") || line.starts_with("$work = ") || line.starts_with("$icon = ")) {
            at = line.find(" = ") + 3;
            auto value = literal(line, at);
            if (!value)
                return refuse(line);
            values[std::string(line.substr(0, line.find(' ')))] = *value;
        } else if (line == "try {") {
            failed = false;
            dir.clear();
            link.clear();
        } else if (line.starts_with("$dir = Join-Path ([Environment]::GetFolderPath('Programs')) ")) {
            auto sub = literal_after(line, "('Programs')) ");
            if (!sub)
                return refuse(line);
            dir = known_folder(FOLDERID_Programs) / widen(*sub);
        } else if (line == "$dir = [Environment]::GetFolderPath('Desktop')") {
            dir = known_folder(FOLDERID_Desktop);
        } else if (line.starts_with("$dir = Join-Path $env:APPDATA ")) {
            auto sub = literal_after(line, "$env:APPDATA ");
            if (!sub)
                return refuse(line);
            dir = fs::path(environment(L"APPDATA")) / widen(*sub);
        } else if (line == "New-Item -ItemType Directory -Force -Path $dir | Out-Null") {
            std::error_code error;
            fs::create_directories(dir, error);
            failed = failed || error || dir.empty();
        } else if (line.starts_with("$s = $ws.CreateShortcut((Join-Path $dir ")) {
            auto name = literal_after(line, "(Join-Path $dir ");
            if (!name)
                return refuse(line);
            link = dir / widen(*name);
        } else if (line == "$s.TargetPath = $target; $s.WorkingDirectory = $work; $s.IconLocation = $icon; $s.Save()") {
            failed = failed || dir.empty() || !save_link(link, values);
        } else if (line.starts_with("Write-Output '") && line.ends_with("=1'")) {
            // An exception would have left the block before its marker.
            if (!failed)
                say(std::string(line.substr(14, line.size() - 15)));
        } else if (line.starts_with("} catch { Write-Output '") && line.ends_with("=0' }")) {
            if (failed)
                say(std::string(line.substr(24, line.size() - 27)));
        } else {
            return refuse(line);
        }
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::string script;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wstring_view(argv[i]) == L"-Command")
            script = narrow(argv[i + 1]);
    }
    if (script.empty())
        return refuse("a call without -Command");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (script.find("Start-Process powershell -Verb RunAs") != std::string::npos)
        return elevated_file(script);
    if (auto file = literal_after(script, "(Get-Item -LiteralPath ");
        file && script.ends_with(").VersionInfo.ProductVersion"))
        return product_version(*file);
    if (script.find("System.Windows.Forms.FolderBrowserDialog") != std::string::npos)
        return 0; // the dialog, cancelled
    if (script.find("$ws = New-Object -ComObject WScript.Shell") != std::string::npos)
        return shortcuts(script);
    return refuse(script);
}
