#pragma once
// Marks the functions that every tick of an idle editor runs, from the host's timer call to its
// return. The compiler keeps them together in the binary's hot text: after the host's loop has
// slept, with the caches and address translations cold, the tick's code then lies on a few
// cache lines and pages instead of being spread over the binary.
#define QEN_IDLE_TICK_PATH __attribute__((hot))
