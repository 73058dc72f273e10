#pragma once

#include "message/quote/mrvquotemessagebase.h"

#include <QStringList>

// Registers or cancels instruments with the quote server. The reply has no body that is read:
// it succeeds exactly when its errorID is 0.
class MRVQuoteRegistMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 101;

    MRVQuoteRegistMessage(qint32 sessionId, int regtype, bool snapshot, const QStringList &icodes);

    QString toString() override;
    int getRegtype() const { return m_regtype; }
    bool getSnapshot() const { return m_snapshot; }
    const QStringList &getIcodes() const { return m_icodes; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    int m_regtype;
    bool m_snapshot;
    QStringList m_icodes;
};
