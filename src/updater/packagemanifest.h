#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// The signed statement that ties a package to the firm, fetched beside the package (its address
// with ".sig" appended to the path). UTF-8 lines, the first four signed as they stand; the product
// keeps a package the firm signed for another of its programs out of this one:
//
//   version 1.1.1.80
//   product Korvel
//   size 123456
//   sha256 <64 lower-case hex digits>
//   signature <base64 of the Ed25519 signature over the four lines above, newlines included>
//
// Keys are raw 32-byte Ed25519 public keys in base64. The build names the firm's keys (none by
// default: then nothing installs), plus korvel-sim's demo key in the demo configuration; the
// settings file "update-keys.txt" in the application folder may add keys, never take one away. A
// package never carries that file.
class PackageManifest
{
public:
    static QString keysFileName() { return QStringLiteral("update-keys.txt"); }
    // The product this update program installs.
    static QByteArray productName() { return QByteArrayLiteral("Korvel"); }
    static constexpr qint64 maximumBytes = 4096;

    // The manifest's address for a package address.
    static QUrl addressFor(const QUrl &package);

    // The keys built in plus those of the application folder's keys file (base64, one a line,
    // "#" starting a comment); lines that are no key are skipped.
    static QList<QByteArray> trustedKeys(const QString &applicationDir);
    static QList<QByteArray> builtInKeys();

    // Parses text and checks its signature against keys; false with a reason otherwise.
    bool read(const QByteArray &text, const QList<QByteArray> &keys, QString *error);

    // Whether the file at path is the package this manifest signs: its size and SHA-256.
    bool matches(const QString &path, QString *error) const;

    QString version() const { return m_version; }
    qint64 size() const { return m_size; }

private:
    QString m_version;
    qint64 m_size = -1;
    QByteArray m_sha256; // raw, 32 bytes
};
