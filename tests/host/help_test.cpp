/*
 * Checks that the help text, the option table behind it and the generated manual page agree with
 * the command-line parser. Every listed option must parse with its example value and with any
 * option it needs. The help text must fit 80 columns and mention every option and exit code. The
 * manual page must hold an entry for every option, with range and default lines where the table
 * gives them, and use only a fixed set of roff requests.
 */
#include "host/help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "machine/keyboard.h"
#include "tools/manual/man_page.h"

namespace {

using host::help::Option;

// Builds a C-style argument vector with "retrace" as argv[0]. The pointers point into args, which
// stays alive until parseOptions returns.
host::Options parse(std::vector<std::string> args) {
    args.insert(args.begin(), "retrace");
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return host::parseOptions(static_cast<int>(argv.size()), argv.data(), "data");
}

TEST(Help, EveryOptionItListsIsTakenWithItsExampleValue) {
    for (const Option& option : host::help::options()) {
        std::vector<std::string> args{std::string(option.name)};
        // An option that takes a value must supply an example. ASSERT stops the test here so the
        // option is not parsed with its value missing.
        if (!option.value.empty()) {
            ASSERT_FALSE(option.example.empty()) << option.name << " needs an example value";
            args.emplace_back(option.example);
        }
        // A needs string is split at its first space into an option and its value. With no space,
        // the whole string becomes one argument.
        if (!option.needs.empty()) {
            const std::string needs(option.needs);
            const size_t space = needs.find(' ');
            args.push_back(needs.substr(0, space));
            if (space != std::string::npos) args.push_back(needs.substr(space + 1));
        }
        EXPECT_NO_THROW(parse(args)) << option.name;
    }
    // Every key name the help lists for key scripts must resolve through machine::keyFromName, so
    // the help cannot name a key the parser would refuse.
    for (const auto name : host::help::scriptKeyNames()) EXPECT_TRUE(machine::keyFromName(name)) << name;
}

TEST(Help, TextFitsEightyColumnsAndNamesEveryOptionAndExitCode) {
    const std::string text = host::help::text();
    std::istringstream lines(text);
    // getline drops the newline, so only the visible characters of a line count toward the
    // 80-column limit.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const Option& option : host::help::options())
        EXPECT_NE(text.find("  " + host::help::usageName(option) + " "), std::string::npos) << option.name;
    // Each exit code must start an indented line, so a mention in running text does not count.
    for (const auto& code : host::help::exitCodes())
        EXPECT_NE(text.find("\n  " + std::string(code.name) + " "), std::string::npos) << code.name;
}

TEST(ManPage, HasEveryOptionWithItsRangeAndDefault) {
    // The version string passed to manPage must come back in the .TH title line.
    const std::string page = manual::manPage("9.8.7");
    EXPECT_NE(page.find(".TH RETRACE 1 \"\" \"retrace 9.8.7\""), std::string::npos);
    // The page writes each '-' of an option name as the roff escape \-, so the search key escapes
    // it the same way.
    auto roff = [](std::string_view text) {
        std::string out;
        for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    for (const Option& option : host::help::options()) {
        // An option with a value is expected under .BI (bold name, italic value), and one without
        // under .B. Either way the entry follows a .TP tag.
        const size_t entry = page.find(".TP\n.B" + std::string(option.value.empty() ? " " : "I ") + roff(option.name));
        ASSERT_NE(entry, std::string::npos) << option.name;
        // The block runs up to the next .TP. For the last entry find returns npos, and substr then
        // takes the rest of the page.
        const std::string block = page.substr(entry, page.find(".TP", entry + 1) - entry);
        if (!option.range.empty()) {
            EXPECT_NE(block.find("Range: "), std::string::npos) << block;
        }
        if (!option.byDefault.empty()) {
            EXPECT_NE(block.find("Default: "), std::string::npos) << block;
        }
    }
    // A request is a line starting with a dot; text lines never do.
    std::istringstream lines(page);
    // Every request must be one of the macros the page may use; .\" is a roff comment line.
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '.') continue;
        EXPECT_TRUE(line.starts_with(".TH ") || line.starts_with(".SH ") || line.starts_with(".TP") ||
                        line.starts_with(".B") || line.starts_with(".br") || line.starts_with(".\\\"") ||
                        line == ".nh" || line == ".ad l" || line.starts_with(".I "))
            << line;
    }
}

}  // namespace
