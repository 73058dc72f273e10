// ratio/*: the volume ratio of each account of a user; and the firm's account look-up by mobile
// number ("index.php", outside the base path), whose password comes in the form body only.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>

namespace sim {

namespace {

// Handed to uc::seedTable as the columns to fill, so each name has to exist in the uc_ratio table
// that ratioSchema creates. The id is among them, which lets a fixture row bring its own.
const QStringList ratioColumns{QStringLiteral("id"), QStringLiteral("userId"), QStringLiteral("accountId"),
                               QStringLiteral("ratio")};

// IF NOT EXISTS leaves a table that is already there as it is, so a column added here does not
// reach an existing database. UNIQUE (userId, accountId) keeps at most one ratio per account of a
// user, and ratio/add relies on that when it reads just the first match.
bool ratioSchema(QSqlDatabase &db)
{
    return uc::createTables(
        db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_ratio (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "userId INTEGER NOT NULL, accountId INTEGER NOT NULL, ratio INTEGER NOT NULL,"
                            "UNIQUE (userId, accountId))"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS uc_mobile_account (mobile TEXT PRIMARY KEY,"
                            "passwordHash TEXT NOT NULL, qhAccount TEXT NOT NULL DEFAULT '',"
                            "qhPassword TEXT NOT NULL DEFAULT '')")});
}

// The && at the end runs the second seeding only when the ratios went in. A fixture without one of
// the two arrays yields an empty array for it.
bool ratioSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    QJsonArray mobiles;
    for (const QJsonValue &v : fixture.value(QStringLiteral("mobileAccounts")).toArray()) {
        QJsonObject o = v.toObject();
        // take removes the plain password from the copied object and returns it, so {mobile,
        // password} becomes {mobile, passwordHash} and the plain text is not passed on to the
        // table. The fixture itself stays unchanged.
        o.insert(QStringLiteral("passwordHash"),
                 UserCentreServer::hashPassword(o.take(QStringLiteral("password")).toString()));
        mobiles.append(o);
    }
    return uc::seedTable(db, QStringLiteral("uc_ratio"), fixture.value(QStringLiteral("ratios")).toArray(),
                         ratioColumns)
        && uc::seedTable(db, QStringLiteral("uc_mobile_account"), mobiles,
                         {QStringLiteral("mobile"), QStringLiteral("passwordHash"), QStringLiteral("qhAccount"),
                          QStringLiteral("qhPassword")});
}

} // namespace

// The two ratio routes work on r.userId, while index.php identifies its caller by mobile number
// and password alone. ratio/add also reads uc_account, which is not created by ratioSchema, so
// that table must exist before requests arrive.
void registerRatioRoutes(UserCentreServer &server)
{
    server.addSchema(ratioSchema);
    server.addSeed(ratioSeed);

    server.addRoute(QStringLiteral("GET"), QStringLiteral("ratio/getRatio"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        // The path names a user too, and it must be the requesting one. The query
                        // below then filters by r.userId rather than by the path.
                        if (uc::idOf(r.segment(0)) != r.userId)
                            return UserCentreReply::error(403, uc::othersText);
                        QSqlDatabase db = s.database();
                        // uc::exec fills this query through the pointer and uc::rows reads from it
                        // afterwards, so it has to live until the reply is built.
                        QSqlQuery q(db);
                        if (!uc::exec(db,
                                      QStringLiteral("SELECT id, userId, accountId, ratio FROM uc_ratio "
                                                     "WHERE userId = ? ORDER BY id"),
                                      {r.userId}, &q))
                            return UserCentreReply::error(500, QStringLiteral("服务器内部错误"));
                        return UserCentreReply::ok(uc::rows(q));
                    });

    // A batch: each entry updates the account's ratio or inserts it; entries for accounts that are
    // not the user's, or without a positive whole ratio, count as failed.
    server.addRoute(QStringLiteral("POST"), QStringLiteral("ratio/add"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        // Only an array is accepted. An empty one passes and is answered with four
                        // zero counts.
                        if (!r.json.isArray())
                            return UserCentreReply::error(1, uc::formatText);
                        QSqlDatabase db = s.database();
                        // Each entry raises exactly one of these, so they add up to the array's
                        // length. A stored account sent with ratio 2 and a new one sent with ratio
                        // 1.5 give updated 1 and insertFailed 1.
                        int updated = 0, inserted = 0, updateFailed = 0, insertFailed = 0;
                        // Entries take effect one after the other. If a new account comes twice in
                        // a batch, the first entry inserts it and the second finds that row and
                        // updates it, so the last ratio stays.
                        for (const QJsonValue &v : r.json.toArray()) {
                            const QJsonObject o = v.toObject();
                            const qint64 accountId = uc::toInt64(o.value(QStringLiteral("accountId")));
                            const QJsonValue ratioValue = o.value(QStringLiteral("ratio"));
                            // This look-up comes before the validity check because it decides
                            // which failure counter a bad entry raises. next() also places the
                            // query on the row whose id the update needs.
                            QSqlQuery existing(db);
                            const bool known = uc::exec(db,
                                                        QStringLiteral("SELECT id FROM uc_ratio WHERE userId = ? "
                                                                       "AND accountId = ?"),
                                                        {r.userId, accountId}, &existing)
                                && existing.next();
                            QSqlQuery owner(db);
                            // The cheap checks come first, so the account query runs only for
                            // entries that passed them. 3 and 3.0 are accepted; 2.5 fails because
                            // the cast cuts it to 2, 0 and -1 are not positive, and the text "3"
                            // is not a number.
                            const bool valid = v.isObject()
                                && uc::toInt64(o.value(QStringLiteral("userId"))) == r.userId
                                && ratioValue.isDouble() && ratioValue.toDouble() > 0
                                && ratioValue.toDouble() == static_cast<int>(ratioValue.toDouble())
                                && uc::exec(db, QStringLiteral("SELECT 1 FROM uc_account WHERE id = ? AND userId = ?"),
                                            {accountId, r.userId}, &owner)
                                && owner.next();
                            // toInt gives 0 for a value that is not a whole number, so this is
                            // used only where valid holds.
                            const int ratio = ratioValue.toInt();
                            if (known) {
                                if (valid
                                    && uc::exec(db, QStringLiteral("UPDATE uc_ratio SET ratio = ? WHERE id = ?"),
                                                {ratio, existing.value(0)}))
                                    ++updated;
                                else
                                    ++updateFailed;
                            } else if (valid
                                       && uc::exec(db,
                                                   QStringLiteral("INSERT INTO uc_ratio (userId, accountId, ratio) "
                                                                  "VALUES (?, ?, ?)"),
                                                   {r.userId, accountId, ratio})) {
                                ++inserted;
                            } else {
                                ++insertFailed;
                            }
                        }
                        // The reply is ok even when every entry failed; the caller has to read the
                        // counts.
                        return UserCentreReply::ok(QJsonObject{{QStringLiteral("updatedCount"), updated},
                                                               {QStringLiteral("insertedCount"), inserted},
                                                               {QStringLiteral("updateFailedCount"), updateFailed},
                                                               {QStringLiteral("insertFailedCount"), insertFailed}});
                    });

    // status 1 found, 0 wrong number or password, 2 no futures account opened yet.
    server.addRootRoute(QStringLiteral("POST"), QStringLiteral("index.php"),
                        [](const UserCentreRequest &r, UserCentreServer &s) {
                            QJsonObject reply;
                            // Both ctl and act must match. Either may come from the form or the
                            // query string, and anything else gets status -1.
                            if (r.formOrQuery(QStringLiteral("ctl")) != QLatin1String("peizi")
                                || r.formOrQuery(QStringLiteral("act")) != QLatin1String("qhuser_mobile")) {
                                reply = {{QStringLiteral("status"), -1}, {QStringLiteral("msg"), QStringLiteral("未知操作")}};
                            } else {
                                QSqlDatabase db = s.database();
                                QSqlQuery q(db);
                                // True only when the query ran, the number exists and the password
                                // fits its hash. An unknown number and a wrong password both end
                                // as status 0, so the reply does not tell them apart.
                                const bool found =
                                    uc::exec(db,
                                             QStringLiteral("SELECT passwordHash, qhAccount, qhPassword "
                                                            "FROM uc_mobile_account WHERE mobile = ?"),
                                             {r.formOrQuery(QStringLiteral("mobile"))}, &q)
                                    && q.next()
                                    && UserCentreServer::checkPassword(r.form.value(QStringLiteral("pass")),
                                                                       q.value(0).toString());
                                // This must be tested first, because columns 1 and 2 can be read
                                // only once the query stands on a row. An empty qhAccount, the
                                // column's default, then leads to status 2.
                                if (!found)
                                    reply = {{QStringLiteral("status"), 0},
                                             {QStringLiteral("msg"), QStringLiteral("手机号或密码输入错误")}};
                                else if (q.value(1).toString().isEmpty())
                                    reply = {{QStringLiteral("status"), 2}, {QStringLiteral("msg"), QStringLiteral("未开户")}};
                                else
                                    reply = {{QStringLiteral("status"), 1},
                                             {QStringLiteral("msg"), QStringLiteral("成功")},
                                             {QStringLiteral("qh_account"), q.value(1).toString()},
                                             {QStringLiteral("qh_password"), q.value(2).toString()}};
                            }
                            // Each outcome above goes out with 200, failures included, so the
                            // caller has to look at status in the JSON.
                            return UserCentreReply::rawReply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact),
                                                             "application/json;charset=UTF-8");
                        });
}

} // namespace sim
