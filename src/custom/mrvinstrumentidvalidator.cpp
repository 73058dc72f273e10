#include "custom/mrvinstrumentidvalidator.h"

MRVInstrumentIDValidator::MRVInstrumentIDValidator(const QStringList &ids, QObject *parent)
    : QValidator(parent)
    , m_ids(ids)
{
}

QValidator::State MRVInstrumentIDValidator::validate(QString &input, int &) const
{
    return m_ids.contains(input, Qt::CaseSensitive) ? Acceptable : Intermediate;
}
