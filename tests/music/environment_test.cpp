/*
 * Runs show::scanEnvironment against a set of DOS environments and checks the card port it leaves
 * in the music state. Each case builds a test show whose environment holds only the case's
 * strings, and the suite names every case from those strings and the expected port.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/card_driver.h"
#include "support/param_names.h"
#include "support/test_show.h"

namespace {

using TestShow = testing_support::TestShowOf<show::MusicContext>;
using testing_support::TestShowOptions;

// One environment as its NAME=value strings in order, and the port the scan must leave in GusPort.
struct EnvironmentCase {
    std::vector<std::string> environment;
    uint16_t expectedPort;
};

class ScanEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ScanEnvironment, SetsGusPortFromTheSecondCharacterAfterTheEqualsSign) {
    TestShowOptions options;
    options.environment = GetParam().environment;
    TestShow t(options);
    show::scanEnvironment(t.theShow());
    EXPECT_EQ(t.theShow().music.GusPort, GetParam().expectedPort);
}

// The cases fix where a match may sit: anywhere in any string, even inside another variable's name
// or value, with the earliest string winning. Without any match the port is 270h, and a letter in
// the digit place gives 210h, not 2A0h.
INSTANTIATE_TEST_SUITE_P(
    Env, ScanEnvironment,
    ::testing::Values(
        EnvironmentCase{{"ULTRASND=240,3,3,7,5"}, 0x240},
        EnvironmentCase{{"ULTRASND=220,1,1,11,5"}, 0x220},
        EnvironmentCase{{}, 0x270},                                   // no variable: detection row
        EnvironmentCase{{"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"}, 0x270},
        EnvironmentCase{{"ULTRASND=200,3,3,7,5"}, 0x200},             // no sound
        EnvironmentCase{{"ULTRASND=270,3,3,7,5"}, 0x270},             // detect
        EnvironmentCase{{"ULTRASND=280"}, 0x280},
        EnvironmentCase{{"ULTRASND=290"}, 0x290},
        EnvironmentCase{{"ULTRASND=2A0"}, 0x210},                     // letters are not hex digits
        EnvironmentCase{{"PATH=C:\\", "ULTRASND=250,3"}, 0x250},      // later string
        EnvironmentCase{{"MYULTRASND=230,1"}, 0x230},                 // inside another name
        EnvironmentCase{{"X=ULTRASND=260"}, 0x260},                   // inside another value
        EnvironmentCase{{"ULTRASND=210", "ULTRASND=250"}, 0x210}),  // the first match wins
                         [](const auto& info) {
                             std::string name;
                             // Other variables by name only: their values do not matter here.
                             for (const std::string& entry : info.param.environment) {
                                 // A string that mentions the card keeps its whole text in the
                                 // case name, because its value is what that case is about.
                                 const bool mentionsCard = entry.find("ULTRASND") != std::string::npos;
                                 name += testing_support::identifierFrom(mentionsCard ? entry : entry.substr(0, entry.find('='))) + "_";
                             }
                             return (name.empty() ? "NoEnvironment_" : name) + "Port" +
                                    testing_support::hexName(info.param.expectedPort, 3);
                         });

}  // namespace
