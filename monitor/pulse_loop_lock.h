#pragma once
// The sound server connection's loop lock held for the time of a scope: every call into a
// connection that runs on its own loop thread is made under it.

#include <pulse/thread-mainloop.h>

namespace halvion {

class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop *loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~PulseLoopLock() { pa_threaded_mainloop_unlock(loop_); }
    PulseLoopLock(const PulseLoopLock &) = delete;
    PulseLoopLock &operator=(const PulseLoopLock &) = delete;

private:
    pa_threaded_mainloop *loop_;
};

} // namespace halvion
