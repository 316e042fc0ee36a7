#pragma once
// The calling thread's message loop, run by tests and helper programs while
// they wait for timers, socket events and window messages.
#include <functional>

// Dispatches the messages already waiting, without waiting for more.
void pumpPending();

// Runs the message loop until done() holds or `milliseconds` have passed;
// false on time-out. done() is asked before every wait, and a wait lasts at
// most `slice` ms: a change that no message announces (another thread, a
// socket polled by hand) is seen that much later.
bool pumpUntil(std::function<bool()> const& done, unsigned milliseconds = 5000, unsigned slice = 10);

// Runs the message loop for `milliseconds`.
void pumpFor(unsigned milliseconds);
