#pragma once
#include <string>
#include <string_view>

namespace manual {

// retrace(1) in man(7) markup, from the help tables.
std::string manPage(std::string_view version);

}  // namespace manual
