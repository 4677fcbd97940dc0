#include "dsp/chunk_stream.h"

#include <algorithm>
#include <cstring>

void ChunkStream::takePlan(const StreamPlan& plan)
{
    f_ratio = plan.f_ratio;
    f_inv_ratio = plan.f_inv_ratio;
    f_step = plan.f_step;
    fl = plan.fl;
    fr = fl;
    chunk_freq.reset();
    m_listLength = static_cast<std::int32_t>(plan.chunk_freq.size());
    if (!plan.chunk_freq.empty()) {
        chunk_freq = std::make_unique<double[]>(plan.chunk_freq.size());
        std::copy(plan.chunk_freq.begin(), plan.chunk_freq.end(), chunk_freq.get());
        fl = chunk_freq[0];
        fr = fl;
    }
    holdBand();
}

void ChunkStream::holdBand()
{
    current_octave = HalfOctaveIndex(fl);
    next_octave = current_octave;
}

void ChunkStream::rewind()
{
    left_angle = 0;
    right_angle = 0;
    buffers_written = 0;
    buffers_played = 0;
    all_written = false;
}

ChunkStream::Chunk ChunkStream::fillChunk(const StreamChoices& choices, PSineTable left_sine_table,
                                          PSineTable right_sine_table, PBuffer buffer, std::int32_t frames,
                                          bool shutoff)
{
    if (shutoff || all_written) {
        return Chunk::none;
    }
    Chunk kind = Chunk::tone;
    if (choices.speed == slow && choices.do_markers && current_octave != next_octave) {
        // The phases stand still through a marker.
        std::memset(buffer, 0, static_cast<std::size_t>(std::max(frames, 0)) * 4);
        current_octave = next_octave;
        kind = Chunk::marker;
    } else {
        RenderTone(left_sine_table, right_sine_table, buffer, fl, left_angle, 0, frames);
        RenderTone(right_sine_table, right_sine_table, buffer, fr, right_angle, 0, frames);
    }
    last_f = fl;
    return kind;
}

void ChunkStream::chunkQueued(const StreamChoices& choices)
{
    ++buffers_written;
    switch (choices.speed) {
    case manual:
        if (direction == up) {
            fl = choices.log_lin == linear ? fl + f_step : fl * f_ratio;
            fr = fl;
        } else if (direction == down) {
            fl = choices.log_lin == linear ? fl - f_step : fl * f_inv_ratio;
            fr = fl;
        }
        direction = holding;
        break;
    case slow:
        all_written = buffers_written >= choices.slow_sweep_chunks;
        // Never past the list, nor into a list a run not planned as Slow lacks.
        if (!all_written && chunk_freq && buffers_written < m_listLength) {
            fl = chunk_freq[buffers_written];
            fr = fl;
            next_octave = HalfOctaveIndex(fl);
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
    ++buffers_played;
    if (shutoff) {
        return Returned::nothing;
    }
    return buffers_played < buffers_written ? Returned::refill : Returned::runOver;
}
