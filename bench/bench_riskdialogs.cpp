// The risk dialogs on the GUI thread: switching the product selection between two exchanges of 400
// products beside a plain checkable QListWidget given the same texts and ticks, refilling the rule
// tables for a category of 500 rules with 50 templates, and the application dialog's save (data,
// delete, add, reload) against the simulated user centre beside the same four REST calls alone,
// with the longest gap of a probe timer on the GUI thread while it runs.
#include "form/risk/productselectdialog.h"
#include "form/risk/riskapplymaindialog.h"
#include "form/risk/risksettingmaindialog.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvusermanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttprisk.h"
#include "rest/mrvhttpusercenter.h"

#include "eventloopprobe.h"
#include "guiapplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr int productsPerExchange = 400;
constexpr int rulesPerCategory = 500;
constexpr int templatesPerCategory = 50;

QList<MRVProductModel> products()
{
    QList<MRVProductModel> out;
    for (const char *exchange : {"SHFE", "DCE"}) {
        for (int i = 0; i < productsPerExchange; ++i) {
            MRVProductModel p;
            p.m_exchangeID = QLatin1String(exchange);
            p.m_productID = QString(QLatin1String(exchange)).left(1).toLower() + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            p.m_productName = QStringLiteral("品种%1").arg(i);
            out << p;
        }
    }
    return out;
}

// Every third product of both exchanges is selected.
QStringList preselected(const QList<MRVProductModel> &all)
{
    QStringList ids;
    for (int i = 0; i < all.size(); i += 3)
        ids << all.at(i).m_productID;
    return ids;
}

void BM_Baseline_PlainList400Switch(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const QList<MRVProductModel> all = products();
    const QStringList selected = preselected(all);
    QListWidget list;
    for (int i = 0; i < productsPerExchange; ++i) {
        auto *item = new QListWidgetItem(&list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    list.show();
    int exchange = 0;
    for (auto _ : state) {
        exchange = 1 - exchange;
        for (int i = 0; i < productsPerExchange; ++i) {
            const MRVProductModel &p = all.at(exchange * productsPerExchange + i);
            QListWidgetItem *item = list.item(i);
            item->setText(p.m_productName + QLatin1Char('(') + p.m_productID + QLatin1Char(')'));
            item->setData(Qt::UserRole, p.m_productID);
            item->setCheckState(selected.contains(p.m_productID) ? Qt::Checked : Qt::Unchecked);
        }
    }
}
BENCHMARK(BM_Baseline_PlainList400Switch)->Unit(benchmark::kMillisecond);

void BM_ProductSelect_Switch400(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const QList<MRVProductModel> all = products();
    ProductSelectDialog dialog({{"SHFE", "上期所"}, {"DCE", "大商所"}}, all, preselected(all), nullptr);
    dialog.show();
    QTreeWidgetItem *root = dialog.findChild<QTreeWidget *>(QStringLiteral("treeExchange"))->topLevelItem(0);
    dialog.exchangeClicked(root->child(0), 0); // the rows exist: the switches reuse them
    int exchange = 0;
    for (auto _ : state) {
        exchange = 1 - exchange;
        dialog.exchangeClicked(root->child(exchange), 0);
    }
    state.counters["checkBoxes"] = dialog.productRowCount();
}
BENCHMARK(BM_ProductSelect_Switch400)->Unit(benchmark::kMillisecond);

// The first click on an exchange of 400 products in a new dialog: the rows are created.
void BM_ProductSelect_FirstShow400(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const QList<MRVProductModel> all = products();
    const QStringList selected = preselected(all);
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<ProductSelectDialog>(QList<ExchangeData>{{"SHFE", "上期所"}, {"DCE", "大商所"}},
                                                            all, selected, nullptr);
        dialog->show();
        QTreeWidgetItem *root = dialog->findChild<QTreeWidget *>(QStringLiteral("treeExchange"))->topLevelItem(0);
        state.ResumeTiming();
        dialog->exchangeClicked(root->child(0), 0);
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProductSelect_FirstShow400)->Unit(benchmark::kMillisecond);

// Two categories of 500 rules and 50 templates each in the rule cache, 100 of them applied to
// account 1; the master data names both.
void fillRuleCache()
{
    QList<MRVRiskTemplate> templates;
    QList<MRVRiskRule> rules;
    QList<MRVRiskRuleApply> applies;
    QList<MRVHttpMaster> categories;
    for (int c = 0; c < 2; ++c) {
        const QString code = QStringLiteral("C%1").arg(c);
        MRVHttpMaster m;
        m.value1 = code;
        m.value2 = QStringLiteral("类别%1").arg(c);
        categories << m;
        for (int t = 0; t < templatesPerCategory; ++t) {
            MRVRiskTemplate tpl;
            tpl.id = c * 100 + t;
            tpl.actionType = code;
            tpl.actionSubtype = QStringLiteral("S%1").arg(t);
            tpl.descText = QStringLiteral("第%1类：{1}秒内超过{2}笔时").arg(t);
            templates << tpl;
        }
        for (int r = 0; r < rulesPerCategory; ++r) {
            MRVRiskRule rule;
            rule.id = c * 1000 + r + 1;
            rule.actionType = code;
            rule.actionSubtype = QStringLiteral("S%1").arg(r % templatesPerCategory);
            rule.param1Value = QString::number(r);
            rule.param2Value = QString::number(r * 2);
            rule.comment = QStringLiteral("规则%1").arg(r);
            rules << rule;
            if (r % 10 == 0) {
                MRVRiskRuleApply link;
                link.id = rule.id;
                link.riskRuleId = rule.id;
                link.accountId = 1;
                applies << link;
            }
        }
    }
    MRVMasterDataManager::instance()->clear();
    MRVMasterDataManager::instance()->addRiskCategories(categories);
    MRVUserRiskManager::instance()->replaceRiskData(templates, rules, applies);
}

// Each iteration clicks the other of the dialog's first two categories: a full refill.
template <typename Dialog>
void clickCategoriesInTurn(benchmark::State &state, Dialog *dialog)
{
    QTreeWidgetItem *root = dialog->template findChild<QTreeWidget *>(QStringLiteral("trvRiskCategory"))->topLevelItem(0);
    int category = 0;
    for (auto _ : state) {
        category = 1 - category;
        dialog->categoryClicked(root->child(category), 0);
    }
}

void BM_RiskRuleList_Refill500(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    fillRuleCache();
    RiskSettingMainDialog dialog(MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    dialog.show();
    clickCategoriesInTurn(state, &dialog);
    state.counters["rows"] = dialog.findChild<QTableWidget *>(QStringLiteral("tblRiskRuleDetail"))->rowCount();
}
BENCHMARK(BM_RiskRuleList_Refill500)->Unit(benchmark::kMillisecond);

void BM_RiskApply_Refill500(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    fillRuleCache();
    MRVHttpAccount account;
    account.id = 1;
    RiskApplyMainDialog dialog(account, MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    dialog.show();
    clickCategoriesInTurn(state, &dialog);
    state.counters["available"] = dialog.findChild<QTableWidget *>(QStringLiteral("tblAvailableRule"))->rowCount();
    state.counters["applied"] = dialog.findChild<QTableWidget *>(QStringLiteral("tblAppliedRule"))->rowCount();
}
BENCHMARK(BM_RiskApply_Refill500)->Unit(benchmark::kMillisecond);

// The simulated user centre with its demo user logged in, two rules of category 1 and the risk data
// of account 1; one of the rules applied to it.
struct RiskUserCentre
{
    sim::UserCentreServer server;
    QString token;
    QString refreshToken;
    qint64 userId = 1;
    qint64 ruleA = 0;
    qint64 ruleB = 0;
    MRVRiskAccountData data;
};

RiskUserCentre &riskUserCentre()
{
    static std::unique_ptr<RiskUserCentre> uc = [] {
        auto u = std::make_unique<RiskUserCentre>();
        u->server.start();
        MRVHttpRestFrame::setBaseUrl(u->server.baseUrl());
        const sim::UserCentreServer::TokenPair tokens = u->server.issueTokens(u->userId, QStringLiteral("demo"));
        u->token = tokens.token;
        u->refreshToken = tokens.refreshToken;
        MRVUserManager::instance()->login(u->userId, QStringLiteral("demo"), tokens.token, tokens.refreshToken);
        for (qint64 *id : {&u->ruleA, &u->ruleB}) {
            MRVRiskRule r;
            r.userId = u->userId;
            r.actionType = QStringLiteral("1");
            r.actionSubtype = QStringLiteral("DSQP");
            r.param1Value = QString::number(*id == u->ruleA ? 1000 : 2000);
            *id = MRVHttpRisk::addRiskRule(r, u->token).data.id;
        }
        MRVRiskAccountData data;
        u->data = MRVHttpRisk::addRiskAccountData(QStringLiteral("1"), QStringLiteral("1"), data, u->token).data;
        MRVRiskRuleApply link;
        link.userId = u->userId;
        link.accountId = 1;
        link.riskRuleId = u->ruleA;
        MRVHttpRisk::addRiskRuleApply({link}, u->token);
        const MRVHttpMasterResult master = MRVHttpUserCenter::getMaster(600, -1);
        MRVMasterDataManager::instance()->clear();
        MRVMasterDataManager::instance()->addRiskCategories(master.data);
        return u;
    }();
    // Other benchmarks point the REST client at user centres of their own and log their own users in
    // and out: this one's calls go here, as its user.
    MRVHttpRestFrame::setBaseUrl(uc->server.baseUrl());
    if (MRVUserManager::instance()->getToken() != uc->token)
        MRVUserManager::instance()->login(uc->userId, QStringLiteral("demo"), uc->token, uc->refreshToken);
    return *uc;
}

void BM_Baseline_RiskSaveCalls(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    RiskUserCentre &uc = riskUserCentre();
    MRVUserRiskManager::instance()->loadRiskData(QStringLiteral("1"), uc.token);
    qint64 from = uc.ruleA;
    qint64 to = uc.ruleB;
    for (auto _ : state) {
        MRVRiskAccountData data = uc.data;
        data.accountBaseCapital = 5000;
        data.valid = 1;
        MRVHttpRisk::updateRiskAccountData(data, uc.token);
        QList<MRVRiskRuleApply> stored = MRVHttpRisk::getRiskRuleApply(QStringLiteral("1"), uc.token).data;
        state.PauseTiming(); // the dialog knows its links from the cache: find the one to delete
        QList<MRVRiskRuleApply> remove;
        for (const MRVRiskRuleApply &l : stored) {
            if (l.riskRuleId == from)
                remove << l;
        }
        MRVRiskRuleApply add;
        add.userId = uc.userId;
        add.accountId = 1;
        add.riskRuleId = to;
        state.ResumeTiming();
        MRVHttpRisk::deleteRiskRuleApply(remove, uc.token);
        MRVHttpRisk::addRiskRuleApply({add}, uc.token);
        std::swap(from, to);
    }
}
BENCHMARK(BM_Baseline_RiskSaveCalls)->Unit(benchmark::kMillisecond);

void BM_RiskApply_Save(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    RiskUserCentre &uc = riskUserCentre();
    MRVUserRiskManager::instance()->loadRiskData(QStringLiteral("1"), uc.token);
    MRVHttpAccount account;
    account.id = 1;
    account.accountName = QStringLiteral("80001001");
    qint64 longest = 0;
    qint64 longestOwn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Unload the applied rule and load the other one.
        auto dialog = std::make_unique<RiskApplyMainDialog>(account, uc.data,
                                                            MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
        auto *available = dialog->findChild<QTableWidget *>(QStringLiteral("tblAvailableRule"));
        auto *applied = dialog->findChild<QTableWidget *>(QStringLiteral("tblAppliedRule"));
        dialog->categoryClicked(dialog->findChild<QTreeWidget *>(QStringLiteral("trvRiskCategory"))->topLevelItem(0)->child(0), 0);
        const QString unloaded = applied->item(0, 0)->text();
        applied->selectRow(0);
        dialog->unapplyButtonClicked(false);
        available->selectRow(available->item(0, 0)->text() == unloaded ? 1 : 0);
        dialog->applyButtonClicked(false);
        state.ResumeTiming();
        // A probe ticking every millisecond, not on every turn: that would keep the GUI thread
        // busy while the calls wait and be counted as the save's CPU.
        const LoopGaps gaps = loopGapsDuring([&dialog] { dialog->okButtonClicked(false); }, 1);
        longest = std::max(longest, gaps.longestNs);
        longestOwn = std::max(longestOwn, gaps.longestOwnNs);
        if (dialog->result() != QDialog::Accepted) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.counters["longestStallMs"] = double(longest) / 1e6;
    state.counters["ownStallMs"] = double(longestOwn) / 1e6;
}
BENCHMARK(BM_RiskApply_Save)->Unit(benchmark::kMillisecond);

} // namespace
