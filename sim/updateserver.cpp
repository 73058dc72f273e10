/*
 * Runs an HTTP or HTTPS server on the loopback address in a thread of its own and hands out
 * packages and manifests from two maps guarded by one mutex. start() makes the certificate, builds
 * the server, registers the routes and binds a port, then returns once the loop is running; stop()
 * ends the loop and joins the thread. The request handlers run on the server's threads while the
 * owner may still be setting packages. A manifest is computed when its package is stored, so the
 * signer has to be chosen before that, and a replacement manifest given after it.
 */
#include "sim/updateserver.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>

namespace sim {

namespace {

// Frees the key at the end of the scope, and does nothing for null. It must not be copied, since
// both copies would free the same key.
struct Key
{
    EVP_PKEY *key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

struct Cert
{
    X509 *cert = nullptr;
    ~Cert() { X509_free(cert); }
};

// value is in OpenSSL's configuration syntax. The context carries both certificates, so that a
// value such as "hash" can be worked out from the subject's key. A value that does not parse adds
// nothing. X509_add_ext stores a copy, so ext is still freed here.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A certificate for subject, signed by issuerKey (itself when issuer is null), valid for a day.
X509 *makeCertificate(EVP_PKEY *key, const char *subject, X509 *issuer, EVP_PKEY *issuerKey, bool authority, long serial)
{
    // The caller owns the returned certificate and must free it.
    X509 *cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(subject), -1, -1, 0);
    // A self-signed certificate names itself as issuer, so the subject must be filled in before
    // this line.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer ? issuer : cert;
    if (authority) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Clients reach the server by address, and TLS checks an address against this entry rather
        // than against the common name.
        addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    // The digest of the certificate's public key, so X509_set_pubkey has to come earlier.
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers everything set above; a later change would
    // invalidate it.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

QByteArray pem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own buffer, so the bytes are copied out before the BIO is freed.
    QByteArray out(data, int(size));
    BIO_free(bio);
    return out;
}

} // namespace

UpdateServer::UpdateServer(Security security)
    : m_security(security)
{
}

UpdateServer::~UpdateServer()
{
    // The thread uses this object, and destroying a std::thread that has not been joined ends the
    // program.
    stop();
}

QString UpdateServer::url(const QString &path) const
{
    // The port is known only after start(), and path must begin with a slash. The path is filled
    // in last, so percent escapes in it are not taken for placeholders.
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_security == Http ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(m_port)
        .arg(path);
}

// Signs with the signer and version in force now, and overwrites a manifest given earlier through
// setManifest for the same name.
void UpdateServer::setPackage(const QString &name, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first name stored becomes the target of /redirect; later packages do not change it.
    if (m_packages.isEmpty())
        m_first = name;
    m_packages.insert(name, bytes);
    m_manifests.insert(name, m_signer.manifest(bytes, m_version));
}

void UpdateServer::setManifest(const QString &name, const QByteArray &manifest)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manifests.insert(name, manifest);
}

// Manifests already stored keep their old signature until their package is set again.
void UpdateServer::setSigner(const UpdateSigner &signer, const QString &version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signer = signer;
    m_version = version;
}

// Returns a copy, empty for an unknown name. The mutex is not recursive, so a handler that already
// holds it must read m_packages directly, as the plain route does.
QByteArray UpdateServer::package(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packages.value(name);
}

// Returns false when the server object is unusable or no port can be bound. After an earlier
// start, call stop() first: this replaces the server that the running thread is using.
bool UpdateServer::start()
{
    if (m_security == Http) {
        m_server = std::make_unique<httplib::Server>();
    } else {
        // Certificates are made here, at test time; nothing is read from disk.
        Key serverKey;
        serverKey.key = EVP_EC_gen("P-256");
        Cert serverCert;
        if (m_security == Https) {
            // The authority's key and certificate live only within this block: once the server
            // certificate is signed, clients need just the PEM text.
            Key authorityKey;
            authorityKey.key = EVP_EC_gen("P-256");
            Cert authority;
            authority.cert = makeCertificate(authorityKey.key, "Korvel test update authority", nullptr, nullptr, true, 1);
            m_authorityPem = pem(authority.cert);
            serverCert.cert = makeCertificate(serverKey.key, "127.0.0.1", authority.cert, authorityKey.key, false, 2);
        } else {
            serverCert.cert = makeCertificate(serverKey.key, "127.0.0.1", nullptr, nullptr, false, 3);
        }
        // OpenSSL takes references of its own, so Key and Cert can release theirs when this block
        // ends.
        m_server = std::make_unique<httplib::SSLServer>(serverCert.cert, serverKey.key);
    }
    if (!m_server->is_valid())
        return false;
    route();
    // Binding happens before the thread starts, so the port the system picked is already known
    // when start() returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::make_unique<std::thread>([this] { m_server->listen_after_bind(); });
    // stop() is ignored by a server whose loop has not started yet.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// m_thread doubles as the running mark, so a second call, or one without a start, does nothing.
// The loop must be told to end before the join, which would otherwise wait forever.
void UpdateServer::stop()
{
    if (m_thread) {
        m_server->stop();
        m_thread->join();
        m_thread.reset();
    }
}

// httplib tries the patterns in order of registration and takes the first match. The catch-all
// "/(.+)" therefore stays last, and a package called "missing", "empty" or "redirect" cannot be
// fetched through it.
void UpdateServer::route()
{
    using httplib::Request;
    using httplib::Response;
    const auto name = [](const Request &req) { return QString::fromStdString(req.matches[1].str()); };

    // Registered first: the routes below would take a manifest's path for a package's.
    m_server->Get("/(?:trickle/|nolength/|short/)?(.+)\\.sig", [this, name](const Request &req, Response &res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The optional prefix is outside the captured group: "/trickle/good.zip.sig" looks up
        // "good.zip", the same manifest as "/good.zip.sig".
        const QByteArray manifest = m_manifests.value(name(req));
        if (manifest.isEmpty()) {
            res.status = 404;
            return;
        }
        res.set_content(manifest.constData(), size_t(manifest.size()), "text/plain");
    });
    m_server->Get("/missing", [](const Request &, Response &res) {
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
    });
    m_server->Get("/empty", [](const Request &, Response &res) {
        res.status = 200;
        res.set_content("", "application/zip");
    });
    m_server->Get("/redirect", [this](const Request &, Response &res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        res.set_redirect(("/" + m_first).toStdString(), 302);
    });
    m_server->Get("/nolength/(.+)", [this, name](const Request &req, Response &res) {
        // The provider runs after this handler has returned, so the closure shares ownership of
        // the bytes. Replacing the package meanwhile does not disturb the transfer.
        const auto body = std::make_shared<QByteArray>(package(name(req)));
        res.set_chunked_content_provider("application/zip", [body](size_t offset, httplib::DataSink &sink) {
            // Called again with a growing offset until done() closes the chunked body: 40000 bytes
            // go out as 16384, 16384 and 7232.
            const size_t piece = std::min<size_t>(16384, size_t(body->size()) - offset);
            if (piece > 0)
                sink.write(body->constData() + offset, piece);
            if (offset + piece >= size_t(body->size()))
                sink.done();
            return true;
        });
    });
    m_server->Get("/trickle/(.+)", [this, name](const Request &req, Response &res) {
        const auto body = std::make_shared<QByteArray>(package(name(req)));
        // Read once for each request, so a new setting applies from the next download.
        const int delay = m_trickleDelayMs;
        // At least one byte, since a piece of 0 would never move the offset forward.
        const size_t piece = size_t(std::max(1, m_tricklePieceBytes));
        res.set_content_provider(size_t(body->size()), "application/zip",
                                 [body, delay, piece](size_t offset, size_t length, httplib::DataSink &sink) {
            // The delay comes before each piece, the first included: 2500 bytes in pieces of 1024
            // go out as 1024, 1024 and 452, after three delays.
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            sink.write(body->constData() + offset, std::min(length, piece));
            return true;
        });
    });
    m_server->Get("/short/(.+)", [this, name](const Request &req, Response &res) {
        const auto body = std::make_shared<QByteArray>(package(name(req)));
        res.set_content_provider(size_t(body->size()), "application/zip",
                                 [body](size_t offset, size_t, httplib::DataSink &sink) {
            // For 1001 bytes, half is 500: the first call sends 500, and the second, at offset
            // 500, ends the transfer while the header promised 1001.
            const size_t half = size_t(body->size()) / 2;
            if (offset >= half)
                return false; // closes the connection short of the announced length
            sink.write(body->constData() + offset, half - offset);
            return true;
        });
    });
    m_server->Get("/(.+)", [this, name](const Request &req, Response &res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QString key = name(req);
        if (!m_packages.contains(key)) {
            res.status = 404;
            return;
        }
        // A reference into the map, valid because the lock is held until set_content has copied
        // the bytes.
        const QByteArray &body = m_packages[key];
        res.set_content(body.constData(), size_t(body.size()), "application/zip");
    });
}

} // namespace sim
