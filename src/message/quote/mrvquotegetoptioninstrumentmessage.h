/*
 * Declares the option-list request and keeps the decoded records for its caller.
 */
#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "model/mrvoptioninstrumentmodel.h"

#include <QList>

// The option list.
class MRVQuoteGetOptionInstrumentMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(105);

    explicit MRVQuoteGetOptionInstrumentMessage(qint32 sessionId);

    // Returns a reference into the message, so a caller that outlives the message needs its own
    // copy.
    const QList<MRVOptionInstrumentModel> &optionList() const { return m_optionList; }

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<MRVOptionInstrumentModel> m_optionList;
};
