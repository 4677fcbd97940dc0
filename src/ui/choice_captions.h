// The captions of the range, law and speed radio groups, in the order shown,
// and the choice each one stands for. The window builds its groups from these
// and identifies a selection by its exact caption. UI thread.
#pragma once

#include <QStringList>

#include "dsp/signal_types.h"

struct RangeCaption {
    const char* caption;
    ranges range;
    const char* shortName;  // what the read-out shows on a change
};
inline constexpr RangeCaption kRangeCaptions[] = {
    {"Wide  (20Hz .. 20KHz)", wide, "wide"},
    {"HF  (1KHz .. 15KHz)", hf, "hf"},
    {"Speech  (300Hz .. 3KHz)", mf, "mf"},
    {"LF  (50Hz .. 1KHz)", lf, "lf"},
};

struct LawCaption {
    const char* caption;
    modes log_lin;
};
inline constexpr LawCaption kLawCaptions[] = {{"Linear", linear}, {"Log", logarithmic}};

struct SpeedCaption {
    const char* caption;
    speeds speed;
};
inline constexpr SpeedCaption kSpeedCaptions[] = {
    {"Fast (smooth)", fast_smooth}, {"Fast (stepped)", fast_stepped}, {"Slow", slow},
    {"Manual", manual},             {"No sweep", no_sweep},
};

// The captions of a table, as a radio group takes them.
template <typename Table>
QStringList captionsOf(const Table& table) {
    QStringList captions;
    for (const auto& entry : table) captions << QString::fromUtf8(entry.caption);
    return captions;
}
