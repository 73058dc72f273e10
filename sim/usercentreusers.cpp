// admin/*: registration, login, token refresh, user look-up and update. Passwords and refresh
// tokens are read from the form body only, never from the query; passwords are kept as salted hashes.
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSqlDatabase>

namespace sim {

namespace {

// Shared by login and look-up, which both answer a barred user with code 3, so the two replies
// cannot drift apart.
const QString barredText = QStringLiteral("该用户被系统禁止登录");
// Registration has to write this number itself: the column's own default is 0, which is what a
// newcomer would get if the insert left maxAccount out.
constexpr int newUserMaxAccount = 10;

// One row of uc_user as findUser reads it. The defaults of forbidden, valid and maxAccount repeat
// those of the table. An id of 0 means no row has been read, since SQLite numbers an AUTOINCREMENT
// key from 1.
struct StoredUser
{
    qint64 id = 0;
    QString userName;
    QString passwordHash;
    int forbidden = 0;
    QString registTime;
    int valid = 1;
    int maxAccount = 0;
};

// Names match without regard to case, as in the firm's store: the replies carry the stored spelling.
bool findUser(QSqlDatabase &db, const QString &userName, StoredUser *user)
{
    // An empty name is refused before the database is asked. A failed query and a missing row both
    // give false, so callers cannot tell them apart, and the caller's struct is left untouched in
    // either case.
    QSqlQuery q(db);
    if (userName.isEmpty()
        || !uc::exec(db,
                     QStringLiteral("SELECT id, userName, passwordHash, forbidden, registTime, valid, maxAccount "
                                    "FROM uc_user WHERE userName = ? COLLATE NOCASE"),
                     {userName}, &q)
        || !q.next())
        return false;
    // The positions follow the column list of the SELECT above. A column added in the middle of
    // that list shifts every later index here.
    user->id = q.value(0).toLongLong();
    user->userName = q.value(1).toString();
    user->passwordHash = q.value(2).toString();
    user->forbidden = q.value(3).toInt();
    user->registTime = q.value(4).toString();
    user->valid = q.value(5).toInt();
    user->maxAccount = q.value(6).toInt();
    return true;
}

bool barred(const StoredUser &user)
{
    // Either mark is enough: forbidden 0 with valid 0 is barred, and so is forbidden 1 with valid
    // 1. Only forbidden 0 with a non-zero valid gets through, which is what the table's defaults
    // give.
    return user.forbidden != 0 || user.valid == 0;
}

} // namespace

// The users' table and its seed; the fixture's users carry clear passwords that only reach the
// database hashed.
static bool userSchema(QSqlDatabase &db)
{
    // IF NOT EXISTS leaves a table from an earlier run as it is, so a column added here does not
    // reach an existing database by itself. UNIQUE compares names with regard to case, unlike
    // findUser: it alone would accept both "Anna" and "anna".
    return uc::createTables(db, {QStringLiteral("CREATE TABLE IF NOT EXISTS uc_user ("
                                                "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                                "userName TEXT NOT NULL UNIQUE,"
                                                "passwordHash TEXT NOT NULL,"
                                                "forbidden INTEGER NOT NULL DEFAULT 0,"
                                                "registTime TEXT NOT NULL DEFAULT '',"
                                                "valid INTEGER NOT NULL DEFAULT 1,"
                                                "maxAccount INTEGER NOT NULL DEFAULT 0)")});
}

static bool userSeed(QSqlDatabase &db, const QJsonObject &fixture)
{
    QJsonArray users;
    for (const QJsonValue &v : fixture.value(QStringLiteral("users")).toArray()) {
        QJsonObject o = v.toObject();
        // take() removes the clear password from the object while handing it to the hash, and this
        // happens before the insert runs. The object that goes on to the seeding therefore holds
        // passwordHash and no password key.
        o.insert(QStringLiteral("passwordHash"), UserCentreServer::hashPassword(o.take(QStringLiteral("password")).toString()));
        users.append(o);
    }
    return uc::seedTable(db, QStringLiteral("uc_user"), users,
                         {QStringLiteral("id"), QStringLiteral("userName"), QStringLiteral("passwordHash"),
                          QStringLiteral("forbidden"), QStringLiteral("registTime"), QStringLiteral("valid"),
                          QStringLiteral("maxAccount")});
}

// The handlers capture nothing: each gets the server as an argument and asks it for the database
// on every request, so what they share lives in the server and in uc_user.
void registerUserRoutes(UserCentreServer &server)
{
    server.addSchema(userSchema);
    server.addSeed(userSeed);

    server.addRoute(QStringLiteral("POST"), QStringLiteral("admin/regist"), false,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        // Trimmed before the emptiness test, so a name of blanks alone is refused
                        // and the stored name has no outer spaces. The password is taken exactly
                        // as sent, because spaces may belong to it.
                        const QString name = r.form.value(QStringLiteral("username")).trimmed();
                        const QString password = r.form.value(QStringLiteral("password"));
                        if (name.isEmpty() || password.isEmpty())
                            return UserCentreReply::error(1, QStringLiteral("用户名和密码不能为空"));
                        StoredUser existing;
                        // This look-up, not the UNIQUE column, turns away a name that differs only
                        // in case: with "Anna" stored, "anna" gets code 4. NOCASE folds only the
                        // ASCII letters.
                        if (findUser(db, name, &existing))
                            return UserCentreReply::error(4, QStringLiteral("用户名已存在"));
                        // Anyone may register, so no caller chooses its own limit: every newcomer gets
                        // the firm's, whatever the request says.
                        const int maxAccount = newUserMaxAccount;
                        // forbidden and valid are left to the column defaults 0 and 1, so a new
                        // user can log in at once. The time is the machine's local time with a
                        // 24-hour clock.
                        if (!uc::exec(db,
                                      QStringLiteral("INSERT INTO uc_user (userName, passwordHash, registTime, "
                                                     "maxAccount) VALUES (?, ?, ?, ?)"),
                                      {name, UserCentreServer::hashPassword(password),
                                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                       maxAccount}))
                            return UserCentreReply::error(500, QStringLiteral("注册失败"));
                        // No tokens are issued here; a new user gets them by logging in.
                        return UserCentreReply::ok(QJsonObject{{QStringLiteral("userName"), name}});
                    });

    server.addRoute(QStringLiteral("POST"), QStringLiteral("admin/login"), false,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        StoredUser user;
                        // One answer for an unknown name and a wrong password.
                        if (!findUser(db, r.form.value(QStringLiteral("username")), &user)
                            || !UserCentreServer::checkPassword(r.form.value(QStringLiteral("password")),
                                                                user.passwordHash))
                            return UserCentreReply::error(1, QStringLiteral("用户名或密码错误"));
                        // Tested only after the password has matched, so a caller with a wrong
                        // password does not learn here that the account is barred. It also comes
                        // before issueTokens, so a barred user gets no tokens from a login.
                        if (barred(user))
                            return UserCentreReply::error(3, barredText);
                        // Issued for the stored spelling: a login as "anna" to the account "Anna"
                        // gets tokens and a reply for "Anna".
                        const UserCentreServer::TokenPair tokens = s.issueTokens(user.id, user.userName);
                        UserCentreReply reply = UserCentreReply::ok(QJsonObject{
                            {QStringLiteral("userID"), user.id},
                            {QStringLiteral("userName"), user.userName},
                            {QStringLiteral("refreshToken"), tokens.refreshToken},
                            {QStringLiteral("maxAccount"), user.maxAccount},
                        });
                        // The two tokens travel apart: the access token in this header, the
                        // refresh token in the body. A client has to read both.
                        reply.headers.insert("Authorization", tokens.token.toUtf8());
                        return reply;
                    });

    server.addRoute(QStringLiteral("POST"), QStringLiteral("admin/refresh"), false,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        const QString name = r.form.value(QStringLiteral("username"));
                        UserCentreServer::TokenPair tokens;
                        // The name, the request's present token and the refresh token are all
                        // handed over, and the decision rests with refreshTokens. The pair is read
                        // only after it has returned true.
                        if (!s.refreshTokens(name, r.token, r.form.value(QStringLiteral("refreshToken")), &tokens))
                            return UserCentreReply::error(UserCentreServer::tokenRefusedCode,
                                                          QStringLiteral("登录已失效，请重新登录"));
                        UserCentreReply reply = UserCentreReply::ok(QJsonObject{
                            {QStringLiteral("userName"), name},
                            {QStringLiteral("refreshToken"), tokens.refreshToken},
                        });
                        // The same split as at login, so a client can take over the new pair with
                        // the same code.
                        reply.headers.insert("Authorization", tokens.token.toUtf8());
                        return reply;
                    });

    // The stored password never leaves the user centre, hashed or not.
    server.addRoute(QStringLiteral("GET"), QStringLiteral("admin/get"), false,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        StoredUser user;
                        // Here the name comes from the query, which is acceptable because no
                        // password or token goes with it.
                        if (!findUser(db, r.query.value(QStringLiteral("username")), &user))
                            return UserCentreReply::error(2, QStringLiteral("用户不存在"));
                        if (barred(user))
                            return UserCentreReply::error(3, barredText);
                        return UserCentreReply::ok(QJsonObject{
                            {QStringLiteral("id"), user.id},
                            {QStringLiteral("userName"), user.userName},
                            {QStringLiteral("forbidden"), user.forbidden},
                            {QStringLiteral("registTime"), user.registTime},
                            {QStringLiteral("valid"), user.valid},
                            {QStringLiteral("maxAccount"), user.maxAccount},
                        });
                    });

    // Only the token's own user, and only the password: barring and limits are not the user's to change.
    server.addRoute(QStringLiteral("PUT"), QStringLiteral("admin/update"), true,
                    [](const UserCentreRequest &r, UserCentreServer &s) {
                        QSqlDatabase db = s.database();
                        const QJsonObject body = r.json.toObject();
                        const qint64 id = uc::toInt64(body.value(QStringLiteral("id")));
                        const QString name = body.value(QStringLiteral("userName")).toString();
                        // The id decides, and the name counts only when the id reads as 0. For a
                        // token of user 7, id 7 passes whatever the name, id 0 passes with exactly
                        // the token's user name, and id 8 is refused even with that name.
                        if (!r.json.isObject() || (id != r.userId && !(id == 0 && name == r.userName)))
                            return UserCentreReply::error(403, QStringLiteral("无权修改该用户"));
                        const QString password = body.value(QStringLiteral("userPassword")).toString();
                        // An empty or missing password changes nothing and still gets the ok
                        // reply. The update is keyed on the token's user id rather than the
                        // body's, which may be 0 here.
                        if (!password.isEmpty()
                            && !uc::exec(db, QStringLiteral("UPDATE uc_user SET passwordHash = ? WHERE id = ?"),
                                         {UserCentreServer::hashPassword(password), r.userId}))
                            return UserCentreReply::error(500, QStringLiteral("修改失败"));
                        return UserCentreReply::ok();
                    });
}

} // namespace sim
