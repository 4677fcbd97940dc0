// Preparing a run and streaming it chunk by chunk through the two buffers.
#include "ui/vireno.h"

#include "dsp/levels.h"
#include "dsp/signal.h"
#include "text/number_format.h"
#include "widgets/widgets.h"

void TfVireno::BuildLeftTable() {
    if (left_sine_table_valid) return;
    BuildSineTable(m_choices.left_amplitude, left_sine_table);
    present_left_amplitude = m_choices.left_amplitude;
    left_sine_table_valid = true;
}

void TfVireno::BuildRightTable() {
    if (right_sine_table_valid) return;
    BuildSineTable(RightTableAmplitude(m_choices.out_level, m_choices.right_amplitude), right_sine_table);
    present_right_amplitude = m_choices.right_amplitude;
    right_sine_table_valid = true;
}

StreamChoices TfVireno::streamChoices() const {
    return {m_choices.speed, m_choices.log_lin, m_choices.do_markers, slow_sweep_chunks};
}

std::int32_t TfVireno::PrepareSignal() {
    if (!left_sine_table_valid) BuildLeftTable();
    if (!right_sine_table_valid) BuildRightTable();
    m_stream.releaseList();
    const SignalChoices& c = m_choices;
    if (!UsableRange(c.f_min, c.f_max)) return -1;

    if (IsLoopingSpeed(c.speed))
        return m_stream.renderLoop(c.speed, c.log_lin, c.f_min, c.f_max, left_sine_table, right_sine_table, p_buffer1,
                                   buffer_bytes);

    StreamPlan plan = PlanStream(c.speed, c.log_lin, c.f_min, c.f_max, slow_sweep_chunks, chunk_ms);
    if (!plan.usable) return -1;
    m_stream.takePlan(plan);
    if (c.speed == manual) {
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
                           static_cast<std::int32_t>(header->dwBufferLength / kFrameBytes), shutoff);
    if (chunk == ChunkStream::Chunk::none) return;
    if (chunk == ChunkStream::Chunk::marker)
        lblLastMarker->setCaption(QStringLiteral("Last at:\r") + QString::fromStdString(FormatHz(m_stream.fl())));
    waveOutWrite(hWave_out, header, kWaveHdrSize);
    m_stream.chunkQueued(choices);
}

void TfVireno::WomDone(WAVEHDR* header) {
    switch (m_stream.bufferReturned(m_choices.speed, shutoff)) {
    case ChunkStream::Returned::refill:
        lblFnow->setCaption(QString::fromStdString(FormatHz(m_stream.last_f())));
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
