// Shows a top-level window centred on its screen's available area by its
// frame (title bar and borders included), not by its client area. UI thread
// only.
#pragma once

class QWidget;

// Shows `window` and centres its frame. Where the window manager adds the frame
// only after the window is mapped, the window is centred again once, when the
// frame first becomes known, unless it has been moved meanwhile.
void showCentred(QWidget* window);
