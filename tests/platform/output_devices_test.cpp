// Choosing among listed output devices by what a user types or settings keep.
#include <gtest/gtest.h>

#include "platform/device/device_names.h"
#include "platform/device/output_devices.h"

namespace {

// Checks how a typed or stored string becomes one of the listed outputs, using small hand-written
// lists. The first cases look a string up by name and then by id, the next one sets and clears the
// process-wide choice, and the last covers descriptions shared by two outputs, where the lookup
// must refuse and the label must tell them apart.
const std::vector<OutputDevice> kDevices = {
    {"alsa_output.pci.analog-stereo", "Built-in Audio Analog Stereo"},
    {"hdmi", "HDMI"},
    // A device named like another one's id: the name wins.
    {"usb_interface", "hdmi"},
};

struct FindCase {
    const char* asked;
    const char* expectedId;  // nullptr: none
};

class FindOutputDevice : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindOutputDevice, PicksByNameThenById) {
    const auto found = findOutputDevice(kDevices, GetParam().asked);
    if (GetParam().expectedId == nullptr) {
        EXPECT_FALSE(found.has_value());
    } else {
        // Stops the case here when nothing was found, since the next line dereferences the
        // optional.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, GetParam().expectedId);
    }
}

// "hdmi" is the second device's id and the third's name, so it yields usb_interface, while "HDMI"
// yields hdmi. The lower-case and shortened names find nothing: a match is exact and whole.
INSTANTIATE_TEST_SUITE_P(Cases, FindOutputDevice,
                         ::testing::Values(FindCase{"Built-in Audio Analog Stereo", "alsa_output.pci.analog-stereo"},
                                           FindCase{"alsa_output.pci.analog-stereo", "alsa_output.pci.analog-stereo"},
                                           FindCase{"HDMI", "hdmi"}, FindCase{"hdmi", "usb_interface"},
                                           FindCase{"usb_interface", "usb_interface"},
                                           FindCase{"built-in audio analog stereo", nullptr},
                                           FindCase{"Built-in", nullptr}, FindCase{"", nullptr}));

TEST(OutputDeviceSelection, IsProcessWideAndEmptyMeansTheSystemDefault) {
    // Holds only if no earlier test in this process left a device selected, which is why the
    // choice is cleared again at the end.
    EXPECT_EQ(selectedOutputDevice(), "");
    selectOutputDevice("hdmi");
    EXPECT_EQ(selectedOutputDevice(), "hdmi");
    selectOutputDevice("");
    EXPECT_EQ(selectedOutputDevice(), "");
}

}  // namespace

namespace {

// A name (the id) is unique and always taken; a description only when one
// output has it: of two alike, none is picked.
TEST(MatchOutputDevice, TakesAnIdOrAnUnsharedDescriptionAndNeverPicksAmongAlike) {
    const std::vector<OutputDevice> devices = {
        {"alsa_output.analog", "Built-in Audio", 2}, {"null_a", "Null Output", 2}, {"null_b", "Null Output", 2}};
    struct Case {
        const char* given;
        const char* id;  // the one taken; "" none
        // How many outputs share the description when none is taken; 0 both for a clean match and
        // for no match, so id tells those two apart.
        std::size_t alike;
    };
    const Case cases[] = {
        {"Built-in Audio", "alsa_output.analog", 0}, {"alsa_output.analog", "alsa_output.analog", 0},
        {"null_b", "null_b", 0},                     {"Null Output", "", 2},
        {"Nothing", "", 0},                          {"", "", 0},
    };
    for (const Case& c : cases) {
        const OutputMatch match = matchOutputDevice(devices, c.given);
        EXPECT_EQ(match.device ? match.device->id : std::string(), c.id) << c.given;
        EXPECT_EQ(match.alike.size(), c.alike) << c.given;
        // Both lookups must agree: "Null Output" fits two outputs, so this one finds nothing
        // either.
        EXPECT_EQ(findOutputDevice(devices, c.given).has_value(), *c.id != '\0') << c.given;
    }
    EXPECT_EQ(outputDeviceLabel(devices, devices[0]), "Built-in Audio");
    // The id is appended only where the description alone would be ambiguous.
    EXPECT_EQ(outputDeviceLabel(devices, devices[1]), "Null Output (null_a)");
    EXPECT_EQ(outputDeviceLabel(devices, devices[2]), "Null Output (null_b)");
}

}  // namespace
