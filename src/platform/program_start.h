#pragma once

#include <string>
#include <vector>

// What main does first, before any argument is read or any byte is written.
namespace velmora::platform {

// The command-line arguments as UTF-8: argv as given on Linux; on Windows the wide command line,
// since argv holds them in the ANSI code page there.
std::vector<std::string> program_arguments(int argc, char** argv);

// The standard streams carry the program's bytes unchanged: on Windows in binary mode (no CR put
// before each line break of a JSON line, no end of input at a Ctrl-Z byte), with a console
// showing them as UTF-8.
void use_binary_standard_streams();

// For a program without a console of its own (the Windows GUI build): standard streams the parent
// did not hand over are taken from the parent's console when it has one, so that the command-line
// forms still answer where they were typed. Nothing elsewhere.
void attach_parent_console();

} // namespace velmora::platform
