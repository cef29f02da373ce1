#pragma once
// What the program says about itself: the options with their ranges and defaults, the keys in the
// window, the exit codes and examples. `retrace --help`, the man page and the shell completion are
// all made from these tables, so they cannot disagree.
#include <span>
#include <string>
#include <string_view>

namespace host::help {

// What an option's value is, for shell completion.
enum class ValueKind {
    None,       // a switch
    Number,
    Text,
    File,       // with `extensions` when only some endings make sense
    Directory,
    KeyScript,  // KEY@FRAME,...
    Choice,     // one of `choices`
};

struct Option {
    std::string_view name{};      // "--frames"
    std::string_view value{};     // "N", empty for a switch
    std::string_view summary{};   // one line: what it does
    std::string_view range{};     // the values taken, empty for a switch or a file name
    std::string_view byDefault{}; // what happens without the option
    ValueKind kind = ValueKind::None;
    std::string_view extensions{};  // "mkv mp4" for ValueKind::File; "png" ...
    std::string_view choices{};     // "210 220 ..." for ValueKind::Choice
    std::string_view example{};     // a value the command line accepts, for checks
    std::string_view needs{};       // another option it goes with, for checks: "--record show.mkv"
};

struct Entry {
    std::string_view name{};
    std::string_view meaning;
};

std::span<const Option> options();
std::span<const Entry> windowKeys();
std::span<const Entry> exitCodes();   // name: the code
std::span<const Entry> examples();    // name: the command line
std::span<const Entry> environment(); // name: the variable
std::span<const std::string_view> scriptKeyNames();  // the names --keys takes

// "Keys in the window:" and the keys' table, in lines of at most `width` columns.
std::string windowKeysText(size_t width);

// "--frames N"
std::string usageName(const Option& option);

std::string_view summary();      // one line, for the man page's NAME
std::string_view description();  // a paragraph

// `retrace --help`: fits 80 columns.
std::string text();

}  // namespace host::help
