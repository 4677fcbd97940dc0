/*
 * Maps a numeric result code to a fixed English text through one switch, grouped by the service
 * that reports the code. It keeps no state.
 */
#include "text/mmErrMsg.h"

// The texts are string literals, so the pointer stays valid for the whole program and needs no
// copy. A wider integer is cut to 16 bits on the way in: 65538 arrives as 2 and reads "device ID
// out of range".
const wchar_t* mmErrorText(std::uint16_t code)
{
    switch (code) {
    // General.
    case 0: return L"no error";
    case 1: return L"unspecified error";
    case 2: return L"device ID out of range";
    case 3: return L"driver failed enable";
    case 4: return L"device already allocated";
    case 5: return L"device handle is invalid";
    case 6: return L"no device driver present";
    case 7: return L" memory allocation error";
    case 8: return L"function isn't supported";
    case 9: return L"error value out of range";
    case 10: return L"invalid flag passed";
    case 11: return L"invalid parameter passed";
    // Wave.
    case 32: return L"unsupported wave format";
    case 33: return L"still something playing";
    case 34: return L"header not prepared";
    case 35: return L"device is synchronous";
    // MIDI.
    case 64: return L"header not prepared";
    case 65: return L"still something playing";
    case 66: return L"no current map";
    case 67: return L"hardware is still busy";
    case 68: return L"port no longer connected";
    case 69: return L"invalid setup";
    // Timer.
    case 97: return L"request not completed";
    case 129: return L"time struct size";
    // Joystick.
    case 165: return L"bad parameters";
    // Shares its text with timer code 97.
    case 166: return L"request not completed";
    case 167: return L"joystick is unplugged";
    // Multimedia files.
    case 257: return L"file not found";
    case 258: return L"out of memory";
    case 259: return L"cannot open";
    case 260: return L"cannot close";
    case 261: return L"cannot read";
    case 262: return L"cannot write";
    case 263: return L"cannot seek";
    case 264: return L"cannot expand file";
    case 265: return L"chunk not found";
    case 266: return L"file is unbuffered";
    // Also catches the gaps between the groups, such as 13 to 31, and everything above 266.
    default: return L"invalid parameter passed to error translation routine!";
    }
}
