// Other ZIP readers' and writers' test archives, unpacked one after the other and compared with the
// table of expected outcomes, tests/zip/corpus/expected.tsv. The archives are fetched by
// scripts/zip-corpus, which runs this test with their folder in VELMORA_ZIP_CORPUS; without it the
// test is skipped. VELMORA_ZIP_CORPUS_OUT names a file for every outcome (the table's first two
// columns); VELMORA_ZIP_CORPUS_TABLE=none leaves the comparison out (while the table is made).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "local/portable_extract.h"
#include "platform/path_text.h"
#include "platform/sha256.h"
#include "zip_test_support.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

std::string file_digest(const fs::path& path)
{
    platform::Sha256 sha;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 16);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
        sha.update(std::span<const char>(block.data(), size_t(in.gcount())));
    return sha.finish();
}

// The tree below `root` as tests/zip/corpus/make_table.py digests a peer's: one line per folder
// ("d PATH"), file ("f PATH SHA256") and link ("l PATH TARGET"), sorted by their bytes, hashed.
std::string tree_digest(const fs::path& root)
{
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string path = fs::relative(it->path(), root).generic_string();
        auto status = it->symlink_status();
        if (fs::is_symlink(status))
            lines.push_back("l " + path + " " + fs::read_symlink(it->path()).generic_string());
        else if (fs::is_directory(status))
            lines.push_back("d " + path);
        else
            lines.push_back("f " + path + " " + file_digest(it->path()));
    }
    std::sort(lines.begin(), lines.end());
    platform::Sha256 sha;
    for (const auto& line : lines) {
        sha.update(line);
        sha.update(std::string_view("\n"));
    }
    return sha.finish().substr(0, 16) + " " + std::to_string(lines.size());
}

std::string outcome_of(const fs::path& archive, const fs::path& target)
{
    fs::create_directories(target);
    auto done = unpack_portable_archive(archive, target);
    std::string outcome;
    if (done) {
        outcome = "tree " + tree_digest(target);
    } else {
        // Texts that name a file name it inside this run's target.
        outcome = "refused " + done.error().text;
        for (std::string where = target.string(); outcome.find(where) != std::string::npos;)
            outcome.replace(outcome.find(where), where.size(), "TARGET");
        std::replace(outcome.begin(), outcome.end(), '\t', ' ');
        std::replace(outcome.begin(), outcome.end(), '\n', ' ');
    }
    fs::remove_all(target);
    return outcome;
}

} // namespace

TEST(ZipCorpus, EveryArchiveAsTheTableSays)
{
    const char* corpus_env = std::getenv("VELMORA_ZIP_CORPUS");
    if (!corpus_env)
        GTEST_SKIP() << "no corpus: scripts/zip-corpus fetches it and runs this test";
    fs::path corpus(corpus_env);
    std::vector<std::string> names;
    for (auto& item : fs::recursive_directory_iterator(corpus))
        if (item.is_regular_file() && item.path().filename().string()[0] != '.')
            names.push_back(fs::relative(item.path(), corpus).generic_string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());

    ziptest::TempDir dir;
    std::map<std::string, std::string> outcomes;
    for (const auto& name : names)
        outcomes[name] = outcome_of(corpus / name, dir / "target");
    if (const char* out = std::getenv("VELMORA_ZIP_CORPUS_OUT")) {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        for (const auto& [name, outcome] : outcomes)
            file << name << '\t' << outcome << '\n';
    }
    const char* table_env = std::getenv("VELMORA_ZIP_CORPUS_TABLE");
    if (table_env && std::string_view(table_env) == "none")
        return;

    std::map<std::string, std::string> expected;
    std::ifstream table(fs::path(VELMORA_SOURCE_DIR) / "tests" / "zip" / "corpus" / "expected.tsv", std::ios::binary);
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        auto first = line.find('\t');
        auto second = line.find('\t', first + 1);
        expected[line.substr(0, first)] = line.substr(first + 1, second - first - 1);
    }
    for (const auto& [name, outcome] : outcomes) {
        auto it = expected.find(name);
        if (it == expected.end())
            ADD_FAILURE() << name << ": not in the table; it gave " << outcome;
        else
            EXPECT_EQ(outcome, it->second) << name;
    }
    for (const auto& [name, outcome] : expected)
        EXPECT_TRUE(outcomes.contains(name)) << name << ": in the table, not in the corpus";
}

} // namespace velmora
