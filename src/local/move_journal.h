#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_handle.h"

namespace velmora {

// One change a staging move makes to the target, in the order it makes them. The journal of a move
// is the whole list, written before the first change, so that a run that did not live to see the
// move through can be rolled back by the next one.
struct MoveStep {
    enum class Kind {
        make_folder, // a folder the target lacked
        move_whole, // a top folder the target lacked, moved in from the content in one rename
        put_file, // a file moved in from the content; `kept` names the file it replaced
    };
    Kind kind = Kind::put_file;
    std::vector<std::string> path; // components below the target
    std::string kept; // put_file: its name in the staging folder's "replaced", empty when none
};

std::string encode_move_journal(const std::vector<MoveStep>& steps);
// Nothing when the text is not a journal of ours.
std::optional<std::vector<MoveStep>> decode_move_journal(std::string_view text);

struct MoveFolders {
    const platform::FolderHandle& target;
    const platform::FolderHandle& content;
    const platform::FolderHandle& replaced;
};

// Undoes the steps that were taken, last first, and only those: what each step changed is looked
// at on disk, not remembered, so it serves a move that failed and one whose process died at any
// point. A new file goes back into the content (never deleted, so that running the roll-back
// again, after a crash during it, cannot take the restored file for the new one); a replaced file
// comes back; a folder made goes when it is empty. Failures are ignored: whatever could not be
// put back stays in "replaced", and the caller keeps the staging folder then.
void roll_back(const std::vector<MoveStep>& steps, const MoveFolders& folders);

} // namespace velmora
