#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "helpers/scoped_env.h"
#include "helpers/test_files.h"

namespace velmora::test {

// A fresh temporary folder that every per-user folder points into while the object lives: HOME,
// APPDATA, LOCALAPPDATA, WINEPREFIX and XDG_{DATA,CONFIG,CACHE,STATE}_HOME, with a folder of
// stand-in programs first on PATH. Child processes started meanwhile inherit the same view. The
// environment goes back as it was afterwards, PATH included (tests narrow it to see failures to
// start), and the folder and its content are removed.
//
//   root/                      HOME
//   root/AppData/Roaming       APPDATA       (the program's data folder is .../Velmora)
//   root/AppData/Local         LOCALAPPDATA  (downloads in .../Velmora/downloads)
//   root/.wine                 WINEPREFIX
//   root/.local/share, .config, .cache, .local/state   the XDG folders
//   root/bin                   first on PATH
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
    std::filesystem::path bin() const { return m_root / "bin"; }

    // A program in bin() that appends one line per start to start_log(): its name, then each
    // argument between angle brackets, then VELMORA_COMMAND_LINE=<…> when that variable is set.
    void stand_in(const std::string& name, int exit_code = 0) const;
    std::filesystem::path start_log() const { return m_root / "started.log"; }
    // The stand-ins' lines, waiting a little for detached ones to have written theirs.
    std::string started(size_t lines = 1) const;

private:
    std::filesystem::path m_root;
    std::optional<ScopedEnv> m_env[9];
};

} // namespace velmora::test
