#pragma once
// Qt's GStreamer back-end drives its pipelines from the system clock and
// lets the audio sink follow it by "skew" correction. After a seek the
// PulseAudio sink's own clock can report a time hours off; the correction
// then writes far ahead of the server, which answers "overflow", and the
// sound stops for many seconds while the position stands still.
//
// UnslaveAudioSinks() makes every audio sink added to a pipeline from now on
// keep its own clock (no slaving), which plays a file straight through from
// wherever it was put. Call it once, after the first QMediaPlayer exists
// (the back-end is initialised then). Harmless when GStreamer is not the
// back-end. Returns whether the hook is in place.
bool UnslaveAudioSinks();

// Qt's GStreamer device list gives back one reference too many for an audio
// device that goes away (PulseAudio: a sink or source unloaded, a USB or
// Bluetooth device unplugged): the device is freed while its removal
// message still holds it. From then on the process runs on freed memory:
// "g_object_unref: assertion 'G_IS_OBJECT (object)' failed", and now and
// then a hang or a crash when the freed block has been given to something
// else.
//
// GuardRemovedDevices() gives every sound device two references more at
// the moment its provider takes it out of its list, before the removal is
// announced. The back-end releases one too many; the second is a margin,
// since what Qt holds depends on when it listed the device. They are never
// given back: a few hundred bytes for each device that goes. It covers
// devices that come later too, also when there was none at all at the
// call. Call it once GStreamer is initialised; MediaPlayer does. Returns whether the hook is
// in place.
bool GuardRemovedDevices();
