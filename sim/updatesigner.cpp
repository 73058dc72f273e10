/*
 * Creates Ed25519 keys with OpenSSL and signs package manifests with them. The key is held as a
 * shared_ptr<void>, which keeps OpenSSL's types out of the header; copies of a signer share one
 * key, freed with the last of them. A manifest is a few text lines followed by a signature line
 * over those lines, to be checked with publicKey().
 */
#include "sim/updatesigner.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

namespace sim {

namespace {

// A void pointer carries no type to destroy, so the deleter casts back and calls OpenSSL's own
// release function.
std::shared_ptr<void> ownKey(EVP_PKEY *key)
{
    return std::shared_ptr<void>(key, [](void *k) { EVP_PKEY_free(static_cast<EVP_PKEY *>(k)); });
}

} // namespace

UpdateSigner::UpdateSigner()
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    m_key = ownKey(key);
}

UpdateSigner UpdateSigner::demo()
{
    // The demo key's private half: public on purpose, so that korvel-sim can sign what it serves.
    const QByteArray seed = QByteArray::fromHex("8f92235a651f2c0c7717ba6bb49016b044919aef31034a62c6dd677ce283b674");
    // The constructor has already made a random key; the assignment below releases it.
    UpdateSigner signer;
    signer.m_key = ownKey(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(seed.constData()), size_t(seed.size())));
    return signer;
}

QByteArray UpdateSigner::publicKey() const
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (!m_key || EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(m_key.get()), raw, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(raw), int(length)).toBase64();
}

QByteArray UpdateSigner::manifest(const QByteArray &package, const QString &version, const QByteArray &product) const
{
    // The signature covers these exact bytes, including the last newline, so any change of order
    // or spacing breaks verification.
    const QByteArray body = "version " + version.toLatin1() + "\nproduct " + product + "\nsize " + QByteArray::number(package.size())
        + "\nsha256 " + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + "\n";
    unsigned char signature[64];
    size_t length = sizeof signature;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // The digest argument stays null because Ed25519 does its own hashing, and it signs in one
    // call rather than in updates.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_key.get())) == 1
        && EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char *>(body.constData()),
                          size_t(body.size())) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        return {};
    return body + "signature " + QByteArray(reinterpret_cast<const char *>(signature), int(length)).toBase64() + "\n";
}

} // namespace sim
