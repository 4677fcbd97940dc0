// The window's names for the player's run: tables, the signal, the chunks.
#include "ui/vireno.h"

void TfVireno::BuildLeftTable() { m_player->BuildLeftTable(); }

void TfVireno::BuildRightTable() { m_player->BuildRightTable(); }

std::int32_t TfVireno::PrepareSignal() { return m_player->PrepareSignal(); }

void TfVireno::QueueChunk(WAVEHDR* header) { m_player->QueueChunk(header); }

void TfVireno::WomDone(WAVEHDR* header) { m_player->WomDone(header); }
