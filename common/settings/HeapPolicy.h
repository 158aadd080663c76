#pragma once
// How the station's process sets up malloc, first thing in main (before any
// thread): the station itself, and the benchmarks that time its work in a
// process of their own, so that they measure it as it runs.

#include <malloc.h>

inline void ApplyStationHeapPolicy()
{
    // Large blocks (a variant's text and pictures, sound buffers) are mapped
    // on their own and go back to the system when freed. By default the
    // threshold rises to the largest block freed so far, after which such
    // blocks come from the heaps of the decoding threads and stay there.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Two malloc heaps for all threads: by default each thread that
    // allocates gets a heap of its own (up to eight per core): the picture
    // decoders, the sound server's and the media back-end's threads, the
    // recorders' writers, and what they free stays resident in their heaps
    // (about 1 MB of the exam's peak with 23 heaps). None of them allocates
    // often enough to wait on a shared heap. Two, not one: the start-up
    // thread beside Qt's display set-up allocates as much as the main
    // thread, and with one heap the two waited on each other's lock.
    mallopt(M_ARENA_MAX, 2);
}
