/*
 * Reads a typed decimal in two passes: the characters are checked by hand first, then
 * std::from_chars converts what is left after the sign. ParsePeakLevel adds the range check on
 * top.
 */
#include "text/level_text.h"

#include <charconv>
#include <string>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> ParseDecimal(std::string_view text)
{
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    std::size_t digits = 0;
    std::size_t points = 0;
    for (const char c : body) {
        if (digit(c)) ++digits;
        else if (c == '.') ++points;
        else return std::nullopt;
    }
    // Refuses "", "-" and "." for want of a digit, and "1.2.3" for its second point. A digit also
    // proves text is not empty, which text.front() below relies on.
    if (digits == 0 || points > 1) return std::nullopt;
    // from_chars takes no '+' and is locale-free; the sign is put back after.
    const bool negative = text.front() == '-';
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // A number too large for a double ends here as nullopt.
    if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> ParsePeakLevel(std::string_view text)
{
    const auto value = ParseDecimal(text);
    if (!value || *value < kPeakLevelMinDb || *value > kPeakLevelMaxDb) return std::nullopt;
    return *value == 0.0 ? 0.0 : *value;  // -0 is 0 dBFS
}
