#pragma once

#include "support/json.h"

namespace velmora {

// `velmora --schema`: the interface between page and core as data, made from the declarations the
// core itself runs on (the command table, the settings members, the enumerations the encoders
// write): every command with its arguments and result type, the records those types name, the
// settings with their defaults and limits, and the events with their payloads.
//
// Types are written as TypeScript writes them: `string`, `number`, `boolean`, `true`, `null`, a
// string literal in double quotes, a record name, `T[]` for an array, alternatives joined by " | ".
Json command_schema();

} // namespace velmora
