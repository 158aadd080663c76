#pragma once
// The station's WAV files: PCM, 16 bits, mono, at the capture rate.
// WavWriter keeps the RIFF header valid at all times, so a file cut off by a
// crash or a power loss still opens and holds everything up to its last
// header update.

#include "WavHeader.h" // WavInfo, ReadWavInfo

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class WavWriter
{
public:
    WavWriter();
    ~WavWriter(); // closes (with sync) when still open
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Replaces any file of that name by a WAV file with no samples yet.
    bool open(const QString &path, int sampleRate, int channels = 1, int bitsPerSample = 16,
              QString *error = nullptr);
    bool isOpen() const;
    QString fileName() const;
    // Appends raw sample bytes (whole frames). When the system refuses part
    // of them, the whole frames that did land count and the rest is cut off,
    // so the header always matches the data; lastError() tells why.
    bool write(const void *data, qint64 bytes);
    // errno of the last failed call, 0 when none failed.
    int lastError() const;
    // The file is still the one under its name (its folder was not removed
    // or replaced meanwhile); false sets lastError to ENOENT.
    bool stillInPlace();
    // Rewrites the RIFF and data sizes for what has been written so far.
    bool updateHeader();
    // Pushes what has been written to the disk (fdatasync).
    bool sync();
    // Header update, flush, fsync, close.
    bool close();
    qint64 dataBytes() const;
    int sampleRate() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Replaces any file of that name by a new, nearly empty WAV file in the
// station's format. True when the file was written and closed.
bool CreateNewWaveFile(const QString &path);

// ---- Length of a wave file, in the shape of the old MCI routines ----
// One device at a time; FDeviceID is 0 when none is open.
constexpr unsigned MCI_STATUS_LENGTH = 1;
constexpr unsigned MCI_FORMAT_MILLISECONDS = 0;
quint16 MciDeviceId(); // the current FDeviceID
void OpenMedia(const QString &fileName);        // EMyMCIException "Open Failed"
void SetMediaTimeFormat();                      // EMyMCIException "Status Failed"
qint64 GetMediaStatus(unsigned statusItem);     // EMyMCIException "Status Failed"; 0 when none is open
void CloseMedia();                              // EMyMCIException "Close Failed"
qint64 GetWaveLength(const QString &fileName);  // milliseconds
