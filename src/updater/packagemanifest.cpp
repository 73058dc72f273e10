/*
 * Gathers Ed25519 public keys, checks a manifest's text against them, then checks a package file
 * against the manifest. read() works in a fixed order: shape of the text, signature, then the
 * meaning of the fields, which it keeps in the members. matches() compares a file with those
 * members, so it needs a read() that returned true; before a read the size of -1 equals no file's
 * size. Both report a reason through error, which must not be null.
 */
#include "updater/packagemanifest.h"

#include "updater/updateversion.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

#ifndef KORVEL_UPDATE_KEYS
#error "KORVEL_UPDATE_KEYS is a build setting"
#endif

namespace {

const int keyBytes = 32;
const int signatureBytes = 64;
const int digestBytes = 32;

// Cuts a line at "#", then splits it at commas, so "K1, K2 # spare" yields two candidates. A word
// counts only if it is strict base64 for exactly 32 bytes; others are dropped without a report.
QList<QByteArray> keysOf(const QByteArray &text)
{
    QList<QByteArray> keys;
    for (QByteArray line : text.split('\n')) {
        const int comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        for (const QByteArray &word : line.split(',')) {
            // The decoder aborts on white space, so the blanks after commas and the "\r" of CRLF
            // lines must go first.
            const QByteArray trimmed = word.trimmed();
            const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
            if (!trimmed.isEmpty() && decoded && decoded.decoded.size() == keyBytes)
                keys << decoded.decoded;
        }
    }
    return keys;
}

bool verifies(const QByteArray &message, const QByteArray &signature, const QByteArray &key)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    size_t(key.size())),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes internally, so the digest type stays null and the message is verified in one
    // call.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means a match: 0 is a wrong signature and a negative value an error, so testing for
    // non-zero would accept errors.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}

// The value of a line "<name> <value>", or a null array when the line is another.
QByteArray field(const QByteArray &line, const char *name)
{
    // The space is part of the prefix, so a line "versions 2" does not pass for "version".
    const QByteArray head = QByteArray(name) + ' ';
    return line.startsWith(head) ? line.mid(head.size()) : QByteArray();
}

} // namespace

QUrl PackageManifest::addressFor(const QUrl &package)
{
    // Only the path changes and a query stays behind it: "/p.zip?x=1" becomes "/p.zip.sig?x=1".
    QUrl url = package;
    url.setPath(package.path() + QStringLiteral(".sig"));
    return url;
}

QList<QByteArray> PackageManifest::builtInKeys()
{
    return keysOf(QByteArrayLiteral(KORVEL_UPDATE_KEYS));
}

QList<QByteArray> PackageManifest::trustedKeys(const QString &applicationDir)
{
    QList<QByteArray> keys = builtInKeys();
    QFile file(QDir(applicationDir).filePath(keysFileName()));
    // A keys file that is absent or unreadable leaves just the built-in keys. Reading stops at 64
    // KiB.
    if (file.open(QIODevice::ReadOnly))
        keys += keysOf(file.read(64 * 1024));
    return keys;
}

bool PackageManifest::read(const QByteArray &text, const QList<QByteArray> &keys, QString *error)
{
    const auto failWith = [error](const QString &why) {
        *error = why;
        return false;
    };
    // Five lines that each end in a newline split into six parts, the last one empty.
    const QList<QByteArray> lines = text.split('\n');
    // Four signed lines, the signature line, and nothing after its newline.
    if (text.size() > maximumBytes || lines.size() != 6 || !lines.last().isEmpty())
        return failWith(QStringLiteral("the manifest is not five lines"));
    const QByteArray version = field(lines[0], "version");
    const QByteArray product = field(lines[1], "product");
    const QByteArray size = field(lines[2], "size");
    const QByteArray digest = field(lines[3], "sha256");
    const QByteArray signature = field(lines[4], "signature");
    if (version.isNull() || product.isNull() || size.isNull() || digest.isNull() || signature.isNull())
        return failWith(QStringLiteral("the manifest lacks a field"));
    const auto decoded = QByteArray::fromBase64Encoding(signature, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != signatureBytes)
        return failWith(QStringLiteral("the manifest's signature is malformed"));
    // Taken from text itself so that the signed bytes are unchanged; the 4 counts the newlines.
    // The header's example gives 16 + 14 + 11 + 71 + 4 = 116 bytes.
    const QByteArray message = text.left(lines[0].size() + lines[1].size() + lines[2].size() + lines[3].size() + 4);
    // One matching key is enough, and an empty key list leaves this false.
    bool signedByKey = false;
    for (const QByteArray &key : keys)
        signedByKey = signedByKey || verifies(message, decoded.decoded, key);
    if (!signedByKey)
        return failWith(QStringLiteral("the manifest is not signed by a trusted key"));

    // Signed, so the firm wrote it; its fields are still checked before they are used.
    if (product != productName())
        return failWith(QStringLiteral("the manifest signs another product: %1").arg(QString::fromUtf8(product)));
    bool sizeOk = false;
    m_size = size.toLongLong(&sizeOk);
    m_sha256 = QByteArray::fromHex(digest);
    m_version = QString::fromLatin1(version);
    if (!UpdateVersion::parse(m_version))
        return failWith(QStringLiteral("the manifest's version is malformed"));
    if (!sizeOk || m_size < 0)
        return failWith(QStringLiteral("the manifest's size is malformed"));
    // fromHex() skips characters that are not hex digits, so the result is encoded again and
    // compared. Upper-case digits pass.
    if (digest.size() != 2 * digestBytes || m_sha256.size() != digestBytes || m_sha256.toHex() != digest.toLower())
        return failWith(QStringLiteral("the manifest's digest is malformed"));
    return true;
}

bool PackageManifest::matches(const QString &path, QString *error) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the package");
        return false;
    }
    // The cheap test comes first: a file of the wrong length is refused without hashing it.
    if (file.size() != m_size) {
        *error = QStringLiteral("the package holds %1 bytes, the manifest signs %2").arg(file.size()).arg(m_size);
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        *error = QStringLiteral("no SHA-256");
        return false;
    }
    // Pieces of 1 MiB keep memory use flat. A read error also ends the loop, and the digest of the
    // shortened data then fails the comparison below.
    QByteArray piece;
    while (!(piece = file.read(1 << 20)).isEmpty())
        EVP_DigestUpdate(ctx.get(), piece.constData(), size_t(piece.size()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1
        || QByteArray(reinterpret_cast<const char *>(digest), int(length)) != m_sha256) {
        *error = QStringLiteral("the package's SHA-256 is not the signed one");
        return false;
    }
    return true;
}
