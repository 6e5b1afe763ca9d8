#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "helpers/child_process.h"
#include "support/json.h"

using namespace velmora;

namespace {

// Sources the completion script in a real bash and asks it to complete `words`, the last one being
// the word under the cursor; returns what it offers.
std::vector<std::string> complete(const std::vector<std::string>& words)
{
    // Exit code 9 makes a script that can't be loaded fail the check below instead of looking like
    // an empty offer.
    std::string script = "source " VELMORA_SOURCE_DIR "/data/completion/velmora.bash || exit 9\nCOMP_WORDS=(";
    for (auto& word : words) {
        script += " '";
        // A single quote can't stand inside single quotes, so it closes them, adds an escaped
        // quote and reopens them: it's becomes 'it'\''s'.
        for (char c : word)
            script += c == '\'' ? std::string("'\\''") : std::string(1, c);
        script += "'";
    }
    // The index counts from 0, so {"velmora", "--v"} gives 1. `words` must not be empty, or the
    // subtraction wraps around.
    script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n_velmora\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    auto run = test::run_program({"bash", "--norc", "--noprofile", "-c", script});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> offered;
    std::istringstream in(run.out);
    // With nothing to offer, `printf` still prints one line break, so empty lines are dropped.
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            offered.push_back(line);
    return offered;
}

TEST(BashCompletion, OffersTheFormsAndEveryCommand)
{
    EXPECT_EQ(complete({"velmora", ""}),
        (std::vector<std::string>{"call", "bridge", "--browser", "--automation", "--screenshot", "--bench-startup",
            "--schema", "--version", "--help"}));
    EXPECT_EQ(complete({"velmora", "--s"}), (std::vector<std::string>{"--screenshot", "--schema"}));
    EXPECT_EQ(complete({"velmora", "--v"}), std::vector<std::string>{"--version"});
    EXPECT_EQ(
        complete({"velmora", "--browser", "--"}), (std::vector<std::string>{"--no-open", "--port", "--address-file"}));

    std::set<std::string> names;
    for (auto& name : complete({"velmora", "call", ""}))
        names.insert(name);
    std::set<std::string> expected{"--help"};
    for (auto& command : command_table())
        expected.insert(command.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(complete({"velmora", "call", "fix_github_s"}), std::vector<std::string>{"fix_github_status"});
    EXPECT_EQ(complete({"velmora", "bridge", ""}), std::vector<std::string>{"--help"});
}

TEST(BashCompletion, OffersEachCommandsArgumentNames)
{
    // After a command, an ARGS object (quoted for the shell) with exactly the command's argument keys.
    for (auto& command : command_table()) {
        // The empty last word stands for a cursor after a space, where the next argument would
        // begin.
        auto offered = complete({"velmora", "call", command.name, ""});
        if (command.args.empty()) {
            EXPECT_EQ(offered, (std::vector<std::string>{"--follow", "--help"})) << command.name;
            continue;
        }
        ASSERT_EQ(offered.size(), 1u) << command.name;
        const std::string& quoted = offered[0];
        ASSERT_TRUE(quoted.size() > 2 && quoted.front() == '\'' && quoted.back() == '\'') << quoted;
        // Removes the shell quotes, so '{"force":true}' is parsed as {"force":true}.
        auto args = parse_json(quoted.substr(1, quoted.size() - 2));
        ASSERT_TRUE(args && args->is_object()) << quoted;
        std::vector<std::string> keys;
        for (auto& [key, value] : args->items())
            keys.push_back(key);
        std::vector<std::string> expected;
        for (auto& arg : command.args) {
            expected.push_back(arg.key);
            const Json* value = member(*args, arg.key);
            // The placeholder value must have the argument's type; a type that is neither boolean
            // nor string is expected to be an object.
            bool typed = value
                && (arg.type == ArgType::boolean      ? value->is_boolean()
                        : arg.type == ArgType::string ? value->is_string()
                                                      : value->is_object());
            EXPECT_TRUE(typed) << command.name << " " << arg.key;
        }
        // The keys must come in the table's order, with none added.
        EXPECT_EQ(keys, expected) << command.name;
    }
    // Once the ARGS object is there, options are completed again.
    EXPECT_EQ(complete({"velmora", "call", "fetch_catalog", "{}", "--f"}), std::vector<std::string>{"--follow"});
}

} // namespace
