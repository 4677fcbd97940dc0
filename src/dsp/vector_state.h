// The processor's vector state on the thread that renders. Any thread; cheap
// enough (one instruction) to call at the top of every loop that needs it.
#pragma once

// Marks the upper halves of the AVX registers unused (vzeroupper) where the
// processor has them; nothing elsewhere. Some library code a Qt GUI runs at
// start-up returns with them in use, and every thread started afterwards
// inherits that; from then on each call between our SSE code and libm's AVX
// code pays a state transition, so that a sine table took 1.7 ms instead of
// 0.1 ms. Loops that call libm clear the state first.
void ClearUpperVectorState();
