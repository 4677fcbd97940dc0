// The compiled-in resources: the noise images are found by name and type
// without regard to case, and their bytes are exactly the generators'.
#include <gtest/gtest.h>

#include <QResource>

#include <cstring>
#include <vector>

#include "platform/qt/resources.h"
#include "platform/sound/wave_image.h"
#include "pink_noise_image.h"
#include "white_noise_image.h"

namespace {

// Looks resources up through the Win32-style calls FindResourceW, LoadResource, LockResource and
// SizeofResource, and holds the results against freshly generated noise images and Qt's own view
// of the same data. A found handle is loaded, then locked for its bytes; zero or a null pointer at
// a step means failure, so the first test asserts on each before going on. The later tests vary
// case, names, types, modules and handles to pin down what matches and what is refused.
TEST(Resources, NoiseImagesAreTheGeneratorsOutputUncompressed) {
    struct Case {
        const wchar_t* name;
        const char* path;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {{L"WhiteNoise", ":/WAVE/WHITENOISE", MakeWhiteNoiseImage()},
                          {L"PinkNoise", ":/WAVE/PINKNOISE", MakePinkNoiseImage()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HRSRC found = FindResourceW(0, c.name, L"WAVE");
        ASSERT_NE(found, 0u);
        const HRESLOAD loaded = LoadResource(0, found);
        ASSERT_NE(loaded, 0u);
        const void* bytes = LockResource(loaded);
        ASSERT_NE(bytes, nullptr);

        // The sizes must agree before the comparison below, which reads that many bytes from both
        // buffers; hence an assertion that ends the test.
        ASSERT_EQ(SizeofResource(0, found), c.expected.size());
        EXPECT_EQ(0, std::memcmp(bytes, c.expected.data(), c.expected.size()));
        EXPECT_TRUE(ParseWaveImage(static_cast<const std::uint8_t*>(bytes), c.expected.size()));
        // The compiled-in bytes themselves, not a copy that could go away.
        const QResource resource(QString::fromLatin1(c.path));
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
        EXPECT_EQ(bytes, resource.data());
    }
}

TEST(Resources, NamesAndTypesIgnoreCase) {
    // The all-capitals spelling from the resource path gives the reference handle for the other
    // spellings.
    const HRSRC stored = FindResourceW(0, L"WHITENOISE", L"WAVE");
    ASSERT_NE(stored, 0u);
    for (const auto& [name, type] : {std::pair{L"WhiteNoise", L"WAVE"}, std::pair{L"whitenoise", L"wave"},
                                     std::pair{L"wHiTeNoIsE", L"Wave"}}) {
        const HRSRC found = FindResourceW(0, name, type);
        EXPECT_EQ(found, stored);
        EXPECT_EQ(LockResource(LoadResource(0, found)), LockResource(LoadResource(0, stored)));
    }
}

TEST(Resources, WhatIsNotThereIsNotFound) {
    // Near misses: a name with a trailing space, a type cut short, empty strings, and a real name
    // and type swapped. Both must match whole, each in its own place.
    for (const auto& [name, type] : {std::pair{L"BlackNoise", L"WAVE"}, std::pair{L"WhiteNoise", L"WAV"},
                                     std::pair{L"WhiteNoise", L"RCDATA"}, std::pair{L"WhiteNoise ", L"WAVE"},
                                     std::pair{L"", L"WAVE"}, std::pair{L"WhiteNoise", L""},
                                     std::pair{L"WAVE", L"WHITENOISE"}}) {
        EXPECT_EQ(FindResourceW(0, name, type), 0u);
    }
    EXPECT_EQ(FindResourceW(0, nullptr, L"WAVE"), 0u);
    EXPECT_EQ(FindResourceW(0, L"WhiteNoise", nullptr), 0u);
    // An integer identifier in place of a name: never dereferenced.
    EXPECT_EQ(FindResourceW(0, reinterpret_cast<const wchar_t*>(std::uintptr_t{101}), L"WAVE"), 0u);
    EXPECT_EQ(FindResourceW(1, L"WhiteNoise", L"WAVE"), 0u) << "another module";
}

TEST(Resources, UnknownHandlesGiveNothing) {
    for (const std::uintptr_t handle : {std::uintptr_t{0}, std::uintptr_t{999}, ~std::uintptr_t{0}}) {
        EXPECT_EQ(LoadResource(0, handle), 0u);
        EXPECT_EQ(LockResource(handle), nullptr);
        EXPECT_EQ(SizeofResource(0, handle), 0u);
    }
    // A handle that is good in module 0 shows that the module argument alone causes the refusal.
    const HRSRC found = FindResourceW(0, L"WhiteNoise", L"WAVE");
    ASSERT_NE(found, 0u);
    EXPECT_EQ(LoadResource(1, found), 0u) << "another module";
}

}  // namespace
