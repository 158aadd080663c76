#pragma once
// Ends a process that has used the sound server through Qt Multimedia, once
// the program's own objects are gone: without the libraries' exit-time
// destructors.
//
// Qt 6.4's sound server connection (Qt Multimedia's PulseAudio engine, a
// global object of the library) is torn down by those destructors while its
// thread may still be handling the server's last answer (to a device query,
// or to a stream's drain), and was seen to abort the process there, in
// libpulse's "pa_atomic_load(&(pd)->_ref) >= 1" assertion, after everything
// the program does had finished. Nothing of the program's is left to those
// destructors: its windows, recordings and temporary folder are gone before
// this is called, its output is flushed here, and the system closes the
// sockets.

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
