#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "helpers/test_files.h"
#include "page_table/page_files.h"
#include "page_table/page_response.h"

namespace fs = std::filesystem;
using namespace velmora::page;

namespace {

// Names are compared exactly, case included. "<absent>" keeps a missing header apart from one that
// is present but empty.
std::string header(const PageResponse& response, std::string_view name)
{
    for (auto& [key, value] : response.headers)
        if (key == name)
            return value;
    return "<absent>";
}

} // namespace

// The table must hold exactly the files of the page build, byte for byte once inflated.
TEST(PageFiles, TableMatchesThePageBuild)
{
    std::set<std::string> on_disk;
    for (auto& entry : fs::recursive_directory_iterator(VELMORA_PAGE_DIST)) {
        auto relative = entry.path().lexically_relative(VELMORA_PAGE_DIST).generic_string();
        // Only the first character of the relative path is looked at: a dot file or dot folder at
        // the top is left out, while "assets/.x" would still count.
        if (entry.is_regular_file() && relative[0] != '.')
            on_disk.insert("/" + relative);
    }
    auto files = page_files();
    ASSERT_EQ(files.size(), on_disk.size());
    // Sorting alone lets equal neighbours pass. A path listed twice is caught by the address check
    // in the loop, since one lookup cannot return two elements; with that, equal sizes and
    // membership make both sets the same.
    EXPECT_TRUE(std::is_sorted(
        files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.path < b.path; }));
    for (auto& file : files) {
        ASSERT_TRUE(on_disk.count(std::string(file.path))) << file.path;
        auto inflated = inflate(file);
        ASSERT_TRUE(inflated) << inflated.error().text;
        // The leading slash must go: joining a folder with "/index.html" would discard the folder
        // and give the absolute path.
        EXPECT_EQ(*inflated, velmora::test::read_file(fs::path(VELMORA_PAGE_DIST) / std::string(file.path.substr(1))))
            << file.path;
        EXPECT_EQ(find_page_file(file.path), &file);
    }
}

TEST(PageFiles, LookupIsExact)
{
    ASSERT_NE(find_page_file("/index.html"), nullptr);
    // "/" is the one alias; the near misses below, with other letter case or extra slashes, must
    // find nothing.
    EXPECT_EQ(find_page_file("/"), find_page_file("/index.html"));
    for (auto path : {"", "index.html", "/INDEX.HTML", "/index.html/", "/missing.js", "//index.html", "/./index.html"})
        EXPECT_EQ(find_page_file(path), nullptr) << path;
}

// The policy allows only scripts and styles from the page itself: the entry document may hold no
// inline script, and everything it references must be in the table.
TEST(PageFiles, EntryDocumentFitsThePolicy)
{
    auto index = inflate(*find_page_file("/index.html"));
    ASSERT_TRUE(index);
    for (size_t at = index->find("<script"); at != std::string::npos; at = index->find("<script", at + 1)) {
        // The opening tag up to, but without, its ">". The space in " src=" keeps an attribute
        // such as data-src from passing for it.
        auto tag = index->substr(at, index->find('>', at) - at);
        EXPECT_NE(tag.find(" src="), std::string::npos) << "inline script: " << tag;
    }
    for (std::string attribute : {" src=\"", " href=\""}) {
        for (size_t at = index->find(attribute); at != std::string::npos; at = index->find(attribute, at + 1)) {
            auto begin = at + attribute.size();
            // The text up to the closing quote. For href="./assets/app.css" it is
            // "./assets/app.css", and dropping the dot gives "/assets/app.css", the form the table
            // uses.
            std::string target = index->substr(begin, index->find('"', begin) - begin);
            ASSERT_FALSE(target.empty());
            // relative to the entry document at the root, so that the page also opens from a file
            ASSERT_TRUE(target.starts_with("./")) << "not served from the page's own origin: " << target;
            EXPECT_NE(find_page_file(target.substr(1)), nullptr) << "missing from the table: " << target;
        }
    }
}

TEST(PageResponse, AnswersWithThePolicyAndTypeInTheHeaders)
{
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* type;
    } cases[] = {
        {"GET", "/", 200, "text/html; charset=utf-8"},
        {"GET", "/index.html", 200, "text/html; charset=utf-8"},
        {"GET", "/missing.png", 404, "text/plain; charset=utf-8"},
        {"POST", "/index.html", 405, "text/plain; charset=utf-8"},
        {"HEAD", "/", 405, "text/plain; charset=utf-8"},
    };
    // Refusals carry the same protective headers as the page itself. The policy is compared as a
    // whole string, so any change to it has to be made here too.
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        auto response = answer_page_request(c.method, c.path);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(header(response, "Content-Type"), c.type);
        EXPECT_EQ(header(response, "Content-Security-Policy"),
            "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'");
        EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(header(response, "Cache-Control"), "no-store");
    }
    EXPECT_EQ(answer_page_request("GET", "/").body, *inflate(*find_page_file("/index.html")));
}

TEST(PageFiles, ContentTypeByExtension)
{
    // The extension is matched without regard to case and taken from the last component only: the
    // dot in "/assets.d/README" belongs to the folder, so that path gets the fallback type, as the
    // unknown .bin does.
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/app.js", "text/javascript; charset=utf-8"},
        {"/assets/app.css", "text/css; charset=utf-8"},
        {"/brand/velmora-icon.png", "image/png"},
        {"/brand/liros.jpg", "image/jpeg"},
        {"/brand/LIROS.JPG", "image/jpeg"},
        {"/icons/logo.svg", "image/svg+xml"},
        {"/favicon.ico", "image/x-icon"},
        {"/assets.d/README", "application/octet-stream"},
        {"/data.bin", "application/octet-stream"},
    };
    for (auto& c : cases)
        EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}
