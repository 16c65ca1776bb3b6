#pragma once
#include <QByteArray>
#include <QString>

namespace valdrin::reports {

// Interleaved 2 of 5 with wide elements three modules wide, for exactly eight digits (an odd
// count gets a leading "0"; other characters are ignored). Returns 103 modules as '1' (bar)
// and '0' (space), quiet zones included, or nothing when the digits do not make eight.
QByteArray interleaved2of5Modules(const QString& text);

// A Windows metafile that draws the modules as a one-pixel-high monochrome bitmap.
QByteArray barcodeMetafile(const QByteArray& modules);

// The RTF picture group of the barcode of `text`, or nothing when the text gives no barcode.
QByteArray rtfBarcodePicture(const QString& text);

// Bytes as lowercase hexadecimal, CR LF after every 64 bytes.
QByteArray rtfHexLines(const QByteArray& data);

struct RtfJpegPicture {
    QByteArray rtf; // the picture group, empty on failure
    QString error;  // set when the file could not be read
};

// An existing ".bmp", ".jpg" or ".jpeg" file re-encoded as a JPEG whose density makes it fill a
// box of widthMm x heightMm (below 1 counts as 80) without distortion; scalePercent outside
// 10..1000 counts as 100.
RtfJpegPicture rtfJpegPicture(const QString& fileName, double widthMm, int scalePercent, double heightMm);

} // namespace valdrin::reports
