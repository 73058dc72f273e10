#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "sim/updatesigner.h"

#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace sim {

// The simulated update server: serves packages on 127.0.0.1 (port 0) over http or https, in the
// ways a good or a broken server sends them. Its certificate is made when it starts: signed by a
// test authority of its own (authorityPem), or self-signed for the untrusted case.
//
// Paths: /<name> the package with its length; /nolength/<name> chunked, without a length;
// /trickle/<name> in small slow pieces; /short/<name> announcing its length, then closing after
// half; /missing a 404 page; /redirect a 302 to /<first package>; /empty a 200 without a body.
// Beside each package its signed manifest: <any of these paths>.sig, signed when the package is set
// (by the demo key unless another signer is set), 404 for a package set unsigned.
class UpdateServer
{
public:
    enum Security { Http, Https, HttpsSelfSigned };

    explicit UpdateServer(Security security = Https);
    ~UpdateServer();
    UpdateServer(const UpdateServer &) = delete;
    UpdateServer &operator=(const UpdateServer &) = delete;

    bool start();
    void stop();
    int port() const { return m_port; }
    // The address of a path, e.g. url("/good.zip").
    QString url(const QString &path) const;
    // The authority that signed the server's certificate, PEM (empty for http).
    QByteArray authorityPem() const { return m_authorityPem; }

    // Sets the package and its manifest, signed for the signer's version.
    void setPackage(const QString &name, const QByteArray &bytes);
    // Replaces a package's manifest (an empty one: the package is unsigned).
    void setManifest(const QString &name, const QByteArray &manifest);
    // The signer and version of the manifests of packages set from now on.
    void setSigner(const UpdateSigner &signer, const QString &version);
    UpdateSigner signer() const { return m_signer; }
    // The time between two pieces of a trickle, and the bytes of a piece.
    void setTrickleDelayMs(int ms) { m_trickleDelayMs = ms; }
    void setTricklePieceBytes(int bytes) { m_tricklePieceBytes = bytes; }

private:
    QByteArray package(const QString &name) const;
    void route();

    Security m_security;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<std::thread> m_thread;
    int m_port = -1;
    QByteArray m_authorityPem;
    mutable std::mutex m_mutex;
    QMap<QString, QByteArray> m_packages;
    QMap<QString, QByteArray> m_manifests;
    UpdateSigner m_signer = UpdateSigner::demo();
    QString m_version = QStringLiteral("1.1.1.80");
    QString m_first;
    int m_trickleDelayMs = 5;
    int m_tricklePieceBytes = 1024;
};

} // namespace sim
