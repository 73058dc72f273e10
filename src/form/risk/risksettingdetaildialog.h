#pragma once

#include "model/mrvriskrule.h"
#include "model/mrvrisktemplate.h"
#include "rest/mrvhttprisk.h"

#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QRadioButton;

namespace Ui {
class RiskSettingDetailDialog;
}

// Writes one risk rule of one category: the subtype (one of the category's templates), its
// parameters, comment, product and time conditions and actions. OK checks the form and stores the
// rule at the user centre (add or update); it is accepted only once the server stored it, and the
// stored rule is then in the result member of its mode. The opener files it in the rule cache.
class RiskSettingDetailDialog : public QDialog
{
    Q_OBJECT
public:
    // A new rule of the category.
    RiskSettingDetailDialog(const QString &categoryCode, const QString &categoryName,
                            const QList<MRVRiskTemplate> &templates, QWidget *parent);
    // An existing rule of the category, the form filled from it.
    RiskSettingDetailDialog(const QString &categoryCode, const QString &categoryName,
                            const QList<MRVRiskTemplate> &templates, const MRVRiskRule &rule, QWidget *parent);
    ~RiskSettingDetailDialog() override;

    MRVRiskRuleResult m_addRiskRuleResult;
    MRVRiskRuleResult m_updateRiskRuleResult;

    Ui::RiskSettingDetailDialog *form() const { return ui; }
    QList<QRadioButton *> subtypeButtons() const { return m_subtypeButtons; }

public slots:
    void subtypeClicked(bool checked);
    void paramEdited(const QString &text);
    void allDayValidChecked(bool toggle);
    void sendRiskMessageChecked(bool toggle);
    void enableForceCloseChecked(bool toggle);
    void okButtonClicked(bool checked);

private:
    void initDialog();
    void prefill();
    void selectProducts();
    void refreshSubtypeTexts();
    void setParamRowVisible(int n, bool visible);
    void setProductRowVisible(bool visible);
    void setTimeRowVisible(bool visible);
    // Shows or hides an action's row; either way unticked and its edit cleared.
    void resetActionRow(const QString &code, bool visible);
    void fillActionSlot(const QString &code, int slot, MRVRiskRule *rule) const;
    // The edited rule's stored parameter of that action; empty for a new rule or another action.
    QString storedActionParam(const QString &code) const;
    void applyStoredAction(const QString &code, const QString &param);
    // The rule the form describes, or false after showing why it cannot be sent.
    bool buildRule(MRVRiskRule *rule) const;
    // Adds the rule through the session's ledger of unanswered adds: when an earlier add of the same
    // rule got no answer and the user centre stored it late, that rule is taken up and updated to
    // this one.
    MRVRiskRuleResult addRule(const MRVRiskRule &rule) const;

    Ui::RiskSettingDetailDialog *ui = nullptr;
    QList<QRadioButton *> m_subtypeButtons;
    QButtonGroup *m_subtypeGroup = nullptr;
    int m_isUpdate = 0;
    QString m_categoryCode;
    QList<MRVRiskTemplate> m_templates;
    int m_selectedIndex = -1;
    MRVRiskRule m_riskRule;
};
