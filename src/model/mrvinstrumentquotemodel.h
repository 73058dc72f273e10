#pragma once

#include <QMetaType>
#include <QString>

// One quote of one futures, combination or option instrument. A price without a value holds the
// sentinel 1e8, a volume or count -1, the turnover -1.0 (see MRVStringUtil::isValidPrice and
// isDisplayablePrice for telling them apart).
class MRVInstrumentQuoteModel
{
public:
    static constexpr float NoPrice = 100000000.0f;

    // Folds a newer quote of the same instrument into this one; false (and nothing changed) when
    // the newer one lies earlier in the trading day than a stored, non-zero update time.
    bool merge(const MRVInstrumentQuoteModel &newer);
    // Where an HHMMSS time lies in a trading day: the night session from 20:00 comes before the
    // small hours and the day session, so a quote after midnight is later than one at 23:59:59.
    static int tradingDayPlace(int hhmmss);

    QString toString() const;

    QString m_instrumentCode;
    int m_status = 0; // trading-status code from the quote server
    int m_updateTime = -1; // HHMMSS
    float m_openPrice = NoPrice;
    float m_highPrice = NoPrice;
    float m_lowPrice = NoPrice;
    float m_closePrice = NoPrice;
    float m_lastPrice = NoPrice;
    int m_acceptVolumn = -1; // volume of the day
    double m_acceptMoney = -1.0; // turnover of the day
    int m_openInterest = -1;
    float m_preClosePrice = NoPrice;
    float m_preSettlementPrice = NoPrice;
    float m_settlementPrice = NoPrice;
    int m_pushField41 = -1; // push field 41 / snapshot field 13
    int m_pushField42 = -1; // push field 42 / snapshot field 14
    int m_preOpenInterest = -1;
    float m_pushField91 = NoPrice; // push field 91 / snapshot field 16
    float m_pushField92 = NoPrice; // push field 92 / snapshot field 17
    float buy1Price = NoPrice;
    int buy1Volume = -1;
    float sell1Price = NoPrice;
    int sell1Volume = -1;
    int lastTradeVolume = -1;
};

Q_DECLARE_METATYPE(MRVInstrumentQuoteModel)
