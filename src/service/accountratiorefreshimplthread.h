#pragma once

#include "model/mrvhttpratio.h"
#include "rest/mrvhttpusercenter.h"

#include <QList>
#include <QString>
#include <QThread>

// Posts one batch of account ratios to the user centre off the GUI thread. It holds its own copies
// of the batch and the token; its reply is read after finished.
class AccountRatioRefreshImplThread : public QThread
{
    Q_OBJECT
public:
    AccountRatioRefreshImplThread(QList<MRVHttpRatio> ratios, QString token, QObject *parent = nullptr);

    QList<MRVHttpRatio> ratios() const { return m_ratios; }
    // Valid once finished has been emitted.
    MRVHttpRatioAddResult reply() const { return m_reply; }
    // When the user centre stored only some records: its ratios read right after, to tell the
    // refused records from the stored ones (a failed read when it could not be read).
    bool hasReadBack() const { return m_readBackDone; }
    MRVHttpRatioResult readBack() const { return m_readBack; }
    // Records the reply counts as not stored.
    static int failedCount(const MRVHttpRatioAddResult &reply);

    // The call and its log line, on whichever thread runs it.
    static MRVHttpRatioAddResult upload(const QString &token, const QList<MRVHttpRatio> &ratios);

protected:
    void run() override;

private:
    const QList<MRVHttpRatio> m_ratios;
    const QString m_token;
    MRVHttpRatioAddResult m_reply;
    bool m_readBackDone = false;
    MRVHttpRatioResult m_readBack;
};
