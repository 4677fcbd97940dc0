// RIFF/WAVE images held in memory: the sound player's input, checked before a
// byte of it is played. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// A playable image: PCM, 8-bit unsigned or 16-bit signed little-endian
// samples, one or two interleaved channels. `data` points into the image.
struct WaveImage {
    std::uint16_t channels;       // 1 or 2
    std::uint32_t samplesPerSec;  // [Hz], 1000..192000
    std::uint16_t bitsPerSample;  // 8 or 16
    std::uint16_t blockAlign;     // [bytes] per frame: channels × bitsPerSample / 8
    const std::uint8_t* data;     // the first frame
    std::size_t frames;           // [frames] whole frames in the data chunk, at least 1
};

// Largest image the player takes [bytes]: 256 MiB, about 25 minutes of
// 16-bit stereo at the output rate.
inline constexpr std::size_t kMaxWaveImageBytes = std::size_t{256} << 20;

// Parses the `size` bytes at `image` (nil only with size 0). Never reads
// outside them. Rules:
// - "RIFF", its size field, "WAVE"; 8 + the size field must not exceed `size`
//   (a truncated image is refused); bytes beyond it are ignored.
// - chunks are walked within the RIFF extent, each padded to an even length;
//   a chunk claiming more bytes than remain refuses the image; unknown chunks
//   are skipped; the walk ends at the first "data" chunk.
// - one "fmt " chunk of at least 16 bytes must come before "data": format tag
//   1 (PCM), 1 or 2 channels, 8 or 16 bits, the matching block alignment, a
//   rate of 1000..192000 Hz. nAvgBytesPerSec is not used and not checked.
// - "data" must hold at least one whole frame; a trailing partial frame is
//   left out.
std::optional<WaveImage> ParseWaveImage(const std::uint8_t* image, std::size_t size);

// The bytes a RIFF image at `image` claims, 8 + its size field, read from its
// first 8 bytes (only 4 when those are not "RIFF"); 0 when that cannot be a
// playable image (not RIFF, too small, or above kMaxWaveImageBytes). For
// callers given a bare pointer.
std::size_t WaveImageExtent(const std::uint8_t* image);
