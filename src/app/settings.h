// The program's settings: one store named Kestrane (organisation and
// application), and the carry-over of the store an earlier version saved
// under its old name, so that nobody loses a remembered output, noise or
// speaker choice. UI thread, or the command line's only thread.
#pragma once

#include <QSettings>

// The store every remembered choice is read from and written to.
QSettings KestraneSettings();

// Once at start, before anything is read: when the Kestrane store holds no
// key and the store of the old name holds some, copies every key over; the
// old store is left as it is. True when it copied.
bool CarryOverOldSettings();
