#pragma once
// The station's own connections to the sound server (the capture stream and
// the device queries) carry little data: one mono 44.1 kHz microphone
// (88 kB a second) and replies to queries. Over the socket that costs a
// copy of a few kB per block; through shared memory each connection maps
// the server's pools and keeps the 64 KiB slots it has read resident (about
// 1 MB for the capture alone), besides a pool of its own.
#include <pulse/context.h>

// A context named `name` that moves its data over the socket, never through
// shared memory; null when libpulse cannot make one.
pa_context *NewSocketOnlyPulseContext(pa_mainloop_api *api, const char *name);
