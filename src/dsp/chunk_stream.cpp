/*
 * Renders a stereo signal chunk by chunk and carries its state from one chunk to the next: phases,
 * frequencies, half-octave band and chunk counts. takePlan loads the steps or the frequency list,
 * fillChunk renders at the current frequencies, chunkQueued moves them on, and bufferReturned
 * tells whether to refill. fillChunk alone never changes the frequencies, so without chunkQueued
 * the next chunk repeats them. renderLoop stands apart: it renders a fast sweep in one call.
 */
#include "dsp/chunk_stream.h"

#include <algorithm>
#include <cstring>

#include "dsp/tone_writers.h"

// Keeps the plan and the frequencies. m_buffers_written is also the index into the list, so it
// must be 0 when a new list starts, and m_all_written left set would make fill return none.
void ChunkStream::rewind()
{
    m_left_angle = 0;
    m_right_angle = 0;
    m_buffers_written = 0;
    m_buffers_played = 0;
    m_all_written = false;
}

std::int32_t ChunkStream::renderLoop(speeds speed, modes log_lin, std::int32_t f_min, std::int32_t f_max,
                                     PSineTable left_sine_table, PSineTable right_sine_table, PBuffer buffer,
                                     std::int32_t buffer_bytes, std::int32_t rate)
{
    const FastSweepResult sweep = RenderFastSweep(buffer, FastSweepSteps(speed), f_min, f_max, log_lin,
                                                  left_sine_table, right_sine_table, buffer_bytes, rate);
    m_rate = rate;
    m_f_step = sweep.f_step;
    m_f_ratio = sweep.f_ratio;
    m_fl = sweep.fl;
    m_fr = sweep.fr;
    return sweep.frames;
}

void ChunkStream::takePlan(const StreamPlan& plan)
{
    m_rate = plan.rate;
    m_f_ratio = plan.f_ratio;
    m_f_inv_ratio = plan.f_inv_ratio;
    m_f_step = plan.f_step;
    m_fl = plan.fl;
    m_fr = m_fl;
    releaseList();
    if (!plan.chunk_freq.empty()) {
        m_chunk_freq = std::make_unique<double[]>(plan.chunk_freq.size());
        std::copy(plan.chunk_freq.begin(), plan.chunk_freq.end(), m_chunk_freq.get());
        m_listLength = static_cast<std::int32_t>(plan.chunk_freq.size());
        m_fl = m_chunk_freq[0];
        m_fr = m_fl;
    }
    // Must follow the list's first frequency: a band taken from an older m_fl could bring a marker
    // where no boundary is crossed.
    holdBand();
}

void ChunkStream::holdBand()
{
    m_current_octave = HalfOctaveIndex(m_fl);
    m_next_octave = m_current_octave;
}

void ChunkStream::releaseList()
{
    // The list and its length go together, so a later run never reads
    // past a list it does not have.
    m_chunk_freq.reset();
    m_listLength = 0;
}

void ChunkStream::setLeftFrequency(double frequency) { m_fl = frequency; }

void ChunkStream::setRightFrequency(double frequency) { m_fr = frequency; }

// Held until the next chunkQueued at manual speed; a second request before then replaces the
// first.
void ChunkStream::askStep(directions step) { m_direction = step; }

ChunkStream::Chunk ChunkStream::fillChunk(const StreamChoices& choices, PSineTable left_sine_table,
                                          PSineTable right_sine_table, PBuffer buffer, std::int32_t frames,
                                          bool shutoff)
{
    return fill(choices, TableTones{left_sine_table, right_sine_table, buffer}, frames, shutoff);
}

ChunkStream::Chunk ChunkStream::fillChunk(const StreamChoices& choices, double left_peak, double right_peak,
                                          double* buffer, std::int32_t frames, bool shutoff)
{
    return fill(choices, HighResolutionTones{left_peak, right_peak, buffer}, frames, shutoff);
}

template <typename Tones>
ChunkStream::Chunk ChunkStream::fill(const StreamChoices& choices, const Tones& tones, std::int32_t frames,
                                     bool shutoff)
{
    if (shutoff || m_all_written) {
        return Chunk::none;
    }
    Chunk kind = Chunk::tone;
    // The marker uses up a list entry: entries in bands 5, 5, 6, 6 give tone, tone, silence, tone.
    if (choices.speed == slow && choices.do_markers && m_current_octave != m_next_octave) {
        // The phases stand still through a marker.
        tones.silence(0, 2 * static_cast<std::size_t>(std::max(frames, 0)));
        m_current_octave = m_next_octave;
        kind = Chunk::marker;
    } else {
        tones.tone(false, m_fl, m_left_angle, 0, frames, m_rate);
        tones.tone(true, m_fr, m_right_angle, 0, frames, m_rate);
    }
    // Kept here because chunkQueued then moves m_fl on.
    m_last_f = m_fl;
    return kind;
}

void ChunkStream::chunkQueued(const StreamChoices& choices)
{
    ++m_buffers_written;
    switch (choices.speed) {
    case manual:
        // From 440 with a step of 10, up gives 450; with a ratio of 1.1 it gives 484. The right
        // channel takes the left's result, dropping any frequency of its own.
        if (m_direction == up) {
            m_fl = choices.log_lin == linear ? m_fl + m_f_step : m_fl * m_f_ratio;
            m_fr = m_fl;
        } else if (m_direction == down) {
            m_fl = choices.log_lin == linear ? m_fl - m_f_step : m_fl * m_f_inv_ratio;
            m_fr = m_fl;
        }
        // One request moves one step.
        m_direction = holding;
        break;
    case slow:
        // With slow_sweep_chunks at 3, the third call ends the run and m_fl stays on its last
        // value.
        m_all_written = m_buffers_written >= choices.slow_sweep_chunks;
        // Never past the list, nor into a list a run not planned as Slow lacks.
        if (!m_all_written && m_buffers_written < m_listLength) {
            m_fl = m_chunk_freq[m_buffers_written];
            m_fr = m_fl;
            m_next_octave = HalfOctaveIndex(m_fl);
        }
        break;
    default:
        break;
    }
}

ChunkStream::Returned ChunkStream::bufferReturned(speeds speed, bool shutoff)
{
    if (IsLoopingSpeed(speed)) {
        return Returned::nothing;
    }
    // Counted even during shutoff, to stay level with the buffers written. With 4 written, the
    // third return gives refill and the fourth runOver.
    ++m_buffers_played;
    if (shutoff) {
        return Returned::nothing;
    }
    return m_buffers_played < m_buffers_written ? Returned::refill : Returned::runOver;
}
