#pragma once

#include "rest/mrvhttpusercenter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class FuturesRurezar;
class MRVQuoteManager;
class QPixmap;
class QSplashScreen;
class QTranslator;
class SingleInstance;
class TerminationSignals;

// Context object of the splash's connection to the quote manager's progress: deleting it ends the
// connection.
class QuoteManagerSignalReceiveInMain : public QObject
{
    Q_OBJECT
};

// The terminal's start-up on the GUI thread, from the application object to the main window: one
// instance, logging, records, splash, master data, broker list, trading services, quote connection
// and its reference data, main window and login. run() stops at the first step the terminal cannot
// run without, with its exit code; otherwise the caller enters the event loop and calls finish().
class MRVStartup : public QObject
{
    Q_OBJECT
public:
    // Exit codes besides the event loop's.
    static constexpr int exitSecondInstance = 1;
    static constexpr int exitStartupStepFailed = 2;
    static constexpr int exitQuoteFailed = -1;
    // After a session's end or a kill, the close path has this long; then the process ends by itself.
    static constexpr unsigned terminationGraceSeconds = 10;

    static constexpr int connectPasses = 20;
    static constexpr int connectSliceMs = 500;
    static constexpr int initPasses = 90;
    static constexpr int initSliceMs = 1000;

    using MasterFetch = std::function<MRVHttpMasterResult(int type1, int type2)>;

    MRVStartup();
    ~MRVStartup() override;

    // The source of master data (the user centre's call by default).
    void setMasterFetch(MasterFetch fetch);
    // Where the single-instance lock lives (the user's runtime folder by default).
    void setSingleInstanceFolder(const QString &folder);
    // The quote manager to connect (the process-wide one by default).
    void setQuoteManager(MRVQuoteManager *manager);
    // The two quote waits: passes and the length of one pass.
    void setQuoteWaits(int connectPasses, int connectSliceMs, int initPasses, int initSliceMs);

    // Steps up to the login. True: run the event loop, then call finish(). False: end with exitCode().
    bool run(int argc, char **argv);
    int exitCode() const { return m_exitCode; }

    // After the event loop: the main window, the splash and the translator go, in this order.
    void finish();

    FuturesRurezar *mainWindow() const { return m_mainWindow.get(); }
    QSplashScreen *splash() const { return m_splash.get(); }
    // Every text the splash showed, in order.
    QStringList splashMessages() const { return m_splashMessages; }

    // The Qt translations of the standard dialogs ("qt_zh_CN", else "qtbase_zh_CN") from Qt's
    // translations folder; true when one loaded.
    static bool loadQtTranslation(QTranslator *translator);

private:
    bool end(int code);
    void showSplashMessage(const QString &text);
    // Fetches one kind; shows "启动错误" with the failure text when it is not accepted.
    bool loadMasterKind(int type1, const std::function<void(const QList<MRVHttpMaster> &)> &store,
                        const QString &failure);
    bool pickQuoteServer();
    bool waitForQuotes();

    MasterFetch m_fetch;
    QString m_lockFolder;
    MRVQuoteManager *m_quote = nullptr;
    int m_connectPasses = connectPasses;
    int m_connectSliceMs = connectSliceMs;
    int m_initPasses = initPasses;
    int m_initSliceMs = initSliceMs;

    int m_exitCode = 0;
    bool m_quoteInitFailed = false;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<QPixmap> m_splashPixmap;
    std::unique_ptr<QSplashScreen> m_splash;
    std::unique_ptr<QuoteManagerSignalReceiveInMain> m_quoteReceiver;
    std::unique_ptr<FuturesRurezar> m_mainWindow;
    std::unique_ptr<TerminationSignals> m_termination;
    QStringList m_splashMessages;
};
