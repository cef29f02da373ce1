#pragma once
#include <string>

namespace manual {

// A bash completion script for retrace, from the help tables: the options, the key names of
// --keys, the choices of an option that has them, and files by their endings.
std::string bashCompletion();

}  // namespace manual
