// list_installed over a Wine prefix with 5,000 uninstall subkeys spread over the three views and a
// catalog cache of 20 products, against a plain `grep -c` over the same registry files as the
// floor (reading the bytes once, nothing parsed).
//
//   velmora_bench_installed [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "support/json.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// Builds a throwaway Wine prefix, application folders and catalog cache, points the environment at
// them, and times list_installed in this process against grep over the same two registry files.
// The generated parts depend on one another: subkeys, folders and catalog agree on which indexes
// are products and how they are named. The exit code is 0 only if the last run listed all the
// products and the median stayed under four times the floor.
constexpr int product_count = 20;
// Must stay a multiple of product_count: 5000 / 20 makes every 250th subkey a product, so index
// 4750 is product 19, the last. A remainder would yield product numbers the catalog doesn't have.
constexpr int subkey_count = 5000;

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One letter per product, A to T for the twenty; it runs out of letters after 26.
std::string product_name(int i) { return "Liros Product " + std::string(1, char('A' + i)); }

// One uninstall subkey as Wine writes it, with the values real entries carry.
std::string subkey(const std::string& parent, int i, const fs::path& apps)
{
    // Adding the index to a round base keeps every name unique and equally long.
    std::string name = "{" + std::to_string(10000000 + i) + "-5A3C-4F1E-9B2D-0C7E" + std::to_string(100000 + i) + "}";
    bool ours = i % (subkey_count / product_count) == 0; // a handful of entries are the maker's
    std::string display
        = ours ? product_name(i / (subkey_count / product_count)) + " 2.0" : "Other Program " + std::to_string(i);
    // A product's location is the real folder that make_prefix creates. The others are Windows
    // paths, whose backslashes are doubled in the file because registry text escapes them.
    std::string location
        = ours ? (apps / std::to_string(i)).string() : "C:\\\\Program Files\\\\Other " + std::to_string(i);
    std::string out = "[" + parent + "\\\\" + name + "] 1700000000\n#time=1da0000000000000\n";
    out += "\"DisplayIcon\"=\"C:\\\\Program Files\\\\Other\\\\app.exe,0\"\n";
    out += "\"DisplayName\"=\"" + display + "\"\n";
    out += "\"DisplayVersion\"=\"" + std::to_string(i % 7) + ".2." + std::to_string(i % 13) + "\"\n";
    // For the indexes used, the number is 1000 to 5999, so the four zeros always complete the
    // eight digits of a dword.
    out += "\"EstimatedSize\"=dword:0000" + std::to_string(1000 + i % 9000) + "\n";
    out += "\"InstallDate\"=\"20260101\"\n";
    out += "\"InstallLocation\"=str(2):\"" + location + "\"\n";
    out += "\"NoModify\"=dword:00000001\n";
    out += "\"Publisher\"=\"" + std::string(ours ? "Liros\\x5de5\\x4f5c\\x5ba4" : "Some Vendor") + "\"\n";
    out += "\"UninstallString\"=\"MsiExec.exe /X" + name + "\"\n\n";
    return out;
}

void make_prefix(const fs::path& home)
{
    const std::string header = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    const std::string plain = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall";
    const std::string wow = "Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall";
    auto apps = home / "apps";
    std::string user = header, system = header;
    for (int i = 0; i < subkey_count; ++i) {
        // Spreads the subkeys as 1667, 1667 and 1666. Since 250 leaves remainder 1, the products
        // rotate through the views too: index 0 goes to the user file, 250 to the plain system
        // key, 500 to the Wow6432Node one.
        switch (i % 3) {
        case 0:
            user += subkey(plain, i, apps);
            break;
        case 1:
            system += subkey(plain, i, apps);
            break;
        default:
            system += subkey(wow, i, apps);
            break;
        }
        // The same test as in subkey, so each product's InstallLocation exists and holds a file.
        // Change both together.
        if (i % (subkey_count / product_count) == 0)
            write(apps / std::to_string(i) / "unrelated.exe", "MZ");
    }
    write(home / "wine" / "user.reg", user);
    write(home / "wine" / "system.reg", system);

    Json products = Json::array();
    for (int i = 0; i < product_count; ++i) {
        // The name comes from the same function as the subkeys' DisplayName, which only adds "
        // 2.0".
        products.push_back(Json{{"id", "product" + std::to_string(i)}, {"name", product_name(i)},
            {"family", "creation"}, {"tagline", ""}, {"description", nullptr}, {"repo", nullptr},
            {"icon", "/icons/x.png"}, {"version", "2.0.0"}, {"versionSource", "官网"}, {"releasedAt", nullptr},
            {"official", Json{{"kind", "msi"}, {"url", ""}, {"size", nullptr}, {"sha256", nullptr}}},
            {"github", nullptr}});
    }
    // Both fetch fields state the same instant, as text and as Unix seconds.
    Json cache = Json{{"fetchedAt", "2026-01-01T00:00:00Z"}, {"fetchedAtEpoch", 1767225600},
        {"catalog", Json{{"updatedAt", "2026-01-01T00:00:00Z"}, {"offline", false}, {"products", products}}}};
    // Has to lie under the folder that main sets as APPDATA.
    write(home / "roaming" / "Velmora" / "catalog.cache.json", dump_indented(cache));
}

template<typename F> double elapsed_ms(F&& run)
{
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so the caller's order survives sorting. The list must not be empty, which main
// ensures with at least one run; for an even count this is the upper of the two middle values.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Text that isn't a number parses as 0 and is raised to 1 run.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    // The process id keeps simultaneous runs apart; the removal below clears what an earlier
    // process with the same id may have left.
    auto home = fs::temp_directory_path() / ("velmora-bench-installed-" + std::to_string(::getpid()));
    fs::remove_all(home);
    make_prefix(home);
    // Set before AppState is built and any command runs, so neither sees the user's real folders.
    setenv("HOME", home.c_str(), 1);
    setenv("APPDATA", (home / "roaming").c_str(), 1);
    setenv("LOCALAPPDATA", (home / "local").c_str(), 1);
    setenv("WINEPREFIX", (home / "wine").c_str(), 1);

    AppState state;
    CommandEnv env{state, {}, {}, {}};
    size_t listed = 0;
    std::string grep = "grep -c '^\\[' '" + (home / "wine" / "user.reg").string() + "' '"
        + (home / "wine" / "system.reg").string() + "' >/dev/null";
    // The two take turns, so a machine whose speed drifts slows both alike.
    std::vector<double> ours_ms, floor_ms;
    for (int i = 0; i < runs; ++i) {
        ours_ms.push_back(elapsed_ms([&] {
            auto answer = run_command("list_installed", Json::object(), env);
            // Overwritten on each run. A failed answer counts as 0, so a failure in the last run
            // also fails the benchmark.
            listed = answer.ok ? answer.value.size() : 0;
        }));
        // Each call starts a shell and grep, and that cost is part of the floor.
        floor_ms.push_back(elapsed_ms([&] { (void)std::system(grep.c_str()); }));
    }
    double ours = median(ours_ms);
    double floor = median(floor_ms);

    auto size = fs::file_size(home / "wine" / "user.reg") + fs::file_size(home / "wine" / "system.reg");
    std::printf("registry files: %.1f MB, %d uninstall subkeys, %d known products, %zu listed\n", double(size) / 1e6,
        subkey_count, product_count, listed);
    std::printf("list_installed  median %7.2f ms over %d runs\n", ours, runs);
    std::printf("grep -c floor   median %7.2f ms (process start included)\n", floor);
    std::printf("ratio           %7.2f x the floor (goal: within 4 x)\n", ours / floor);
    fs::remove_all(home);
    return listed == size_t(product_count) && ours < 4 * floor ? 0 : 1;
}
