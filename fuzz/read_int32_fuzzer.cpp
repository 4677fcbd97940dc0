// ReadInt32 against a reference reading of the same grammar that leaves the
// digits to strtoll, plus properties any reading must have: blanks in front
// change nothing, a blank behind refuses, and what is read prints back to it.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/int_text.h"

namespace {

// Skips leading blanks, takes one optional sign and one optional "$" or "0x" prefix, and demands
// that the whole rest be digits of that base. " -$1F" reads as -31; empty or all-blank text reads
// as nothing.
std::optional<std::int32_t> referenceRead(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) {
        return std::nullopt;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // After a lone sign, i equals the text's length; substr then gives an empty view rather than
    // throwing, and the empty digits are refused below.
    if (text.substr(i, 1) == "$") {
        base = 16;
        i += 1;
    } else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
        base = 16;
        i += 2;
    }
    // strtoll needs a terminating null, which a string_view does not promise, so the digits are
    // copied.
    const std::string digits(text.substr(i));
    if (digits.empty()) {
        return std::nullopt;
    }
    // Checked here because strtoll would take blanks, a sign or a "0x" of
    // its own where only digits may stand.
    for (const char c : digits) {
        // The character tests are undefined for negative char values, hence the cast.
        const auto u = static_cast<unsigned char>(c);
        if (base == 10 ? !std::isdigit(u) : !std::isxdigit(u)) {
            return std::nullopt;
        }
    }
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse good
    // digits.
    errno = 0;
    char* end = nullptr;
    const long long magnitude = std::strtoll(digits.c_str(), &end, base);
    if (errno == ERANGE || end != digits.c_str() + digits.size()) {
        return std::nullopt;
    }
    // The range is checked after the sign is applied: "-2147483648" is read, "2147483648" is not,
    // and "$FFFFFFFF" is refused rather than wrapping to -1.
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string shown(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string("nothing");
}

void expectSame(std::string_view what, std::string_view text, const std::optional<std::int32_t>& got,
                const std::optional<std::int32_t>& want) {
    if (got == want) {
        return;
    }
    std::fprintf(stderr, "%.*s: read %s, expected %s from \"", static_cast<int>(what.size()), what.data(),
                 shown(got).c_str(), shown(want).c_str());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isprint(u) && c != '\\' && c != '"') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", u);
        }
    }
    // Aborting is what makes libFuzzer report the input as a failure.
    std::fputs("\"\n", stderr);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = ReadInt32(text);
    expectSame("reference", text, value, referenceRead(text));

    const std::string blankFirst = " \t" + std::string(text);
    expectSame("leading blanks", blankFirst, ReadInt32(blankFirst), value);
    const std::string blankAfter = std::string(text) + " ";
    expectSame("trailing blank", blankAfter, ReadInt32(blankAfter), std::nullopt);

    if (value) {
        const std::string decimal = std::to_string(*value);
        expectSame("decimal print", decimal, ReadInt32(decimal), value);
        const long long v = *value;
        char hex[16];
        // v is 64 bits wide, so negating INT32_MIN is safe; it prints as "-$80000000", ten
        // characters, well inside the buffer.
        std::snprintf(hex, sizeof hex, "%s$%llX", v < 0 ? "-" : "", v < 0 ? -v : v);
        expectSame("hexadecimal print", hex, ReadInt32(hex), value);
    }
    return 0;
}
