// The time-condition rule editor's GUI-thread costs with the file log on: a push of its instrument
// redrawing the quote labels beside six plain QLabel::setText calls of the same texts, the share of
// a core it takes while 20 instruments push 50 times a second each, and opening it over 20 000
// instruments beside the bare form with a QCompleter over the same ids.
#include "form/condition/conditionforminputs.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "ui_timecondordersettingdetaildialog.h"
#include "util/mrvlogging.h"

#include "conditionformbench.h"
#include "filelog.h"
#include "guiapplication.h"

#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A push of the editor's instrument that changes the best prices: through the follower's slot (the
// filter, the merge) into the labels; with the push log line when the argument is 1.
void BM_RuleEditor_PushRefresh(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    registerSharedMetaTypes();
    const FileLogOn fileLog(state);
    loadConditionFormInstruments(1);
    TimeCondOrderSettingDetailDialog editor;
    editor.inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
    MRVInstrumentQuoteFollower *follower = editor.inputs()->follower();
    follower->setPushLogged(state.range(0) != 0);
    MRVInstrumentQuoteModel q[2] = {conditionFormQuote(QStringLiteral("rb2405"), 3900, 0), conditionFormQuote(QStringLiteral("rb2405"), 3902, 0)};
    int time = 1;
    int i = 0;
    for (auto _ : state) {
        q[i].m_updateTime = ++time;
        follower->slotInstrumentSimpleQuoteReceived(q[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_RuleEditor_PushRefresh)->ArgName("logged")->Arg(0)->Arg(1);

// The baseline: six QLabel::setText calls with the texts such a push sets.
void BM_RuleEditor_SixLabelSetText(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QWidget window;
    QLabel *labels[6];
    for (QLabel *&l : labels)
        l = new QLabel(&window);
    const QStringList texts[2] = {{"4100", "3700", "卖一  3901", "7", "买一  3900", "12"},
                                  {"4100", "3700", "卖一  3903", "7", "买一  3902", "12"}};
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 6; ++k)
            labels[k]->setText(texts[i].at(k));
        i ^= 1;
    }
}
BENCHMARK(BM_RuleEditor_SixLabelSetText);

// One second of 20 instruments pushing 50 times a second each, delivered to the GUI thread by the
// quote manager's signal from another thread; the editor follows one of them. The GUI thread's CPU
// time over the second's wall time.
void BM_RuleEditor_TwentyInstrumentsAt50Hz(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    registerSharedMetaTypes();
    const FileLogOn fileLog(state);
    loadConditionFormInstruments(1);
    TimeCondOrderSettingDetailDialog editor;
    editor.show();
    editor.inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    double share = 0;
    for (auto _ : state) {
        std::thread pusher([manager] {
            int time = 1;
            for (int tick = 0; tick < 50; ++tick) {
                for (int k = 0; k < 20; ++k) {
                    const QString id = k == 0 ? QStringLiteral("rb2405") : QStringLiteral("p%1").arg(2401 + k);
                    emit manager->signalOutInstrumentSimpleQuoteChanged(conditionFormQuote(id, 3900 + tick % 3, ++time));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = threadCpuNs();
        QEventLoop loop;
        QTimer::singleShot(1100, &loop, &QEventLoop::quit);
        loop.exec();
        share = double(threadCpuNs() - cpu) / double(wall.nsecsElapsed());
        pusher.join();
        QCoreApplication::processEvents();
    }
    state.counters["guiCorePercent"] = share * 100;
}
BENCHMARK(BM_RuleEditor_TwentyInstrumentsAt50Hz)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RuleEditor_Open20000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    registerSharedMetaTypes();
    const FileLogOn fileLog(state);
    loadConditionFormInstruments(20000);
    for (auto _ : state) {
        TimeCondOrderSettingDetailDialog editor;
        benchmark::DoNotOptimize(editor.inputs());
    }
}
BENCHMARK(BM_RuleEditor_Open20000)->Unit(benchmark::kMillisecond);

// The baseline: the bare form with a completer over the same ids.
void BM_RuleEditor_BareFormWithCompleter20000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    loadConditionFormInstruments(20000);
    for (auto _ : state) {
        QDialog dialog;
        Ui::TimeCondOrderSettingDetailDialogClass form;
        form.setupUi(&dialog);
        QStringList ids;
        for (const MRVInstrumentModel &m : MRVQuoteInstrumentManager::getInstance()->getInstrumentModelsWithoutOption())
            ids << m.m_instrumentID;
        auto *completer = new QCompleter(ids, form.edtInstrumentID);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        form.edtInstrumentID->setCompleter(completer);
        benchmark::DoNotOptimize(completer);
    }
}
BENCHMARK(BM_RuleEditor_BareFormWithCompleter20000)->Unit(benchmark::kMillisecond);

} // namespace
