// Calls made before any login: master data, the trading status, the login dialog's banners and the
// login-menu listener's entries. None needs a token.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>

namespace sim {

namespace {

// The names also go into the SQL text of the route, joined with commas, so they have to match the
// table's columns exactly.
const QStringList masterColumns{QStringLiteral("id"),     QStringLiteral("type1"),  QStringLiteral("type2"),
                                QStringLiteral("sort"),   QStringLiteral("value1"), QStringLiteral("value2"),
                                QStringLiteral("value3"), QStringLiteral("value4"), QStringLiteral("value5"),
                                QStringLiteral("comment")};
const QStringList advertisementColumns{QStringLiteral("id"),      QStringLiteral("title"),
                                       QStringLiteral("imageUrl"), QStringLiteral("linkUrl"),
                                       QStringLiteral("sort"),    QStringLiteral("valid")};
const QStringList menuColumns{QStringLiteral("id"),      QStringLiteral("segment"), QStringLiteral("iconUrl"),
                              QStringLiteral("linkUrl"), QStringLiteral("sort"),    QStringLiteral("valid")};

// Texts that name the other simulated peers are written with placeholders in the store.
QJsonArray expandTexts(const QJsonArray &records, const UserCentreServer &server)
{
    QJsonArray out;
    for (const QJsonValue &v : records) {
        QJsonObject o = v.toObject();
        // The iterator writes into o, a copy of the record, so the array passed in stays
        // unchanged. Only strings are expanded; id, sort and other numbers pass as they are.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.value().isString())
                it.value() = server.expand(it.value().toString());
        }
        out.append(o);
    }
    return out;
}

// uc_trading_status holds name and value pairs and not one wide row, so the store can override or
// add a status field without a schema change; the primary key allows one value per name.
bool masterSchema(QSqlDatabase &db)
{
    return uc::createTables(
        db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_master (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "type1 INTEGER NOT NULL, type2 INTEGER NOT NULL DEFAULT 0, sort INTEGER NOT NULL DEFAULT 0,"
                            "value1 TEXT NOT NULL DEFAULT '', value2 TEXT NOT NULL DEFAULT '',"
                            "value3 TEXT NOT NULL DEFAULT '', value4 TEXT NOT NULL DEFAULT '',"
                            "value5 TEXT NOT NULL DEFAULT '', comment TEXT NOT NULL DEFAULT '')"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_advertisement (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "title TEXT NOT NULL DEFAULT '', imageUrl TEXT NOT NULL DEFAULT '',"
                            "linkUrl TEXT NOT NULL DEFAULT '', sort INTEGER NOT NULL DEFAULT 0,"
                            "valid INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_login_menu (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "segment TEXT NOT NULL DEFAULT '', iconUrl TEXT NOT NULL DEFAULT '',"
                            "linkUrl TEXT NOT NULL DEFAULT '', sort INTEGER NOT NULL DEFAULT 0,"
                            "valid INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_trading_status (name TEXT PRIMARY KEY, value TEXT)")});
}

// ok carries the result through both halves: if one of the three tables fails, the loop does not
// start, and a failed insert ends it.
bool masterSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    bool ok = uc::seedTable(db, QStringLiteral("uc_master"), fixture.value(QStringLiteral("master")).toArray(),
                            masterColumns)
        && uc::seedTable(db, QStringLiteral("uc_advertisement"),
                         fixture.value(QStringLiteral("advertisements")).toArray(), advertisementColumns)
        && uc::seedTable(db, QStringLiteral("uc_login_menu"), fixture.value(QStringLiteral("loginMenu")).toArray(),
                         menuColumns);
    const QJsonObject status = fixture.value(QStringLiteral("tradingStatus")).toObject();
    // A plain INSERT, so a name already in the table makes the seed fail. Fixture values have to
    // be JSON strings, as toString() gives an empty text for a number.
    for (auto it = status.begin(); ok && it != status.end(); ++it)
        ok = uc::exec(db, QStringLiteral("INSERT INTO uc_trading_status (name, value) VALUES (?, ?)"),
                      {it.key(), it.value().toString()});
    return ok;
}

} // namespace

// The false passed to the routes lifts the need for a token, and accordingly none of these
// handlers reads r.userId.
void registerMasterRoutes(UserCentreServer &server)
{
    server.addSchema(masterSchema);
    server.addSeed(masterSeed);

    server.addRoute(QStringLiteral("GET"), QStringLiteral("master/getMaster"), false,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        bool ok1 = false;
                        bool ok2 = false;
                        const int type1 = r.query.value(QStringLiteral("type1")).toInt(&ok1);
                        const int type2 = r.query.value(QStringLiteral("type2")).toInt(&ok2);
                        // A missing type1 and a non-numeric one both leave ok1 false and get the
                        // same reply.
                        if (!ok1)
                            return UserCentreReply::error(1, QStringLiteral("缺少参数type1"));
                        // Only the constant column names are put into the text; the values from
                        // the request are bound, in the order of the placeholders.
                        QString sql = QStringLiteral("SELECT %1 FROM uc_master WHERE type1 = ?")
                                          .arg(masterColumns.join(QLatin1Char(',')));
                        QVariantList values{type1};
                        // ok2 is false for an absent type2 as well as for a bad one, so contains()
                        // has to tell them apart. With type1=3 alone, the rows of type1 3 come
                        // back whatever their type2; type2=5 narrows them, and type2=x is refused.
                        if (r.query.contains(QStringLiteral("type2"))) {
                            if (!ok2)
                                return UserCentreReply::error(1, QStringLiteral("参数type2无效"));
                            sql += QStringLiteral(" AND type2 = ?");
                            values << type2;
                        }
                        QSqlQuery q(db);
                        if (!uc::exec(db, sql + QStringLiteral(" ORDER BY sort, id"), values, &q))
                            return UserCentreReply::error(500, QStringLiteral("服务器内部错误"));
                        return UserCentreReply::ok(expandTexts(uc::rows(q), s));
                    });

    server.addRoute(QStringLiteral("GET"), QStringLiteral("serverstatus/getTradingStatus"), false,
                    [](const UserCentreRequest &, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        // The days follow the market clock unless the store fixes them: a night
                        // session's trading day is the next business day, its action day the calendar's.
                        const QDateTime now = s.marketClock()->now();
                        QJsonObject data{{QStringLiteral("tradingStatus"), QStringLiteral("1")},
                                         {QStringLiteral("tradingDay"), MarketClock::dayText(MarketClock::tradingDayOf(now))},
                                         {QStringLiteral("actionDay"), MarketClock::dayText(now.date())}};
                        QSqlQuery q(db);
                        // A stored name replaces the default put in above, and other names are
                        // added to the reply. A stored tradingDay of 20240105 is sent whatever the
                        // clock says; with an empty table, or if the query fails, tradingStatus
                        // "1" and the two computed days remain.
                        if (uc::exec(db, QStringLiteral("SELECT name, value FROM uc_trading_status"), {}, &q)) {
                            while (q.next())
                                data.insert(q.value(0).toString(), q.value(1).toString());
                        }
                        return UserCentreReply::ok(data);
                    });

    server.addRoute(QStringLiteral("GET"), QStringLiteral("advertisement/getAdvertisement"), false,
                    [](const UserCentreRequest &, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        QSqlQuery q(db);
                        // Rows with valid 0 are sent too: the query does not filter, and the
                        // column goes out with each record for the client to judge. The id breaks
                        // ties, so banners with equal sort keep a fixed order.
                        if (!uc::exec(db,
                                      QStringLiteral("SELECT %1 FROM uc_advertisement ORDER BY sort, id")
                                          .arg(advertisementColumns.join(QLatin1Char(','))),
                                      {}, &q))
                            return UserCentreReply::error(500, QStringLiteral("服务器内部错误"));
                        return UserCentreReply::ok(expandTexts(uc::rows(q), s));
                    });

    // The banner and menu images the entries above point at, by the last segment of the path: a
    // name that decodes to "../../banner1.png" still gets banner1.png, so the terminal's handling of
    // such names can be tried against real bytes.
    server.addRoute(QStringLiteral("GET"), QStringLiteral("static"), false,
                    [](const UserCentreRequest &r, UserCentreServer &) {
                        const QString name = r.segments.isEmpty() ? QString() : r.segments.last();
                        // The :/ prefix names the Qt resources built into the program, so the
                        // images are read from there and not from the disk.
                        QFile file(QStringLiteral(":/sim/usercentre/static/") + name);
                        // An empty name or a leading dot ends the test before open() is tried, so
                        // ".." gets the 404.
                        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || !file.open(QIODevice::ReadOnly))
                            return UserCentreReply::rawReply(404, QByteArray(), "text/plain");
                        // The content type is fixed, so a file put among these resources has to be
                        // a PNG image.
                        return UserCentreReply::rawReply(200, file.readAll(), "image/png");
                    });

    // Served by the login-menu listener, on its own port.
    server.addRootRoute(QStringLiteral("GET"), QLatin1String(UserCentreServer::loginMenuPath),
                        [](const UserCentreRequest &r, UserCentreServer &s) {
                            QSqlDatabase db = s.database();
                            const QString segment = r.query.value(QStringLiteral("segment"));
                            // The segment is required, unlike type2 above, as it selects the list
                            // of entries. One that no row carries gives an empty list, not an
                            // error.
                            if (segment.isEmpty())
                                return UserCentreReply::error(1, QStringLiteral("缺少参数segment"));
                            QSqlQuery q(db);
                            if (!uc::exec(db,
                                          QStringLiteral("SELECT %1 FROM uc_login_menu WHERE segment = ? "
                                                         "ORDER BY sort, id")
                                              .arg(menuColumns.join(QLatin1Char(','))),
                                          {segment}, &q))
                                return UserCentreReply::error(500, QStringLiteral("服务器内部错误"));
                            // Expanded on the way out, so iconUrl and linkUrl reach the client
                            // filled in while the table keeps the placeholders.
                            return UserCentreReply::ok(expandTexts(uc::rows(q), s));
                        });
}

} // namespace sim
