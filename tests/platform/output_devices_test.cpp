// Choosing among listed output devices by what a user types or settings keep.
#include <gtest/gtest.h>

#include "platform/output_devices.h"

namespace {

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
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, GetParam().expectedId);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FindOutputDevice,
                         ::testing::Values(FindCase{"Built-in Audio Analog Stereo", "alsa_output.pci.analog-stereo"},
                                           FindCase{"alsa_output.pci.analog-stereo", "alsa_output.pci.analog-stereo"},
                                           FindCase{"HDMI", "hdmi"}, FindCase{"hdmi", "usb_interface"},
                                           FindCase{"usb_interface", "usb_interface"},
                                           FindCase{"built-in audio analog stereo", nullptr},
                                           FindCase{"Built-in", nullptr}, FindCase{"", nullptr}));

TEST(OutputDeviceSelection, IsProcessWideAndEmptyMeansTheSystemDefault) {
    EXPECT_EQ(selectedOutputDevice(), "");
    selectOutputDevice("hdmi");
    EXPECT_EQ(selectedOutputDevice(), "hdmi");
    selectOutputDevice("");
    EXPECT_EQ(selectedOutputDevice(), "");
}

}  // namespace
