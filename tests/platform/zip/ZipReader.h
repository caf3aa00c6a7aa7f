/*
 * Reads an archive back with libzip so the tests can check it. ReadZip opens the archive with
 * consistency checks, takes its comment, then reads each entry into a map from name to bytes.
 * UnzipInto writes such a map out into a folder, one file per entry.
 */
#pragma once
// Reads a zip archive back for the tests: names with contents, and the comment.
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <zip.h>

struct ReadArchive {
    // Stays false when the archive does not open. It is set true once the archive opens and
    // cleared again when an entry cannot be read in full.
    bool Ok = false;
    // The map is keyed by entry name, so iteration runs in sorted name order.
    QMap<QString, QByteArray> Files;
    QString Comment;
};

inline ReadArchive ReadZip(const QString& path)
{
    ReadArchive result;
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za)
        return result;
    int length = 0;
    if (const char* comment = zip_get_archive_comment(za, &length, ZIP_FL_ENC_GUESS))
        result.Comment = QString::fromUtf8(comment, length);
    result.Ok = true;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_file_t* file = zip_fopen_index(za, i, 0);
        if (zip_stat_index(za, i, 0, &st) != 0 || !file) {
            result.Ok = false;
            break;
        }
        // The buffer is sized from the stat size. A short read clears Ok, but the entry is still
        // stored.
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        if (zip_fread(file, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
            result.Ok = false;
        zip_fclose(file);
        result.Files.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(za);
    return result;
}

// Writes every file of the archive into dir; false when one cannot be written.
inline bool UnzipInto(const ReadArchive& archive, const QString& dir)
{
    for (auto it = archive.Files.begin(); it != archive.Files.end(); ++it) {
        QFile file(dir + QLatin1Char('/') + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}
