/*
 * Drives a FolderHandle over a temporary folder: names are created, queried, moved and removed
 * relative to an open handle, and the results are compared with the paths on disk. The second case
 * needs a link that shows up as a reparse point and ends early with a message where the system
 * cannot provide one.
 */
#include "windows/windows_test_support.h"

#include "platform/folder_handle.h"

namespace velmora::testing {

TEST_CASE("a folder handle makes, moves and removes names below its folder")
{
    TempFolder temp;
    auto root = platform::FolderHandle::open(temp.path());
    REQUIRE(root);
    auto sub = root->folder("子 folder", true);
    REQUIRE(sub);
    auto file = sub->create_file("a.txt", false);
    REQUIRE(file);
    std::string bytes = "content";
    REQUIRE(file->write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    REQUIRE(file->close());
    CHECK(read_bytes(temp.path() / L"子 folder" / L"a.txt") == "content");
    CHECK(sub->kind("a.txt") == platform::FolderHandle::Kind::file);
    CHECK(root->kind("子 folder") == platform::FolderHandle::Kind::folder);
    CHECK(root->kind("none") == platform::FolderHandle::Kind::missing);

    // A move replaces a file of the same name.
    write_bytes(temp.path() / L"b.txt", "old");
    REQUIRE(sub->move("a.txt", *root, "b.txt"));
    CHECK(read_bytes(temp.path() / L"b.txt") == "content");
    CHECK(sub->names()->empty());

    auto staging = root->make_unique_folder(".staging-");
    REQUIRE(staging);
    // The new folder is reported as a bare name, not a path, so it can be passed straight back to
    // folder, remove_tree and kind.
    CHECK(staging->rfind(".staging-", 0) == 0);
    // Two nested levels make remove_tree descend before it can delete. The handles made here are
    // temporaries that end with this statement, before the removal starts.
    REQUIRE(root->folder(*staging, false)->folder("deep", true)->folder("er", true));
    root->remove_tree(*staging);
    CHECK(root->kind(*staging) == platform::FolderHandle::Kind::missing);

    CHECK(root->free_bytes().value_or(0) > 0);
    CHECK(root->same_file_system(*sub));
    // A name must be a single step down: ".." would leave the folder, and a backslash would make
    // two steps out of one name, even when creation is allowed.
    CHECK_FALSE(root->folder("..", false));
    CHECK_FALSE(root->folder("a\\b", true));
}

TEST_CASE("a folder handle refuses a link on the way")
{
    TempFolder temp;
    fs::create_directories(temp.path() / L"elsewhere");
    if (!CreateSymbolicLinkW(
            (temp.path() / L"link").c_str(), (temp.path() / L"elsewhere").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
        MESSAGE("skipped: no symbolic links here");
        return;
    }
    // Wine makes a Unix link, which it does not show as a reparse point.
    DWORD attributes = GetFileAttributesW((temp.path() / L"link").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        MESSAGE("skipped: links here are not reparse points");
        return;
    }
    auto root = platform::FolderHandle::open(temp.path());
    REQUIRE(root);
    // The link is reported as neither file nor folder although its target is a folder, and folder
    // refuses it even with creation allowed.
    CHECK(root->kind("link") == platform::FolderHandle::Kind::other);
    CHECK_FALSE(root->folder("link", true));
}

} // namespace velmora::testing
