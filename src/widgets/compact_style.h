// The application's style with the platform's smaller check and radio
// indicators: a 13-pixel box and 4 pixels to the caption, so that captions
// sized for the platform fit their controls ("R" in a 25-pixel check box).
// UI thread only.
#pragma once

class QStyle;

// One shared instance, owned by the application; widgets that use it keep it
// with setStyle (which does not take ownership).
QStyle* compactIndicatorStyle();
