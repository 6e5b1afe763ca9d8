#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Outside text (a catalog's product id or name, a link's last segment) made into the name of one
// file inside a folder the program chose, valid on Windows as on Linux:
// - path separators, the characters Windows refuses in names (" * : < > ? |) and control
//   characters become "_";
// - trailing dots and spaces, which Windows drops from a name, are removed;
// - a device name Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case, also before
//   an extension) gets "_" after it: "con.zip" becomes "con_.zip";
// - nothing left gives "_".
std::string safe_file_name(std::string_view text);

} // namespace velmora
