// Records, flags and result codes of the wave-out device, the sound player and
// global memory, with the numeric values the program's logic is written
// against. Pure declarations: no Qt, usable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = std::uint32_t;
using HWAVEOUT = std::uintptr_t;  // 0 = no device; never a pointer
using HGLOBAL = std::uintptr_t;   // 0 = no block

// For PCM the fields depend on each other: nBlockAlign is nChannels * wBitsPerSample / 8 and
// nAvgBytesPerSec is nSamplesPerSec * nBlockAlign, so 2 channels of 16 bits at 48000 Hz give 4 and
// 192000. The members fill 18 bytes, but without packing the struct is padded to 20.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// Field order and widths fix the size: with 8-byte pointers the members take 8 + 4 + 4 + 8 + 4 + 4
// + 8 + 8 = 48 bytes, with no padding. A target with 4-byte pointers stops at the assertion below.
struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;  // [bytes]
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
static_assert(sizeof(WAVEHDR) == 48, "the program passes 48 as the header size");
inline constexpr UINT kWaveHdrSize = sizeof(WAVEHDR);

inline constexpr WORD WAVE_FORMAT_PCM = 1;

inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;

// Single bits that combine in dwFlags: a header both prepared and queued holds 0x02 | 0x10 = 0x12,
// so test for one with a mask, not with equality.
inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_BEGINLOOP = 0x04;
inline constexpr DWORD WHDR_ENDLOOP = 0x08;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Zero, so no mask can find it: a synchronous play is one without SND_ASYNC.
inline constexpr UINT SND_SYNC = 0x0000;
inline constexpr UINT SND_ASYNC = 0x0001;
inline constexpr UINT SND_MEMORY = 0x0004;
inline constexpr UINT SND_LOOP = 0x0008;

// Bits to combine as well: 0x0002 | 0x0040 = 0x0042 asks for a movable, zeroed block.
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
