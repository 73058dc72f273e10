#pragma once

#include "custom/mrvmenurunner.h"
#include "custom/mrvmessagebox.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "util/mrvstartupvalues.h"

#include <QAction>
#include <QMenu>
#include <QtTest>
#include <functional>
#include <memory>

// The rule editors' common set-up: the simulated quote server with the quote manager connected to
// it, boxes and menus answered by the test, and what the server saw.
class RuleEditorPeer
{
public:
    struct Box
    {
        QString title;
        QString text;
        bool parented = false;
    };

    bool start()
    {
        registerSharedMetaTypes();
        workspace = std::make_unique<TestWorkspace>();
        peers = std::make_unique<sim::SimPeers>();
        if (!peers->start())
            return false;
        market = std::make_unique<sim::QuoteMarket>(peers->quote());
        holdMarketClock(peers->quote(), *market, heldClock());
        // No case waits for the command time-out; a loaded machine answers late.
        manager = startProgramQuotes(peers->ports().quote, 5000);
        MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
            boxes << Box{box.title, box.text, box.parent != nullptr};
            return QMessageBox::Ok;
        });
        MRVMenuRunner::setChooser([this](QMenu *menu, const QPoint &at) -> QAction * {
            QStringList shown;
            for (QAction *a : menu->actions()) {
                if (a->isVisible())
                    shown << a->text();
            }
            menus << shown;
            menuPositions << at;
            return pick ? pick(menu) : nullptr;
        });
        return true;
    }

    bool waitReady()
    {
        return QTest::qWaitFor([this] { return manager->isInitFinished(); }, 10000)
            && QTest::qWaitFor(
                [this] { return manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected; }, 10000);
    }

    void reset()
    {
        boxes.clear();
        menus.clear();
        menuPositions.clear();
        pick = nullptr;
        // A fresh market puts its own snapshot and subscription handlers back.
        market.reset();
        peers->quote().resetHandlers();
        peers->quote().clearScripts();
        peers->quoteServer().clearFault();
        market = std::make_unique<sim::QuoteMarket>(peers->quote());
        // Each case starts on a live link that told the held clock: a case before may have left it
        // reconnecting (a loaded machine's stall past the heartbeats' limit).
        QVERIFY(waitReady());
        QVERIFY(holdMarketClock(peers->quote(), *market, heldClock(), manager));
    }

    // The market's clock in every case: just after the latest time the cases give their own
    // quotes (10:00:00 and the seconds after it; the night's 00:10 lies before it in the trading
    // day), so that the terminal takes each as a live push.
    static QDateTime heldClock() { return QDateTime(QDate(2024, 1, 2), QTime(10, 0, 30)); }

    void stop()
    {
        MRVMessageBox::setPresenter({});
        MRVMenuRunner::setChooser({});
        QVERIFY(stopProgramQuotes());
    }

    QStringList subscriptions() const { return quoteServerSubscriptions(*peers, manager->getSessionId()); }
    int requests(quint8 command) const { return quoteServerRequests(*peers, command); }
    // Whatever the manager was asked to send before has reached the server.
    bool caughtUp() { return quoteServerCaughtUp(*peers); }
    // The delayed replies of the scripts have all left the server.
    bool delayedRepliesSent()
    {
        return QTest::qWaitFor([this] { return peers->quote().delayedRepliesPending() == 0; }, 10000);
    }
    // The subscription requests the server received for an id, in order: "simple" or "cancel".
    QStringList registsOf(const QString &id) const
    {
        QStringList out;
        for (const sim::RequestFrame &r : peers->quoteServer().receivedRequests()) {
            sim::QuoteRegistRequest request;
            if (r.commandId != sim::QuoteCommand::Regist || !sim::decodeQuoteRegist(r.body, request)
                || !request.instrumentIds.contains(id))
                continue;
            out << (request.level() == sim::QuoteRegistRequest::Level::Cancel ? QStringLiteral("cancel")
                                                                              : QStringLiteral("simple"));
        }
        return out;
    }
    // Whether the quote manager counts a trading-side subscription of the id.
    bool counted(const QString &id) const
    {
        const auto *data = manager->findPushRegistData(id);
        return data && data->hasTraderRegist();
    }

    std::unique_ptr<TestWorkspace> workspace;
    std::unique_ptr<sim::SimPeers> peers;
    std::unique_ptr<sim::QuoteMarket> market;
    MRVQuoteManager *manager = nullptr;
    QList<Box> boxes;
    QList<QStringList> menus;
    QList<QPoint> menuPositions;
    std::function<QAction *(QMenu *)> pick;
};

