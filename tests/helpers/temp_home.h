#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::test {

// Sets (or, with nullopt, unsets) one environment variable for the life of the object and puts
// back what was there before.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

// A fresh temporary folder that every per-user folder points into while the object lives: HOME,
// APPDATA, LOCALAPPDATA, WINEPREFIX and XDG_{DATA,CONFIG,CACHE,STATE}_HOME. Child processes started
// meanwhile inherit the same view. The folder and its content are removed afterwards.
//
//   root/                      HOME
//   root/AppData/Roaming       APPDATA       (the program's data folder is .../Velmora)
//   root/AppData/Local         LOCALAPPDATA  (downloads in .../Velmora/downloads)
//   root/.wine                 WINEPREFIX
//   root/.local/share, .config, .cache, .local/state   the XDG folders
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path appdata() const { return m_root / "AppData" / "Roaming"; }
    std::filesystem::path local_appdata() const { return m_root / "AppData" / "Local"; }
    std::filesystem::path wine_prefix() const { return m_root / ".wine"; }
    // Where data_dir() and default_download_dir() land.
    std::filesystem::path data_folder() const { return appdata() / "Velmora"; }
    std::filesystem::path download_folder() const { return local_appdata() / "Velmora" / "downloads"; }

private:
    std::filesystem::path m_root;
    std::optional<ScopedEnv> m_env[8];
};

// A fresh, empty temporary folder, removed with its content when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Makes a unique folder under the system's temporary folder (not removed automatically).
std::filesystem::path make_temp_folder(const std::string& prefix = "velmora-test-");

// Writes `bytes` to `path` exactly (creating parent folders); aborts the test on failure.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

} // namespace velmora::test
