#pragma once
// Ends a process that has used the sound server through Qt Multimedia, once
// the program's own objects are gone: without the libraries' exit-time
// destructors.
//
// Works around a fault of Qt Multimedia 6.4 (Debian 12's 6.4.2): its
// PulseAudio engine (QPulseAudioEngine, a global object of the library) is
// destroyed by exit() while the engine's own threaded main loop still runs,
// and that thread may be handling a server event at that moment (a source
// that went idle as the capture stream ended: the engine's event callback
// asks pa_context_get_source_info_by_index on the context being unlinked).
// libpulse then aborts the process after the program has finished, in
// "Assertion 'pd' failed at pulsecore/pdispatch.c", "'!e->dead' failed at
// pulse/mainloop.c" or "pa_atomic_load(&(pd)->_ref) >= 1": about one
// window close in 50 here, on the test PulseAudio. No object of ours is
// involved: both threads are the library's. No upstream report of it was
// found; it is to be checked again with a newer Qt Multimedia. Nothing of
// the program's is left to those destructors: its windows, recordings and
// temporary folder are gone before this is called, its output is flushed
// here, and the system closes the sockets.

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

[[noreturn]] inline void EndProcessWithoutLibraryTeardown(int rc)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // the leak check that would have run at exit
    __lsan_do_leak_check();
#endif
    std::_Exit(rc);
}
