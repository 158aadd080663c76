#pragma once
// Ends a process that has used the sound server through Qt Multimedia, once
// the program's own objects are gone (the capture stream stops with the
// application, see CaptureStream.h).
//
// Qt Multimedia before 6.7.3 (Debian 12 has 6.4.2) is torn down unsafely:
// the exit-time destructor of its global media integration deletes the
// PulseAudio engine (QPulseAudioEngine), whose release() disconnects and
// frees the engine's context without taking the lock of the engine's
// threaded main loop, while that loop's thread still runs. When the server
// reports a change at that moment (a source or sink going idle as the last
// stream on it closes, any client's device change), the engine's thread
// handles it (its event callback asks pa_context_get_source_info_by_index)
// on the context being unlinked, and libpulse aborts the process after the program has finished
// ("Assertion 'pd' failed at pulsecore/pdispatch.c" in
// pa_pdispatch_register_reply or pa_pdispatch_run, "'p->srb == srb' failed
// at pulsecore/pstream.c", "'!e->dead' failed at pulse/mainloop.c") or it
// crashes. It happens with no object of the program's left at all.
// Upstream: QTBUG-125213 (https://bugreports.qt.io/browse/QTBUG-125213),
// fixed by the qtmultimedia change "Pulseaudio: guard m_context with lock"
// (Change-Id I0533a6b86bc3ea3355f4b4a84fcb7e2c7b6a8075), in Qt 6.7.3 and
// 6.8.0. With such a Qt the process ends normally. With an older one it
// ends without the libraries' exit-time destructors: nothing of the
// program's is left to them (its windows, recordings and temporary folder
// are gone before this is called), its output is flushed here, and the
// system closes the sockets.

#include <QLibraryInfo>
#include <QVersionNumber>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Whether the running Qt Multimedia disconnects its PulseAudio engine
// safely at exit (see above).
inline bool QtMultimediaEndsSafely()
{
    return QLibraryInfo::version() >= QVersionNumber(6, 7, 3);
}

[[noreturn]] inline void EndSoundProcess(int rc)
{
    if (QtMultimediaEndsSafely())
        std::exit(rc);
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // the leak check that would have run at exit
    __lsan_do_leak_check();
#endif
    std::_Exit(rc);
}
