/*
 * Holds the program's self-description as constant tables: the options, the window's keys, the
 * exit codes, the examples, the environment variables and the key names `--keys` accepts. The
 * accessor functions hand the tables out as spans, and `text()` and `windowKeysText()` lay the
 * same tables out as `--help` text. `wrapped()` breaks text at spaces to fit a width. `row()` puts
 * a name in a left column and wraps its text so every line starts at the same column. Each section
 * prints its entries in table order.
 */
#include "host/help.h"

#include <array>

namespace host::help {

namespace {

using enum ValueKind;

// In the order --help lists them: what to play, where it goes, the machine, the window, about.
constexpr std::array kOptions{
    Option{"--headless", "", "run without a window or an audio device, as fast as the machine goes", "",
           "a window with sound where there is a display"},
    Option{"--frames", "N", "stop after N monitor frames (70.086 a second)", "0 or more",
           "the whole show, about 15,400 frames", Number, "", "", "400"},
    Option{"--keys", "SCRIPT", "press keys at monitor frames counted from power-on: KEY@FRAME,...",
           "keys Up, Down, Left, Right, Enter, Escape, in any case",
           "none; a headless run presses Enter on the set-up screen (a script that leaves the show waiting ends the run)", KeyScript, "", "", "Enter@90,Escape@4000"},
    Option{"--record", "FILE", "record the run to FILE.mkv (lossless) or FILE.mp4 (for any player)",
           "a name ending in .mkv or .mp4", "no recording", File, "mkv mp4", "", "show.mkv"},
    Option{"--record-scale", "LINES", "record a 4:3 picture of square pixels LINES tall, e.g. 1080",
           "414 to 2160", "the raster as it is, 736 x 414 dots of 5:6", Number, "", "", "1080", "--record show.mp4"},
    Option{"--wav", "FILE", "write the sound card's output to FILE, a 16-bit stereo WAV", "", "no WAV", File,
           "wav", "", "show.wav"},
    Option{"--screenshot", "N:FILE", "write monitor frame N to FILE, a PNG (repeatable)", "N: 0 or more; FILE ends in .png",
           "no pictures", Text, "png", "", "100:shot.png"},
    Option{"--part", "N", "start at part N, skipping ahead with nothing shown or heard; frames keep their "
           "numbers and --frames counts from the part", "1 to 12", "from power-on", Number, "", "", "7"},
    Option{"--trace", "FILE", "write each frame's music position and running part to FILE, a CSV", "",
           "no trace", File, "csv", "", "trace.csv"},
    Option{"--bench", "", "print speed figures at the end; nothing is written unless --record is given", "",
           "off"},
    Option{"--no-picture", "", "draw no picture, as headless runs without --record, --screenshot or --bench do",
           "", "a picture is drawn when something looks at it", None, "", "", "", "--bench"},
    Option{"--module", "FILE", "play this MTM module instead of the show (headless: give --frames)", "",
           "the show", File, "mtm", "", "song.mtm"},
    Option{"--memory", "KB", "conventional memory DOS leaves free for the show", "16 to 600", "580", Number, "",
           "", "580"},
    Option{"--card-port", "HEX", "the emulated sound card's base port", "210 to 260 in steps of 10", "240",
           Choice, "", "210 220 230 240 250 260", "240"},
    Option{"--no-card", "", "a machine without a sound card; the show plays silent", "", "a card at port 240"},
    Option{"--env", "NAME=VALUE", "a DOS environment variable (repeatable; the first replaces the default)", "",
           "ULTRASND=240,3,3,7,5", Text, "", "", "ULTRASND=220,5,5,7,7"},
    Option{"--data", "DIR", "the folder holding the show's data, FILELINK.LNK", "",
           "the folder share/retrace beside the program's bin folder, else the build's own", Directory, "", "", "."},
    Option{"--scale", "N", "make the window N times the raster's 414 lines tall", "1 to 16",
           "the largest that fits 90 % of the desktop", Number, "", "", "2"},
    Option{"--fullscreen", "", "start in full screen", "", "a window"},
    Option{"--volume", "PERCENT", "the window's sound level (+ and - change it in steps of 10)", "0 to 100", "100",
           Number, "", "", "60"},
    Option{"--version", "", "print the version and the data file's size and hash, then end", "", ""},
    Option{"--help", "", "print this text, then end", "", ""},
};

// Each entry pairs a key with what it does; `windowKeysText()` prints them in this order, with the
// meanings starting at `kValueColumn`.
constexpr std::array kWindowKeys{
    Entry{"arrows, Enter, Escape", "go to the show: on the set-up screen Up and Down choose the card's port, "
                                   "Left and Right centre the picture, Enter starts, Escape quits; during the "
                                   "show Escape ends it at the next part"},
    Entry{"Space", "pause and resume"},
    Entry{".", "one frame on while paused"},
    Entry{"Page Down", "skip to the next part"},
    Entry{"Home", "the running part again from its start"},
    Entry{"+ and -", "sound level up and down"},
    Entry{"F12", "save the picture as retrace-NNNN.png in the working folder"},
    Entry{"F11, Alt+Enter", "full screen on and off"},
    Entry{"F1", "the list of keys on and off"},
    Entry{"Q", "quit at once"},
    Entry{"closing the window", "ends the program at once (outputs are still completed)"},
};

// `text()` prints these with the meanings starting at column 6, so a code as long as "  130" still
// gets one space before its meaning.
constexpr std::array kExitCodes{
    Entry{"0", "the show ran to its end or was ended (Escape, the window closed, --frames reached)"},
    Entry{"1", "a file could not be read or written, a --screenshot frame was never reached, no "
               "display and no recording possible, a headless key script left the show waiting, or the "
               "show stopped on a memory allocation error"},
    Entry{"2", "the command line is wrong (the message says how)"},
    Entry{"3", "the show found too little free conventional memory to start (see --memory)"},
    Entry{"130", "interrupted by Ctrl-C (SIGINT); outputs not yet finished are not written"},
    Entry{"143", "ended by SIGTERM; outputs not yet finished are not written"},
};

// `text()` prints each command on its own line, with its meaning on the next line indented six
// columns.
constexpr std::array kExamples{
    Entry{"retrace --scale 3", "the show in a window 1242 lines tall, with sound"},
    Entry{"retrace --record show.mp4", "the whole show into a video file any player plays, faster than real time"},
    Entry{"retrace --headless --frames 2000 --trace trace.csv", "2000 frames without a window, with the music trace"},
};

// `text()` leaves this table out; only `environment()` hands it on.
constexpr std::array kEnvironment{
    Entry{"DISPLAY, WAYLAND_DISPLAY", "the display; without either, retrace records the show to retrace-show.mp4"},
    Entry{"SDL_VIDEODRIVER, SDL_AUDIODRIVER", "pick SDL's video and audio drivers (SDL_AUDIODRIVER=dummy: no sound device)"},
};

// The element type is spelled out so the elements are `string_view`; left to deduction from the
// literals, they would be `const char*`.
constexpr std::array<std::string_view, 6> kScriptKeyNames{"Up", "Down", "Left", "Right", "Enter", "Escape"};

// Column where option summaries and key meanings begin. A name row up to 23 characters long, such
// as "  --record-scale LINES" at 22, fits before it with at least one space.
constexpr size_t kValueColumn = 24;
// Line width of the `--help` text, used when a caller gives no width.
constexpr size_t kWidth = 80;

// `text` from `column` on, in lines of at most `width` columns, every line after the first indented by `indent`.
std::string wrapped(std::string_view text, size_t indent, size_t column, size_t width = kWidth) {
    std::string out;
    bool lineStart = true;
    // Each pass takes one word up to the next single space. Two spaces in a row yield an empty
    // word, which still costs a separating space. Empty text gives an empty string.
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // With no space left, the rest is the last word and the loop ends after it.
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        // Breaks before a word that would pass the width, but never before the first word of a
        // line, so a word longer than a whole line stands alone and overruns. Example: at column
        // 70, a 10-letter word needs 70 + 1 + 10 = 81 > 80, so it starts a new line at `indent`.
        if (!lineStart && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out;
}

// "  NAME" padded to `column`, then `text` wrapped under it.
std::string row(std::string_view name, std::string_view text, size_t column, size_t width = kWidth) {
    std::string line = "  ";
    line += name;
    // A name too long to leave a space before `column` puts its text on the next line, indented to
    // `column`, so the texts stay aligned.
    if (line.size() + 1 > column) {
        line += '\n';
        line.append(column, ' ');
    } else {
        line.append(column - line.size(), ' ');
    }
    // Indent and start column are both `column`, so continuation lines sit under the first line of
    // text.
    line += wrapped(text, column, column, width);
    line += '\n';
    return line;
}

}  // namespace

// The spans view the static arrays and stay valid for the whole run.
std::span<const Option> options() { return kOptions; }
std::span<const Entry> windowKeys() { return kWindowKeys; }
std::span<const Entry> exitCodes() { return kExitCodes; }
std::span<const Entry> examples() { return kExamples; }
std::span<const Entry> environment() { return kEnvironment; }
std::span<const std::string_view> scriptKeyNames() { return kScriptKeyNames; }

std::string windowKeysText(size_t width) {
    std::string out = "Keys in the window:\n";
    // `width` reaches only the wrapping; the name column stays at `kValueColumn`.
    for (const Entry& key : kWindowKeys) out += row(key.name, key.meaning, kValueColumn, width);
    return out;
}

std::string usageName(const Option& option) {
    std::string name(option.name);
    // A switch has an empty value and keeps its bare name, e.g. "--headless"; otherwise "--frames
    // N".
    if (!option.value.empty()) name.append(" ").append(option.value);
    return name;
}

std::string_view summary() { return "play a 1990s PC demo show on an emulated PC, or render it to files"; }

std::string_view description() {
    return "retrace plays the show, a set-up screen and then twelve parts to one piece of tracker music "
           "(3 min 40 s), on a software model of the PC it was made for. With a display it plays in a "
           "window with sound, in real time; headless it renders to video, pictures and sound files "
           "faster than real time. Without a display the plain command records the show to "
           "retrace-show.mp4 in the working folder.";
}

std::string text() {
    // The summary is wrapped from column 0 with no indent.
    std::string out = "usage: retrace [OPTION]...\n" + wrapped(summary(), 0, 0) + ".\n\nOptions (--option VALUE or --option=VALUE):\n";
    for (const Option& option : kOptions) {
        out += row(usageName(option), option.summary, kValueColumn);
        // A second row in brackets under the summary gives the range and default, joined by "; "
        // when both exist. For `--frames` that gives "[0 or more; default: the whole show, about
        // 15,400 frames]"; for `--headless` only the default. `--version` and `--help` have
        // neither and get no second row.
        std::string facts;
        if (!option.range.empty()) facts += option.range;
        if (!option.range.empty() && !option.byDefault.empty()) facts += "; ";
        if (!option.byDefault.empty()) facts += "default: " + std::string(option.byDefault);
        if (!facts.empty()) out += row("", "[" + facts + "]", kValueColumn);
    }
    out += '\n';
    out += windowKeysText(kWidth);
    out += "\nExit codes:\n";
    // Column 6 suits these short codes; the widest, "  130", leaves exactly one space.
    for (const Entry& code : kExitCodes) out += row(code.name, code.meaning, 6);
    out += "\nExamples:\n";
    // The meaning starts at column 6 and wraps back to indent 6, so long meanings stay under the
    // command.
    for (const Entry& example : kExamples) out += "  " + std::string(example.name) + "\n      " + wrapped(example.meaning, 6, 6) + "\n";
    return out;
}

}  // namespace host::help
