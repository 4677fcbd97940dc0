// Preparing a run and streaming it chunk by chunk through the two buffers.
#include "ui/vireno.h"

#include <algorithm>
#include <cstring>

#include "dsp/signal.h"
#include "text/number_format.h"
#include "widgets/widgets.h"

void TfVireno::BuildLeftTable() {
    if (left_sine_table_valid) return;
    BuildSineTable(left_amplitude, left_sine_table);
    present_left_amplitude = left_amplitude;
    left_sine_table_valid = true;
}

void TfVireno::BuildRightTable() {
    if (right_sine_table_valid) return;
    const double amplitude = out_level == phase_reverse ? 0.0 - right_amplitude : right_amplitude;
    BuildSineTable(amplitude, right_sine_table);
    present_right_amplitude = right_amplitude;
    right_sine_table_valid = true;
}

std::int32_t TfVireno::PrepareSignal() {
    if (!left_sine_table_valid) BuildLeftTable();
    if (!right_sine_table_valid) BuildRightTable();
    chunk_freq.reset();
    if (!UsableRange(f_min, f_max)) return -1;

    if (IsLoopingSpeed(speed)) {
        const FastSweepResult sweep = RenderFastSweep(p_buffer1, speed == fast_smooth ? 1000 : 20, f_min, f_max, log_lin,
                                                      left_sine_table, right_sine_table, buffer_bytes);
        f_step = sweep.f_step;
        f_ratio = sweep.f_ratio;
        fl = sweep.fl;
        fr = sweep.fr;
        return sweep.frames;
    }

    StreamPlan plan = PlanStream(speed, log_lin, f_min, f_max, slow_sweep_chunks, chunk_ms);
    if (!plan.usable) return -1;
    f_ratio = plan.f_ratio;
    f_inv_ratio = plan.f_inv_ratio;
    f_step = plan.f_step;
    fl = plan.fl;
    fr = fl;
    if (speed == manual) {
        tkbLeftFrequencyChange(this);
        tkbRightFrequencyChange(this);
    }
    if (speed == slow) {
        chunk_freq = std::make_unique<double[]>(plan.chunk_freq.size());
        std::copy(plan.chunk_freq.begin(), plan.chunk_freq.end(), chunk_freq.get());
        fl = chunk_freq[0];
        fr = fl;
    }
    current_octave = HalfOctaveIndex(fl);
    next_octave = current_octave;
    p_wave_hdr1->dwBufferLength = static_cast<DWORD>(plan.chunkBytes);
    p_wave_hdr2->dwBufferLength = static_cast<DWORD>(plan.chunkBytes);
    return 0;
}

void TfVireno::QueueChunk(WAVEHDR* header) {
    if (shutoff || all_written) return;

    auto* buffer = reinterpret_cast<PBuffer>(header->lpData);
    if (speed == slow && do_markers && current_octave != next_octave) {
        std::memset(buffer, 0, header->dwBufferLength);
        current_octave = next_octave;
        lblLastMarker->setCaption(QStringLiteral("Last at:\r") + QString::fromStdString(FormatHz(fl)));
    } else {
        const std::int32_t frames = static_cast<std::int32_t>(header->dwBufferLength / 4);
        RenderTone(left_sine_table, right_sine_table, buffer, fl, left_angle, 0, frames);
        RenderTone(right_sine_table, right_sine_table, buffer, fr, right_angle, 0, frames);
    }
    last_f = fl;
    waveOutWrite(hWave_out, header, kWaveHdrSize);
    ++buffers_written;

    switch (speed) {
    case manual:
        if (direction == up) {
            fl = log_lin == linear ? fl + f_step : fl * f_ratio;
            fr = fl;
        } else if (direction == down) {
            fl = log_lin == linear ? fl - f_step : fl * f_inv_ratio;
            fr = fl;
        }
        direction = holding;
        break;
    case slow:
        all_written = buffers_written >= slow_sweep_chunks;
        if (!all_written) {
            fl = chunk_freq[buffers_written];
            fr = fl;
            next_octave = HalfOctaveIndex(fl);
        }
        break;
    default:
        break;
    }
}

void TfVireno::WomDone(WAVEHDR* header) {
    if (!IsLoopingSpeed(speed)) {
        ++buffers_played;
        if (!shutoff) {
            if (buffers_played < buffers_written) {
                lblFnow->setCaption(QString::fromStdString(FormatHz(last_f)));
                QueueChunk(header);
            } else {
                shutoff = true;
                sweep_running = false;
            }
        }
    }
    if (shutoff) {
        waveOutReset(hWave_out);
        waveOutClose(hWave_out);
    }
}
