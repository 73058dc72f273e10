#pragma once

#include <QByteArray>
#include <QList>

namespace sim {

// One entry of an update package made by the simulated update server: the stored name and data,
// the compression, the Unix mode, and the lies a hostile package tells.
struct UpdatePackageEntry
{
    enum Method { Stored = 0, Deflate = 8, Bzip2 = 12, Lzma = 14 };

    QByteArray name;
    QByteArray data;
    Method method = Deflate;
    bool hasUnixMode = true;
    quint32 unixMode = 0100644; // st_mode with its type bits
    QByteArray comment;
    bool encrypted = false;     // the encryption flag set over plain data
    bool badCrc = false;        // the recorded CRC-32 off by one
    qint64 declaredSize = -1;   // a recorded size other than the data's (-1: the true one)

    static UpdatePackageEntry file(const QByteArray &name, const QByteArray &data, Method method = Deflate);
    static UpdatePackageEntry folder(const QByteArray &name);
    static UpdatePackageEntry link(const QByteArray &name, const QByteArray &target);
};

// Writes a ZIP archive of the entries, in their order, as the PKWARE note lays it out: local
// headers with the data, the central directory, the end record with the comment.
QByteArray buildUpdatePackage(const QList<UpdatePackageEntry> &entries, const QByteArray &comment = {});

} // namespace sim
