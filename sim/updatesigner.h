#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace sim {

// Signs update packages as the firm does: a manifest of the version, the product, the size and the
// SHA-256 of a package, signed with an Ed25519 key. The demo key is fixed (its public half is the demo build's
// trusted key); any other signer gets a fresh random key.
class UpdateSigner
{
public:
    UpdateSigner();
    static UpdateSigner demo();

    // The public key, base64 of its 32 raw bytes.
    QByteArray publicKey() const;
    // The manifest text for package as version of product, signed.
    QByteArray manifest(const QByteArray &package, const QString &version,
                        const QByteArray &product = QByteArrayLiteral("Korvel")) const;

private:
    std::shared_ptr<void> m_key; // an EVP_PKEY
};

} // namespace sim
