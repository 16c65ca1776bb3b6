/*
 * Packs a map of part names to bytes into a zip archive and unpacks such an archive back into a
 * map, so a test can build or inspect a workbook part by part. writeZip replaces any archive
 * already at the path; readZip gives an empty map when the archive cannot be opened.
 */
#pragma once
// Workbook parts written to and read from a zip archive, for the spreadsheet tests.
#include <QFile>
#include <QMap>
#include <QString>
#include <QtTest>

#include <cstdlib>
#include <cstring>

#include <zip.h>

namespace xlsxtest {

inline void writeZip(const QString& path, const QMap<QString, QByteArray>& parts)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // Each part gets its own heap copy because the last argument 1 hands the buffer to libzip,
        // which frees it; the entries are written to disk only when zip_close runs.
        void* data = std::malloc(size_t(it.value().size()));
        std::memcpy(data, it.value().constData(), size_t(it.value().size()));
        zip_source_t* src = zip_source_buffer(z, data, zip_uint64_t(it.value().size()), 1);
        QVERIFY(zip_file_add(z, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    }
    QCOMPARE(zip_close(z), 0);
}

inline QMap<QString, QByteArray> readZip(const QString& path)
{
    QMap<QString, QByteArray> parts;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        parts.insert(QString::fromUtf8(st.name), data);
    }
    zip_discard(z);
    return parts;
}

} // namespace xlsxtest
