/*
 * Turns rule records into table rows. A refill rebuilds the table and m_ids together, so that
 * index i in m_ids names the rule shown in row i; a row update finds its row through that list and
 * rewrites the cells in place. Both paths draw their words from the same static text helpers,
 * which map numeric codes to translated words and fill numbered placeholders in templates. A code
 * without a word gives an empty text, and the cell writers skip empty texts. Call refill before
 * updateRow, since until then no id is known.
 */
#include "form/timecondorder/timecondrulerows.h"

#include "custom/mrvtableselection.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QTableWidget>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TimeCondRuleRows", text);
}

// The fixed words of the cells, translated once: a refill of a thousand rules would otherwise look
// each one up several times per row.
struct Words
{
    QString opponent = tr("对手价");
    QString market = tr("市价");
    QString over = tr("超价");
    QString today = tr("今日");
    QString earlier = tr("往日");
    QString forDay = tr("当日有效");
    QString untilDeleted = tr("永久有效");
    QString fired = tr("已触发");
    QString waiting = tr("未触发");
    QString buy = tr("买");
    QString sell = tr("卖");
    QString open = tr("开");
    QString close = tr("平");
    QString buyOpen = tr("买开");
    QString buyClose = tr("买平");
    QString sellOpen = tr("卖开");
    QString sellClose = tr("卖平");
    QString before = tr("前");
    QString after = tr("后");
    // Ordered by trigger mode from -1 to 3, one place ahead of the mode; triggerWord relies on
    // this order.
    QString trigger[5] = {tr("未设置触发价格"), tr("小于"), tr("大于"), tr("小于等于"), tr("大于等于")};
    // The placeholder numbers are a contract with the two format functions. A translation may move
    // them but must keep each one.
    QString refillTime = tr("合约:{1},时间条件:时间>={2}时，{3}， 触发价格:{4} {5}");
    QString updateTime = tr("合约:{1}, 时间条件:时间>={2}时，{3}， 触发价格:{4} {5}");
    QString openRule = tr("合约:{1}, 开盘条件：开盘 {2} {3} 秒, {4}， 触发价格:{5} {6}");
};

const Words &words()
{
    // Built on the first call and kept for the program's life, so a translator installed later
    // does not change these words.
    static const Words w;
    return w;
}

QString triggerWord(int triggerMode)
{
    // Mode -1 reads index 0 (no trigger price set) and mode 1 reads index 2 ("大于"). The range
    // check keeps the index inside the five entries.
    return triggerMode >= -1 && triggerMode <= 3 ? words().trigger[triggerMode + 1] : QString();
}

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}


// Writes a text into an existing cell, or into a new one when the refill left it empty.
void writeCell(QTableWidget *table, int row, int column, const QString &text)
{
    // An empty text returns early: the cell keeps what it showed and no item is created.
    if (text.isEmpty())
        return;
    if (QTableWidgetItem *item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

void newCell(QTableWidget *table, int row, int column, const QString &text, bool centred = false)
{
    if (text.isEmpty())
        return;
    // The table takes ownership of the item in setItem, so nothing here deletes it.
    auto *item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, column, item);
}

} // namespace

TimeCondRuleRows::TimeCondRuleRows(QTableWidget *table, Kind kind)
    : m_table(table)
    , m_kind(kind)
{
}

void TimeCondRuleRows::refill(const QList<MRVTimeCondOrderRule> &rules)
{
    // A poll's refill leaves the rules the user chose chosen, by id: an edit or a delete asked
    // meanwhile acts on them, not on nothing.
    const MRVTableSelection chosen(m_table, [this](int row) {
        // Runs against the old m_ids, so the selection has to be captured before the list is
        // cleared below. Id 0 means that the row shows no rule and gives an empty key.
        const qint64 id = ruleIdAt(row);
        return id != 0 ? QString::number(id) : QString();
    });
    // Removes the items but keeps the headers; newCell then starts from empty cells, so a skipped
    // text cannot leave an old one behind.
    m_table->clearContents();
    m_table->setRowCount(rules.size());
    m_ids.clear();
    m_ids.reserve(rules.size());
    // One layout pass for the whole table instead of one per item.
    const bool updates = m_table->updatesEnabled();
    m_table->setUpdatesEnabled(false);
    for (int i = 0; i < rules.size(); ++i) {
        // Appended before the row is filled and whatever its content, so m_ids stays aligned with
        // the rows even when fillTimeRow writes nothing.
        m_ids.append(rules.at(i).id);
        if (m_kind == TimeRules)
            fillTimeRow(i, rules.at(i));
        else
            fillRangeRow(i, rules.at(i));
    }
    // Puts back the state found at the start, so a caller that had already switched updates off
    // keeps them off.
    m_table->setUpdatesEnabled(updates);
    // Needs the new m_ids: each saved id is looked up again, as its rule may now sit in another
    // row, or in none (-1).
    chosen.restore(m_table, [this](const QString &id) { return rowOf(id.toLongLong()); });
}

bool TimeCondRuleRows::updateRow(const MRVTimeCondOrderRule &rule)
{
    const int row = rowOf(rule.id);
    // The table's own row count is checked as well, because rows could be changed outside this
    // class while m_ids stays the same.
    if (row < 0 || row >= m_table->rowCount())
        return false;
    if (m_kind == TimeRules)
        updateTimeRow(row, rule);
    else
        updateRangeRow(row, rule);
    return true;
}

void TimeCondRuleRows::fillTimeRow(int row, const MRVTimeCondOrderRule &r)
{
    QString description;
    // 0 is a clock-time rule, 1 a rule relative to the opening. Any other value leaves the whole
    // row blank, though its id is still kept.
    if (r.timeOrOpen == 0) {
        description = formatTimeConditionRule(refillTimeTemplate(), r.instrumentId, r.time, r.tradeDirection,
                                              r.tradeOffset, r.triggerMode, r.triggerPrice);
    } else if (r.timeOrOpen == 1) {
        description = formatOpenConditionRule(openTemplate(), r.instrumentId, r.tradeDirection, r.tradeOffset,
                                              r.triggerMode, r.triggerPrice, r.qianOrHou, r.seconds);
    } else {
        return;
    }
    newCell(m_table, row, 0, description);
    newCell(m_table, row, 1, priceTypeText(r));
    newCell(m_table, row, 2, validityText(r.validTimeRange));
    newCell(m_table, row, 3, triggerText(r.triggerState));
    // Red marks fired clock-time rules; fired opening rules keep the normal colour.
    if (r.timeOrOpen == 0 && r.triggerState == 1) {
        if (QTableWidgetItem *item = m_table->item(row, 3))
            item->setForeground(QColor(Qt::red));
    }
    newCell(m_table, row, 4, dayText(r.yesterdayOrToday));
}

void TimeCondRuleRows::updateTimeRow(int row, const MRVTimeCondOrderRule &r)
{
    // Unlike the refill, an unknown timeOrOpen skips just the description; the other columns are
    // still written.
    if (r.timeOrOpen == 0) {
        writeCell(m_table, row, 0,
                  formatTimeConditionRule(updateTimeTemplate(), r.instrumentId, r.time, r.tradeDirection,
                                          r.tradeOffset, r.triggerMode, r.triggerPrice));
    } else if (r.timeOrOpen == 1) {
        writeCell(m_table, row, 0,
                  formatOpenConditionRule(openTemplate(), r.instrumentId, r.tradeDirection, r.tradeOffset,
                                          r.triggerMode, r.triggerPrice, r.qianOrHou, r.seconds));
    }
    writeCell(m_table, row, 1, priceTypeText(r));
    writeCell(m_table, row, 2, validityText(r.validTimeRange));
    writeCell(m_table, row, 3, triggerText(r.triggerState));
    // State 1 has a word, so the write above has made sure that the cell holds an item to colour.
    if (m_redOnUpdate && r.timeOrOpen == 0 && r.triggerState == 1)
        m_table->item(row, 3)->setForeground(QColor(Qt::red));
    writeCell(m_table, row, 4, dayText(r.yesterdayOrToday));
}

void TimeCondRuleRows::fillRangeRow(int row, const MRVTimeCondOrderRule &r)
{
    // A product code missing from the name table leaves this cell empty.
    newCell(m_table, row, 0, productShortName(r.productId), true);
    newCell(m_table, row, 1, r.instrumentId, true);
    newCell(m_table, row, 2, directionText(r.tradeDirection), true);
    newCell(m_table, row, 3, offsetText(r.tradeOffset), true);
    newCell(m_table, row, 4, triggerText(r.triggerState), true);
}

void TimeCondRuleRows::updateRangeRow(int row, const MRVTimeCondOrderRule &r)
{
    // The update writes the product code itself, not its short name.
    writeCell(m_table, row, 0, r.productId);
    // Existing cells keep their centred alignment because just their text changes; a cell created
    // here gets the default alignment.
    writeCell(m_table, row, 1, r.instrumentId);
    writeCell(m_table, row, 2, directionText(r.tradeDirection));
    writeCell(m_table, row, 3, offsetText(r.tradeOffset));
    writeCell(m_table, row, 4, triggerText(r.triggerState));
}

QTime TimeCondRuleRows::storedTime(const QString &text)
{
    const QString t = text.trimmed();
    // The whole text must fit a format and the first fit wins: "09:30" fails the formats with
    // seconds and is taken by one with minutes, "09:30:00.000" needs one with milliseconds.
    for (const char *format : {"H:mm:ss", "H:mm:ss.zzz", "H:mm", "HH:mm:ss", "HH:mm:ss.zzz", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return QTime();
}

QString TimeCondRuleRows::timeHeader(int column)
{
    // The column order must match the cells written by fillTimeRow and updateTimeRow.
    switch (column) {
    case 0: return tr("现有时间条件单规则");
    case 1: return tr("报单价格类型");
    case 2: return tr("有效时间类型");
    case 3: return tr("是否触发");
    case 4: return tr("当日/往日规则");
    default: return QString();
    }
}

QString TimeCondRuleRows::rangeHeader(int column)
{
    // The column order must match fillRangeRow and updateRangeRow, which differs from the time
    // table's.
    switch (column) {
    case 0: return tr("品种");
    case 1: return tr("合约名称");
    case 2: return tr("买卖方向");
    case 3: return tr("开平方向");
    case 4: return tr("是否触发");
    default: return QString();
    }
}

QString TimeCondRuleRows::priceTypeText(const MRVTimeCondOrderRule &rule)
{
    switch (rule.priceOrderMode) {
    case 0: return words().opponent;
    case 1: return words().market;
    case 2: return words().over;
    // A custom price is rounded to two decimals for display: 3200.5 shows as "3200.50", 0.256 as
    // "0.26". The rule itself is not changed.
    case 3: return fixed2(rule.customOrderPrice);
    default: return QString();
    }
}

QString TimeCondRuleRows::validityText(int validTimeRange)
{
    return validTimeRange == 0 ? words().forDay : validTimeRange == 1 ? words().untilDeleted : QString();
}

QString TimeCondRuleRows::triggerText(int triggerState)
{
    return triggerState == 1 ? words().fired : triggerState == 0 ? words().waiting : QString();
}

QString TimeCondRuleRows::dayText(int yesterdayOrToday)
{
    return yesterdayOrToday == 0 ? words().today : yesterdayOrToday == 1 ? words().earlier : QString();
}

QString TimeCondRuleRows::directionText(int tradeDirection)
{
    return tradeDirection == 0 ? words().buy : tradeDirection == 1 ? words().sell : QString();
}

QString TimeCondRuleRows::offsetText(int tradeOffset)
{
    // Closing is 2, not 1; offset 1 has no word here and gives an empty text.
    return tradeOffset == 0 ? words().open : tradeOffset == 2 ? words().close : QString();
}

QString TimeCondRuleRows::directionOffsetWord(int tradeDirection, int tradeOffset)
{
    // Combines the same codes as directionText and offsetText, but as whole words, so that each
    // pair can be translated as one. Other pairs give an empty text.
    if (tradeDirection == 0 && tradeOffset == 0)
        return words().buyOpen;
    if (tradeDirection == 0 && tradeOffset == 2)
        return words().buyClose;
    if (tradeDirection == 1 && tradeOffset == 0)
        return words().sellOpen;
    if (tradeDirection == 1 && tradeOffset == 2)
        return words().sellClose;
    return QString();
}

QString TimeCondRuleRows::refillTimeTemplate()
{
    return words().refillTime;
}

QString TimeCondRuleRows::updateTimeTemplate()
{
    return words().updateTime;
}

QString TimeCondRuleRows::openTemplate()
{
    return words().openRule;
}

QString TimeCondRuleRows::formatTimeConditionRule(QString text, const QString &instrumentId, const QString &time,
                                                  int tradeDirection, int tradeOffset, int triggerMode,
                                                  double triggerPrice)
{
    // The text is a by-value copy, so the shared template stays intact. A missing value leaves its
    // placeholder visible in the result.
    if (!instrumentId.isEmpty())
        text.replace(QStringLiteral("{1}"), instrumentId);
    if (!time.isEmpty())
        text.replace(QStringLiteral("{2}"), time);
    const QString word = directionOffsetWord(tradeDirection, tradeOffset);
    if (!word.isEmpty())
        text.replace(QStringLiteral("{3}"), word);
    if (triggerMode >= -1 && triggerMode <= 3) {
        // With rb2510, 09:30:00, direction 0, offset 0, mode 1 and price 3200, the refill template
        // becomes "合约:rb2510,时间条件:时间>=09:30:00时，买开， 触发价格:大于 3200.00". Mode -1 puts its phrase in
        // {4} and blanks {5}, so the unused price is not shown.
        text.replace(QStringLiteral("{4}"), triggerWord(triggerMode));
        text.replace(QStringLiteral("{5}"), triggerMode == -1 ? QString() : fixed2(triggerPrice));
    }
    return text;
}

QString TimeCondRuleRows::formatOpenConditionRule(QString text, const QString &instrumentId, int tradeDirection,
                                                  int tradeOffset, int triggerMode, double triggerPrice,
                                                  int qianOrHou, int seconds)
{
    if (!instrumentId.isEmpty())
        text.replace(QStringLiteral("{1}"), instrumentId);
    // Side and seconds are filled together or not at all: 0 with 30 seconds reads "开盘 前 30 秒".
    // They take {2} and {3}, which moves the buy/sell word to {4} and the trigger to {5} and {6},
    // one later than in the clock-time template.
    if (qianOrHou == 0 || qianOrHou == 1) {
        text.replace(QStringLiteral("{2}"), qianOrHou == 0 ? words().before : words().after);
        text.replace(QStringLiteral("{3}"), QString::number(seconds));
    }
    const QString word = directionOffsetWord(tradeDirection, tradeOffset);
    if (!word.isEmpty())
        text.replace(QStringLiteral("{4}"), word);
    if (triggerMode >= -1 && triggerMode <= 3) {
        text.replace(QStringLiteral("{5}"), triggerWord(triggerMode));
        text.replace(QStringLiteral("{6}"), triggerMode == -1 ? QString() : fixed2(triggerPrice));
    }
    return text;
}

QString TimeCondRuleRows::productShortName(const QString &productId)
{
    // The table is built once, on the first call, and then just read. Its names are not passed
    // through tr, so they stay the same in each language.
    static const QHash<QString, QString> names = [] {
        const char *const table[][2] = {
            {"IF", "沪深"},     {"IH", "上证"},   {"IC", "中证"},     {"TF", "债五"},     {"T", "债十"},
            {"RB", "螺纹钢"},   {"HC", "热轧卷板"}, {"RU", "橡胶"},     {"BU", "石油沥青"}, {"A", "豆一"},
            {"B", "豆二"},      {"M", "豆粕"},    {"Y", "豆油"},      {"P", "棕榈油"},    {"J", "焦炭"},
            {"JM", "焦煤"},     {"I", "铁矿石"},  {"CF", "棉花"},     {"RM", "菜籽粕"},   {"OI", "菜油"},
            {"SR", "白糖"},     {"TA", "PTA"},    {"FG", "玻璃"},     {"MA", "甲醇"},     {"ZC", "动力煤"},
            {"AL", "沪铝"},     {"CU", "沪铜"},   {"ZN", "沪锌"},     {"PB", "沪铅"},     {"NI", "沪镍"},
            {"SN", "沪锡"},     {"FU", "燃料油"}, {"WR", "线材"},     {"C", "玉米"},      {"L", "聚乙烯"},
            {"V", "聚氯乙烯"},  {"JD", "鸡蛋"},   {"FB", "纤维板"},   {"BB", "胶合板"},   {"PP", "聚丙烯"},
            {"CS", "淀粉"},     {"WH", "强麦"},   {"PM", "普麦"},     {"RI", "早籼稻"},   {"JR", "粳稻"},
            {"RS", "油菜籽"},   {"LR", "晚籼稻"}, {"SF", "硅铁"},     {"SM", "锰硅"},     {"AP", "苹果"},
            {"CY", "棉纱"},     {"SC", "原油"},   {"AU", "黄金"},     {"AG", "白银"},     {"TS", "债二"},
            {"SP", "纸浆"},     {"EG", "乙二醇"}, {"UR", "尿素"},     {"CJ", "红枣"},     {"NR", "20号胶"},
            {"RR", "粳米"},     {"SS", "不锈钢"}, {"EB", "苯乙烯"},   {"SA", "纯碱"},     {"PG", "液化气"},
            {"LU", "低硫燃油"}, {"PF", "短纤"},   {"BC", "国际铜"},   {"LH", "生猪"},     {"PK", "花生"},
        };
        QHash<QString, QString> h;
        for (const auto &entry : table)
            h.insert(QString::fromUtf8(entry[0]), QString::fromUtf8(entry[1]));
        return h;
    }();
    // value() gives an empty text for an unknown code and adds no entry. The keys are upper case,
    // so "RB" is found and "rb" is not.
    return names.value(productId);
}
