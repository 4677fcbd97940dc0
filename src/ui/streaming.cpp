// Preparing a run and streaming it chunk by chunk through the two buffers.
#include "ui/vireno.h"

#include "dsp/levels.h"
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
    BuildSineTable(RightTableAmplitude(out_level, right_amplitude), right_sine_table);
    present_right_amplitude = right_amplitude;
    right_sine_table_valid = true;
}

StreamChoices TfVireno::streamChoices() const {
    return {speed, log_lin, do_markers, slow_sweep_chunks};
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
    m_stream.takePlan(plan);
    if (speed == manual) {
        tkbLeftFrequencyChange(this);
        tkbRightFrequencyChange(this);
        m_stream.holdBand();
    }
    p_wave_hdr1->dwBufferLength = static_cast<DWORD>(plan.chunkBytes);
    p_wave_hdr2->dwBufferLength = static_cast<DWORD>(plan.chunkBytes);
    return 0;
}

void TfVireno::QueueChunk(WAVEHDR* header) {
    const StreamChoices choices = streamChoices();
    const ChunkStream::Chunk chunk =
        m_stream.fillChunk(choices, left_sine_table, right_sine_table, reinterpret_cast<PBuffer>(header->lpData),
                           static_cast<std::int32_t>(header->dwBufferLength / 4), shutoff);
    if (chunk == ChunkStream::Chunk::none) return;
    if (chunk == ChunkStream::Chunk::marker)
        lblLastMarker->setCaption(QStringLiteral("Last at:\r") + QString::fromStdString(FormatHz(fl)));
    waveOutWrite(hWave_out, header, kWaveHdrSize);
    m_stream.chunkQueued(choices);
}

void TfVireno::WomDone(WAVEHDR* header) {
    switch (m_stream.bufferReturned(speed, shutoff)) {
    case ChunkStream::Returned::refill:
        lblFnow->setCaption(QString::fromStdString(FormatHz(last_f)));
        QueueChunk(header);
        break;
    case ChunkStream::Returned::runOver:
        shutoff = true;
        sweep_running = false;
        break;
    case ChunkStream::Returned::nothing:
        break;
    }
    if (shutoff) {
        waveOutReset(hWave_out);
        waveOutClose(hWave_out);
    }
}
