/*
 * Turns report inputs into RTF picture groups: a digit string becomes an Interleaved 2 of 5
 * barcode, and an image file becomes an embedded JPEG. For the barcode, interleaved2of5Modules
 * yields a '1'/'0' module string, barcodeMetafile wraps it as a one-row monochrome DIB drawn by a
 * Windows metafile, and rtfBarcodePicture scales that into a tall bar and hex-encodes it through
 * rtfHexLines. rtfJpegPicture re-encodes the image, writes a density into its JFIF header so it
 * fits the requested box, and reports read failures in its result instead of throwing.
 */
#include "reports/rtfpictures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <cmath>

namespace valdrin::reports {

namespace {

// Narrow (0) and wide (1) elements of each digit.
constexpr const char* DigitPatterns[10] = {
    "00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010", "01010",
};
// Blank modules on each side; with the 4-module start, the 5-module stop and 18 modules per digit
// pair, eight digits give 11 + 4 + 72 + 5 + 11 = 103 modules.
constexpr int QuietModules = 11;
constexpr int WideModules = 3;

// Little-endian whatever the host byte order, as the metafile and DIB formats require.
void put16(QByteArray& out, int v)
{
    const quint16 le = qToLittleEndian(quint16(v));
    out.append(reinterpret_cast<const char*>(&le), 2);
}
void put32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

} // namespace

QByteArray interleaved2of5Modules(const QString& text)
{
    // Non-digits are dropped, so "12-34 56/78" gives the same code as "12345678".
    QByteArray digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(char(c.unicode()));
    // Digits are coded in pairs: seven digits "1234567" become "01234567", which passes the
    // eight-digit check.
    if (digits.size() % 2 == 1)
        digits.prepend('0');
    if (digits.size() != 8)
        return {};
    // Quiet zone, then the start pattern: narrow bar, narrow space, narrow bar, narrow space.
    QByteArray m(QuietModules, '0');
    m += "1010";
    // The first digit of each pair sets the widths of five bars and the second the widths of the
    // five spaces that alternate with them.
    for (int p = 0; p < digits.size(); p += 2) {
        const char* bars = DigitPatterns[digits[p] - '0'];
        const char* spaces = DigitPatterns[digits[p + 1] - '0'];
        for (int e = 0; e < 5; ++e) {
            m += QByteArray(bars[e] == '1' ? WideModules : 1, '1');
            m += QByteArray(spaces[e] == '1' ? WideModules : 1, '0');
        }
    }
    // Stop pattern: wide bar, narrow space, narrow bar.
    m += QByteArray(WideModules, '1');
    m += "01";
    m += QByteArray(QuietModules, '0');
    return m;
}

QByteArray barcodeMetafile(const QByteArray& modules)
{
    const int width = int(modules.size());
    // DIB rows are padded to whole 32-bit words: 103 modules give (103 + 31) / 32 = 4 words, 16
    // bytes.
    const int rowBytes = ((width + 31) / 32) * 4;

    QByteArray dib;
    put32(dib, 40); // BITMAPINFOHEADER
    put32(dib, quint32(width));
    put32(dib, 1);
    put16(dib, 1);
    put16(dib, 1); // one bit per pixel
    put32(dib, 0);
    put32(dib, quint32(rowBytes));
    put32(dib, 0);
    put32(dib, 0);
    put32(dib, 2);
    put32(dib, 2);
    put32(dib, 0x00000000); // index 0: black, the bars
    put32(dib, 0x00FFFFFF); // index 1: white
    // A set bit selects palette index 1, white, so only spaces get bits and bars stay 0, black;
    // pixel x lives in byte x / 8, most significant bit first.
    QByteArray bits(rowBytes, '\0');
    for (int x = 0; x < width; ++x)
        if (modules.at(x) != '1')
            bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
    dib += bits;

    QByteArray records;
    // A record's size counts 16-bit words: 4 bytes of size plus 2 of function make 3, plus half
    // the parameter bytes, which are always even here.
    auto record = [&records](int function, const QByteArray& params) {
        put32(records, quint32(3 + params.size() / 2));
        put16(records, function);
        records += params;
    };
    QByteArray p;
    put16(p, 0);
    put16(p, 0);
    // The logical window is `width` units by one, the same as the bitmap, so the stretch maps one
    // module to one unit.
    record(0x020B, p); // SETWINDOWORG y, x
    p.clear();
    put16(p, 1);
    put16(p, width);
    record(0x020C, p); // SETWINDOWEXT height, width
    p.clear();
    put32(p, 0x00CC0020); // SRCCOPY
    put16(p, 0);          // DIB_RGB_COLORS
    put16(p, 1);          // source height, width, y, x
    put16(p, width);
    put16(p, 0);
    put16(p, 0);
    put16(p, 1); // destination height, width, y, x
    put16(p, width);
    put16(p, 0);
    put16(p, 0);
    p += dib;
    // Size of the largest record, which the header must state.
    const int stretchWords = 3 + int(p.size()) / 2;
    record(0x0F43, p);  // STRETCHDIB
    record(0x0000, {}); // EOF

    QByteArray wmf;
    // The header is 9 words; the file size in words counts it plus every record, including the end
    // record.
    put16(wmf, 1); // in memory
    put16(wmf, 9); // header words
    put16(wmf, 0x0300);
    put32(wmf, quint32(9 + records.size() / 2));
    put16(wmf, 0); // objects
    put32(wmf, quint32(stretchWords));
    put16(wmf, 0);
    return wmf + records;
}

QByteArray rtfHexLines(const QByteArray& data)
{
    // 100 bytes give a line of 64 bytes and one of 36, each ending in CR LF; a length that is a
    // multiple of 64 gets no extra empty line.
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(data.size() * 2 + data.size() / 32 + 2);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto b = static_cast<unsigned char>(data.at(i));
        out.append(digits[b >> 4]);
        out.append(digits[b & 15]);
        if (i % 64 == 63)
            out.append("\r\n");
    }
    if (data.size() % 64 != 0)
        out.append("\r\n");
    return out;
}

QByteArray rtfBarcodePicture(const QString& text)
{
    const QByteArray modules = interleaved2of5Modules(text);
    if (modules.isEmpty())
        return {};
    // The metafile is one pixel high; the vertical scale and goal sizes in the group stretch it
    // into bars.
    return QByteArray("{\\pict{\\*\\picprop{\\sp{\\sn shapeType}{\\sv 75}}}"
                      "\\picscalex100\\picscaley3000\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
                      "\\picw2672\\pich26\\picwgoal1515\\pichgoal15\\wmetafile8\r\n") +
           rtfHexLines(barcodeMetafile(modules)) + "}";
}

RtfJpegPicture rtfJpegPicture(const QString& fileName, double widthMm, int scalePercent, double heightMm)
{
    RtfJpegPicture result;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    // A missing file or another suffix gives an empty rtf and an empty error, so the caller
    // inserts nothing and reports nothing.
    if (!info.isFile() || (suffix != u"bmp" && suffix != u"jpg" && suffix != u"jpeg"))
        return result;
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        result.error = QStringLiteral("Błąd w trakcie odczytu z pliku %1.").arg(fileName);
        return result;
    }
    // RGB888 has no alpha channel, so the JPEG writer receives plain colour.
    image = image.convertToFormat(QImage::Format_RGB888);

    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(100);
        writer.setProgressiveScanWrite(false);
        if (!writer.write(image)) {
            result.error = QStringLiteral("Błąd w trakcie odczytu z pliku %1.").arg(fileName);
            return result;
        }
    }

    // Fitting example: an 80 x 80 mm box and a 400 x 200 image: 1 is not above 2, so dpi = 400 *
    // 25.3968 / 80 ≈ 127 and the box height shrinks to 40 mm, keeping the image's proportions.
    double boxW = widthMm < 1 ? 80.0 : widthMm;
    double boxH = heightMm < 1 ? 80.0 : heightMm;
    const double w = image.width();
    const double h = image.height();
    constexpr double MmPerInch = 25.3968;
    double dpi;
    if (boxW / boxH > w / h) {
        dpi = h * MmPerInch / boxH;
        boxW = boxH * w / h;
    } else {
        dpi = w * MmPerInch / boxW;
        boxH = boxW * h / w;
    }
    // The JFIF density fields are 16-bit, so the value is kept within 1..65535.
    const int density = qBound(1, int(std::lround(dpi)), 65535);
    // Only when the writer produced a JFIF APP0 segment: byte 13 sets the units to dots per inch
    // and bytes 14-17 hold the X and Y density, high byte first.
    if (jpeg.size() > 18 && jpeg.mid(6, 5) == QByteArray("JFIF\0", 5)) {
        jpeg[13] = 1;
        jpeg[14] = char(density >> 8);
        jpeg[15] = char(density & 0xFF);
        jpeg[16] = char(density >> 8);
        jpeg[17] = char(density & 0xFF);
    }
    const int scale = scalePercent < 10 || scalePercent > 1000 ? 100 : scalePercent;
    const int goalW = int(std::lround(boxW * 56.7));
    const int goalH = int(std::lround(boxH * 56.7));
    result.rtf =
        QStringLiteral("{\\pict\\jpegblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4\\picscalex%5\\picscaley%5\r\n")
            .arg(std::lround(boxW))
            .arg(std::lround(boxH))
            .arg(goalW)
            .arg(goalH)
            .arg(scale)
            .toLatin1() +
        rtfHexLines(jpeg) + "}\r\n";
    return result;
}

} // namespace valdrin::reports
