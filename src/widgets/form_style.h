// The application's style with the platform's look where the window's captions
// and colours depend on it: a 13-pixel check box and radio circle with 3 pixels
// to the caption, so that captions sized for the platform fit their controls
// ("R" in a 25-pixel check box, "Fast (stepped)" in a 97-pixel radio group); and
// a group frame drawn as a line that leaves the box's own colour inside it
// (Fusion shades the inside of the frame). UI thread only.
#pragma once

class QStyle;

// One shared instance, owned by the application; widgets that use it keep it
// with setStyle (which does not take ownership).
QStyle* formStyle();
