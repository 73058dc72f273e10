// The user centre's replies as the terminal reads them: the result head, then the data as each call
// reads it. The first byte picks the reading, the rest is the reply body.
#include "fuzz/fuzzinputs.h"

#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttpusercenter.h"
#include "util/mrvhttpvaluereader.h"

#include <QJsonArray>
#include <QString>

namespace {
template <typename T, typename F>
int readAsList(const QJsonValue &data, F read)
{
    return MRVHttpRestFrame::readList<T>(data, read).size();
}

template <typename F>
void readAsRecord(const QJsonValue &data, F read)
{
    if (data.isObject())
        read(data.toObject());
}
} // namespace

int fuzzUserCentreReplies(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    using namespace MRVHttpUserCenter;
    const int kind = data[0] % 12;
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QJsonValue value;
    QJsonValue object;
    const MRVHttpResult head = MRVHttpRestFrame::readHead(200, body, &value, &object);
    if (object.isObject()) {
        // The account look-up service's own head.
        const QJsonObject o = object.toObject();
        MRVHttpValueReader::readInt(o, QStringLiteral("status"));
        MRVHttpValueReader::readText(o, QStringLiteral("qh_account"));
    }
    if (head.code != 0)
        return 0;
    switch (kind) {
    case 0: readAsList<MRVHttpMaster>(value, readMaster); break;
    case 1: readAsList<MRVHttpAdvertisement>(value, readAdvertisement); break;
    case 2: readAsList<MRVHttpLoginMenu>(value, readLoginMenu); break;
    case 3: readAsRecord(value, readUser); break;
    case 4: readAsList<MRVHttpAccount>(value, readAccount); break;
    case 5: readAsRecord(value, readAccount); break;
    case 6: readAsList<MRVHttpCustomBroker>(value, readCustomBroker); break;
    case 7: readAsList<MRVHttpRelayServer>(value, readRelayServer); break;
    case 8: readAsList<MRVHttpRatio>(value, readRatio); break;
    case 9: readAsList<MRVTimeCondOrderRule>(value, readDeletedAccountRule); break;
    case 10: readAsRecord(value, MRVTimeCondOrderRule::fromJson); break;
    default:
        // Every value reader on every value of an object (trading status, counts, login fields).
        if (value.isObject()) {
            const QJsonObject o = value.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                const QJsonValue v = it.value();
                MRVHttpValueReader::readInt(v);
                MRVHttpValueReader::readInt64(v);
                MRVHttpValueReader::readDouble(v);
                MRVHttpValueReader::readBool(v);
                MRVHttpValueReader::readText(v);
                MRVHttpValueReader::readString(v);
                MRVHttpValueReader::readWhole(v);
            }
        }
    }
    return 0;
}
