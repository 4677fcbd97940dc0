// The window's names for the player's run: tables, the signal, the chunks.
#include "ui/vireno.h"

// Outside a run the tables and the signal are made from the present record;
// inside one from the choices the run was started with.
void TfVireno::BuildLeftTable() {
    if (m_player->idle()) m_player->chooseSignal(m_choices);
    m_player->BuildLeftTable();
}

void TfVireno::BuildRightTable() {
    if (m_player->idle()) m_player->chooseSignal(m_choices);
    m_player->BuildRightTable();
}

std::int32_t TfVireno::PrepareSignal() {
    if (m_player->idle()) m_player->chooseSignal(m_choices);
    return m_player->PrepareSignal();
}

void TfVireno::QueueChunk(WAVEHDR* header) { m_player->QueueChunk(header); }

void TfVireno::WomDone(WAVEHDR* header) { m_player->WomDone(header); }
