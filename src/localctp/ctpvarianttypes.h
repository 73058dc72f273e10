#pragma once

// The type names of one variant's trader interface under uniform names, for code written once
// for all variants (the adapters and the simulated counter libraries):
//     struct HalvardTypes { KORVEL_CTP_VARIANT_TYPES(ctpapi::halvard, DEZ) };
#define KORVEL_CTP_VARIANT_TYPES(ns, SUFFIX)                                                      \
    using Api = ns::CThostFtdcTraderApi;                                                          \
    using Spi = ns::CThostFtdcTraderSpi;                                                          \
    using ResumeType = ns::CThostFtdcResumeType;                                                  \
    using CreateFunction = ns::CreateFtdcTraderApiFunction;                                       \
    using RspInfoField = ns::CThostFtdcRspInfoField;                                              \
    using ReqAuthenticateField = ns::CThostFtdcReqAuthenticateField;                              \
    using RspAuthenticateField = ns::CThostFtdcRspAuthenticateField;                              \
    using ReqUserLoginField = ns::CThostFtdcReqUserLoginField;                                    \
    using RspUserLoginField = ns::CThostFtdcRspUserLoginField;                                    \
    using UserLogoutField = ns::CThostFtdcUserLogoutField;                                        \
    using SettlementInfoConfirmField = ns::CThostFtdcSettlementInfoConfirmField;                  \
    using QrySettlementInfoField = ns::CThostFtdcQrySettlementInfoField;                          \
    using SettlementInfoField = ns::CThostFtdcSettlementInfoField;                                \
    using QryTradingAccountField = ns::CThostFtdcQryTradingAccountField;                          \
    using QryInstrumentMarginRateField = ns::CThostFtdcQryInstrumentMarginRateField;              \
    using QryInstrumentCommissionRateField = ns::CThostFtdcQryInstrumentCommissionRateField;      \
    using QryInstrumentField = ns::CThostFtdcQryInstrumentField;                                  \
    using QryInvestorPositionField = ns::CThostFtdcQryInvestorPositionField;                      \
    using QryOrderField = ns::CThostFtdcQryOrderField;                                            \
    using QryTradeField = ns::CThostFtdcQryTradeField;                                            \
    using TradingAccountField = ns::CThostFtdcTradingAccountField##SUFFIX;                        \
    using InstrumentMarginRateField = ns::CThostFtdcInstrumentMarginRateField##SUFFIX;            \
    using InstrumentCommissionRateField = ns::CThostFtdcInstrumentCommissionRateField##SUFFIX;    \
    using InstrumentField = ns::CThostFtdcInstrumentField##SUFFIX;                                \
    using InvestorPositionField = ns::CThostFtdcInvestorPositionField##SUFFIX;                    \
    using OrderField = ns::CThostFtdcOrderField##SUFFIX;                                          \
    using TradeField = ns::CThostFtdcTradeField##SUFFIX;                                          \
    using InputOrderField = ns::CThostFtdcInputOrderField##SUFFIX;                                \
    using InputOrderActionField = ns::CThostFtdcInputOrderActionField##SUFFIX;                    \
    using OrderActionField = ns::CThostFtdcOrderActionField##SUFFIX;                              \
    static constexpr const char *createSymbol = ns::CreateFtdcTraderApiSymbol;                    \
    static constexpr const char *variantSymbol = ns::CounterVariantSymbol;                        \
    static constexpr auto resumeType = ns::THOST_TERT_RESUME;
