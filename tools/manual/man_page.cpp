#include "tools/manual/man_page.h"

#include "host/help.h"

namespace manual {

namespace {

// Text as roff reads it: backslashes and hyphens escaped (so that options copy and paste as
// typed), and a leading dot or quote kept from being read as a request.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

// A sentence from a table's lower-case phrase.
std::string sentence(std::string_view text) {
    std::string out = roff(text);
    if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() = static_cast<char>(out.front() - 'a' + 'A');
    if (!out.empty() && out.back() != '.') out += '.';
    return out;
}

}  // namespace

std::string manPage(std::string_view version) {
    using namespace host::help;
    std::string out;
    out += ".\\\" Made by the build from the program's help tables; do not edit.\n";
    out += ".TH RETRACE 1 \"\" \"retrace " + roff(version) + "\" \"User Commands\"\n";
    // Ragged right and no hyphenation: option names and file names stay whole.
    out += ".nh\n.ad l\n";
    out += ".SH NAME\nretrace \\- " + roff(summary()) + "\n";
    out += ".SH SYNOPSIS\n.B retrace\n[\\fIOPTION\\fR]...\n";
    out += ".SH DESCRIPTION\n" + roff(description()) + "\n";

    out += ".SH OPTIONS\n";
    for (const Option& option : options()) {
        out += ".TP\n";
        if (option.value.empty()) out += ".B " + roff(option.name) + "\n";
        else out += ".BI " + roff(option.name) + " \" " + roff(option.value) + "\"\n";
        out += sentence(option.summary) + "\n";
        if (!option.range.empty()) out += ".br\nRange: " + sentence(option.range) + "\n";
        if (!option.byDefault.empty()) out += ".br\nDefault: " + sentence(option.byDefault) + "\n";
    }

    out += ".SH KEYS\nIn the window:\n";
    for (const Entry& key : windowKeys()) out += ".TP\n.B " + roff(key.name) + "\n" + sentence(key.meaning) + "\n";

    out += ".SH EXIT STATUS\n";
    for (const Entry& code : exitCodes()) out += ".TP\n.B " + roff(code.name) + "\n" + sentence(code.meaning) + "\n";

    out += ".SH ENVIRONMENT\n";
    for (const Entry& variable : environment())
        out += ".TP\n.B " + roff(variable.name) + "\n" + sentence(variable.meaning) + "\n";

    out += ".SH FILES\n.TP\n.I PREFIX/share/retrace/FILELINK.LNK\n"
           "The show's pictures, fonts, tables and music, found relative to the program "
           "(PREFIX/bin/retrace), so that a copied installation keeps working; \\fB\\-\\-data\\fR names "
           "another folder. \\fBretrace \\-\\-version\\fR shows which file is used.\n";

    out += ".SH EXAMPLES\n";
    for (const Entry& example : examples()) out += ".TP\n.B " + roff(example.name) + "\n" + sentence(example.meaning) + "\n";
    return out;
}

}  // namespace manual
