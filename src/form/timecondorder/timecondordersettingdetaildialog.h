#pragma once

#include "model/mrvhttpaccount.h"
#include "model/mrvtimecondorderrule.h"
#include "service/mrvwriteledger.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <memory>

class ConditionFormInputs;
class ISpinBoxPriceProvider;
class QButtonGroup;

namespace Ui {
class TimeCondOrderSettingDetailDialogClass;
}

// The time-condition rule editor "时间条件单规则设定": one rule's instrument with its live quote, the
// trigger time (a clock time, or seconds before or after the open), an optional price condition,
// direction, offset, order price, volume and validity. Its openers create it on the stack and run
// it modally; the instrument, quote and price inputs are the condition forms' shared block.
class TimeCondOrderSettingDetailDialog : public QDialog
{
    Q_OBJECT
public:
    // A new rule: the time field shows the remembered time.
    explicit TimeCondOrderSettingDetailDialog(QWidget *parent = nullptr);
    // An existing rule to edit.
    TimeCondOrderSettingDetailDialog(const MRVTimeCondOrderRule &rule, QWidget *parent = nullptr);
    ~TimeCondOrderSettingDetailDialog() override;

    Ui::TimeCondOrderSettingDetailDialogClass *form() const { return ui.get(); }
    ConditionFormInputs *inputs() const { return m_inputs; }
    bool isEditing() const { return m_editing; }
    int triggerMode() const { return m_triggerMode; }
    int direction() const { return m_direction; }
    int offset() const { return m_offset; }
    int validity() const { return m_validity; }
    int timeMode() const { return m_timeMode; }
    int qianOrHou() const { return m_qianOrHou; }

    // The accounts that get a new rule, as ticked when the editor opened: id text, account name
    // and volume multiplier in percent.
    struct Account
    {
        QString id;
        QString name;
        int multiplier = 100;
        MRVAccountRoad road = MRVAccountRoad::None;
    };
    // Runs a new-rule editor, which files each rule it stores in the rule cache at once (the rules
    // of an accepted run once more, by id); the "添加成功" box only when it was accepted, which an
    // editor with an unsure add never is. True when the cache got at least one rule.
    static bool addRulesThroughEditor();

    // The openers read these after an accepted run: the rules stored (or updated) on the new-rule
    // road, the stored rule on the edit road.
    QList<MRVHttpTimeCondOrderRuleResult> addedRuleResults;
    MRVHttpTimeCondOrderRuleResult updateRuleResult;

public slots:
    void okButtonClicked(bool checked);

protected:
    void done(int result) override;

private:
    void initDialog(const QString &instrumentId);
    void loadEditedRule();
    // A stored rule the editor cannot show as stored: the reason in a box, and no saving.
    void refuseEdit(const QString &reason);
    // The rule the inputs describe, or false after showing the refusal.
    bool buildRule(MRVTimeCondOrderRule *rule);
    // The time picked in timeEdit as "HH:mm:ss"; empty while the box shows no text.
    QString pickedTime() const;
    void updateRule(MRVTimeCondOrderRule rule);
    void addRules(MRVTimeCondOrderRule rule);
    // Stores the rule for its account: the rule stored for the account before (by this editor, or
    // by an add whose answer never came and which the user centre stored late) is updated to it,
    // or left when it is the same; else the rule is added through the session's ledger of
    // unanswered adds (again: although an earlier add of it may still be stored).
    MRVWriteLedger::Outcome storeForAccount(const MRVTimeCondOrderRule &rule, bool again,
                                            MRVHttpTimeCondOrderRuleResult *result);
    void refreshPriceConditionText();
    void refreshDirectionText();
    void refreshOffsetText();
    void refreshValidTimeRangeText();
    void priceConditionClicked();
    void timeRadioClicked();
    void openRadioClicked();
    void qianRadioClicked();
    void houRadioClicked();

    std::unique_ptr<Ui::TimeCondOrderSettingDetailDialogClass> ui;
    ConditionFormInputs *m_inputs = nullptr;
    bool m_editing = false;
    MRVTimeCondOrderRule m_editedRule;
    int m_triggerMode = -1;
    int m_direction = 0;
    int m_offset = 0;
    int m_validity = 0;
    int m_timeMode = 0;
    int m_qianOrHou = 0;
    QButtonGroup *m_timeGroup = nullptr;
    QButtonGroup *m_openSideGroup = nullptr;
    QList<Account> m_accounts;
    // The rule this editor stored for each account: a later OK updates it instead of adding.
    QMap<qint64, MRVTimeCondOrderRule> m_storedHere;
    // The key of each account's add this editor made that got no answer and is not found stored:
    // the ledger says what became of it, whoever's read found it.
    QMap<qint64, QString> m_unsureHere;
    // The order price box's texts: the shared inputs' words and formats, but a price never shows
    // fewer decimals than it has, so a stored price finer than the product's tick stays whole.
    std::unique_ptr<ISpinBoxPriceProvider> m_priceTexts;
};
