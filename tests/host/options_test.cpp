/*
 * Checks the command-line parser through a helper that supplies argv[0]. Every bad command line
 * must throw std::invalid_argument whose message contains a given phrase. Values may follow an
 * equals sign or come as the next argument, and repeatable options accumulate. Key scripts accept
 * any case and spacing. A warning appears when the card port and ULTRASND disagree. The flags for
 * window or headless running, starting part and volume must land in Options.
 */
#include "host/help.h"
#include "host/options.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace host {
namespace {

// Builds an argc/argv pair with "retrace" as the program name. argv points into args, which
// outlives the call to parseOptions.
Options parse(std::vector<std::string> args) {
    args.insert(args.begin(), "retrace");
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return parseOptions(static_cast<int>(argv.size()), argv.data(), "data");
}

TEST(OptionsTest, BadCommandLinesAreRefusedWithAMessageNamingTheProblem) {
    // Matching is by substring, so a case may give only the start of a longer message.
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the message
    };
    // Range cases probe both ends: scale 0 and 17, record-scale 413 and 2161, part 0 and 13,
    // memory 15 and 601. 4294967876 is 2^32 + 580, so it is refused only if the whole number is
    // compared, not its low 32 bits. Duplicate cases mix the attached and separate forms, such as
    // --frames=3 followed by --frames 3.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "12x"}, "invalid frame count: '12x'"},
        {{"--frames", "-3"}, "invalid frame count"},
        {{"--scale", "0"}, "window scale must be 1 to 16"},
        {{"--scale", "17"}, "window scale must be 1 to 16"},
        {{"--scale", "two"}, "invalid window scale"},
        {{"--record"}, "--record needs a value"},
        {{"--record", ""}, "--record needs a file name"},
        {{"--record", "a.mkv", "--record", "b.mkv"}, "--record is given twice"},
        {{"--headless", "--scale", "2"}, "--scale is for the window"},
        {{"--record", "a.mp4", "--fullscreen"}, "--fullscreen is for the window"},
        {{"--bench", "--scale", "3"}, "--scale is for the window"},
        {{"--wav", "show.wav", "--fullscreen"}, "--fullscreen is for the window"},
        {{"--keys", "Space@10"}, "unknown key 'Space'"},
        {{"--card-port", "245"}, "card port must be one of 210 to 260"},
        {{"--wav", ""}, "--wav needs a file name"},
        {{"--no-card", "--wav", "show.wav"}, "--wav records the sound card and cannot go with --no-card"},
        {{"--record", "a.mp4", "--record-scale", "413"}, "--record-scale takes 414 to 2160 lines"},
        {{"--record", "a.mp4", "--record-scale", "2161"}, "--record-scale takes 414 to 2160 lines"},
        {{"--record-scale", "1080"}, "--record-scale goes with --record FILE"},
        {{"--no-picture"}, "--no-picture is for headless runs without --record or --screenshot"},
        {{"--record", "a.mkv", "--no-picture"}, "--no-picture is for headless runs"},
        {{"--headless", "--screenshot", "5:a.png", "--no-picture"}, "--no-picture is for headless runs"},
        {{"--memory", "4294967876"}, "memory size must be 16 to 600 KB, not 4294967876"},
        {{"--memory=15"}, "memory size must be 16 to 600 KB"},
        {{"--memory", "601"}, "memory size must be 16 to 600 KB"},
        {{"--screenshot", "10:shot.jpg"}, "'shot.jpg' must end in .png"},
        {{"--screenshot", "10:folder"}, "'folder' must end in .png"},
        {{"--wav", "a.wav", "--wav", "b.wav"}, "--wav is given twice"},
        {{"--frames=3", "--frames", "3"}, "--frames is given twice"},
        {{"--trace", "a.csv", "--trace=b.csv"}, "--trace is given twice"},
        {{"--scale", "2", "--scale", "3"}, "--scale is given twice"},
        {{"--card-port", "240", "--no-card"}, "--no-card and --card-port cannot go together"},
        {{"--record", "x.mkv", "--frames", "0"}, "--frames 0 records nothing"},
        {{"--headless=1"}, "--headless takes no value"},
        {{"--frames="}, "invalid frame count: ''"},
        {{"--keys", "Enter@5,,Up@9"}, "key script item '' is not KEY@FRAME"},
        {{"--part", "0"}, "part must be 1 to 12"},
        {{"--part", "13"}, "part must be 1 to 12"},
        {{"--part", "3", "--module", "song.mtm"}, "--part is for the show"},
        {{"--volume", "101"}, "volume must be 0 to 100"},
        {{"--volume", "half"}, "invalid volume"},
    };
    // A case fails if the line is accepted or the message lacks the phrase. Any exception other
    // than invalid_argument leaves the try and fails the test.
    for (const Case& c : cases) {
        try {
            parse(c.args);
            // Only the first argument is named, which is enough to find the case in the table.
            ADD_FAILURE() << "accepted: " << c.args.front();
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "got '" << error.what() << "', wanted '" << c.message << "'";
        }
    }
}

TEST(OptionsTest, ValuesGoAfterAnEqualsSignOrAsTheNextArgument) {
    // Only the first '=' separates an option from its value: the env value keeps its own '=', and
    // so does the screenshot path "a=b.PNG". The .png check ignores case.
    const Options attached = parse({"--frames=120", "--env=ULTRASND=220,1,1,5,5", "--screenshot=7:a=b.PNG", "--wav=w.wav"});
    const Options separate = parse({"--frames", "120", "--env", "ULTRASND=220,1,1,5,5", "--screenshot", "7:a=b.PNG",
                                    "--wav", "w.wav"});
    for (const Options* options : {&attached, &separate}) {
        EXPECT_EQ(options->frames, 120u);
        EXPECT_EQ(options->environment, std::vector<std::string>{"ULTRASND=220,1,1,5,5"});
        ASSERT_EQ(options->screenshots.size(), 1u);
        // The screenshot value is FRAME:PATH; the path is everything after the first colon.
        EXPECT_EQ(options->screenshots[0].path, "a=b.PNG");
        EXPECT_EQ(options->wavFile, "w.wav");
    }
    // Repeatable options add up.
    EXPECT_EQ(parse({"--keys", "Up@1", "--keys=Down@2"}).keys.size(), 2u);
}

TEST(OptionsTest, KeyNamesInAnyCaseWithSpacesAroundTheItems) {
    // Spaces around each item and around '@' are trimmed, and key names match in any case.
    const auto keys = parseKeyScript("enter@90, ESCAPE@4000 ,  up @ 7,Left@8");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, machine::Key::Enter);
    EXPECT_EQ(keys[0].frame, 90u);
    EXPECT_EQ(keys[1].key, machine::Key::Escape);
    EXPECT_EQ(keys[1].frame, 4000u);
    EXPECT_EQ(keys[2].key, machine::Key::Up);
    EXPECT_EQ(keys[2].frame, 7u);
    EXPECT_EQ(keys[3].key, machine::Key::Left);
}

TEST(OptionsTest, WarnsWhenTheCardIsNotWhereUltrasndSaysItIs) {
    struct Case {
        std::vector<std::string> args;
        bool warns;
    };
    // With no arguments nothing warns, so the default port agrees with the default ULTRASND quoted
    // in the message below. Without ULTRASND there is no warning, and --no-card never warns.
    const Case cases[] = {
        {{}, false},
        {{"--card-port", "250"}, true},
        {{"--card-port", "220", "--env", "ULTRASND=220,1,1,5,5"}, false},
        {{"--env", "ULTRASND=260,1,1,5,5"}, true},
        {{"--env", "PATH=C:\\"}, false},  // no ULTRASND: the show searches for the card itself
        {{"--no-card"}, false},
    };
    for (const Case& c : cases) {
        const auto warning = cardPortWarning(parse(c.args));
        // Labels a failure by its last argument, or by "defaults" for the empty case.
        EXPECT_EQ(warning.has_value(), c.warns) << (c.args.empty() ? "defaults" : c.args.back());
    }
    // The warning quotes both the given port and the whole ULTRASND value, here the default one.
    EXPECT_EQ(*cardPortWarning(parse({"--card-port", "250"})),
              "the sound card is at port 250 but ULTRASND is 240,3,3,7,5: the show will not find the card and plays "
              "silent");
}

// Window mode is the default, and --trace with --frames still uses the window. --record,
// --headless and --wav each switch to headless. --bench does not imply --no-picture.
TEST(OptionsTest, WindowAndHeadlessModes) {
    const Options window = parse({"--scale", "3", "--fullscreen"});
    EXPECT_FALSE(runsHeadless(window));
    EXPECT_EQ(window.scale, 3);
    EXPECT_TRUE(window.fullscreen);
    EXPECT_FALSE(runsHeadless(parse({"--trace", "t.csv", "--frames", "100"})));

    const Options record = parse({"--record", "show.mkv"});
    EXPECT_TRUE(runsHeadless(record));
    ASSERT_TRUE(record.recordFile);
    EXPECT_EQ(*record.recordFile, "show.mkv");
    // recordLines stays 0 when --record-scale is absent.
    EXPECT_EQ(record.recordLines, 0);
    EXPECT_EQ(parse({"--record", "show.mp4", "--record-scale", "1080"}).recordLines, 1080);

    EXPECT_TRUE(runsHeadless(parse({"--headless"})));
    EXPECT_TRUE(runsHeadless(parse({"--wav", "show.wav"})));
    const Options bench = parse({"--bench", "--record", "show.mkv"});
    EXPECT_TRUE(bench.bench);
    EXPECT_FALSE(bench.noPicture);
    EXPECT_TRUE(parse({"--bench", "--no-picture"}).noPicture);
    EXPECT_TRUE(runsHeadless(bench));
}

TEST(OptionsTest, StartingPartAndSoundLevel) {
    const Options plain = parse({});
    // Part 0 means --part was not given; volume defaults to 100. Part 12 and volume 0, the range
    // ends, are accepted.
    EXPECT_EQ(plain.part, 0);
    EXPECT_EQ(plain.volumePercent, 100);
    const Options given = parse({"--part", "12", "--volume", "0", "--headless"});
    EXPECT_EQ(given.part, 12);
    EXPECT_EQ(given.volumePercent, 0);
    // --help names both, and lists the window's keys.
    for (const char* text : {"--part N", "--volume PERCENT", "Page Down", "F12"})
        EXPECT_NE(help::text().find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace host
