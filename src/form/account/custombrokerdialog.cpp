/*
 * Adds or edits one custom broker record: a name, a broker number, a server type and a list of
 * trade fronts held in a combo box. The opener sets editMode and customBroker, calls
 * loadCustomBroker and then runs the dialog. Fronts are checked one by one as they are added, and
 * a save joins them with commas. The user centre is written first and the user manager's list
 * follows only once the record is stored there, so a refused save changes neither the list nor the
 * open form.
 */
#include "form/account/custombrokerdialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrvledgeradd.h"
#include "custom/mrventerbutton.h"
#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvwriteledger.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttpusercenter.h"
#include "ui_custombrokerdialog.h"

#include <QRegExp>
#include <QSet>
#include <QRegExpValidator>

CustomBrokerDialog::CustomBrokerDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CustomBrokerDialog>())
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    MRVEnterButton::install(this, ui->okButton);
    for (const MRVMasterDataManager::CtpServerType &type : MRVMasterDataManager::instance()->getCtpServerTypes()) {
        // CUSTOM is not offered as a broker's own type. The item data is the upper-case code,
        // which a save writes as serverType.
        if (type.code != tr("CUSTOM"))
            ui->cboBrokerType->addItem(type.name, type.code.toUpper());
    }
    ui->cboBrokerType->setCurrentIndex(0);
    // Typing is limited here; the whole front is checked when it is added.
    ui->edtBrokerID->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[a-zA-Z0-9]{20}")), this));
    // Shorter text counts as intermediate for the validator and can still be typed and read, so
    // {30} acts as a cap on the length, as {20} does above.
    ui->edtTradeServer->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9.:]{30}")), this));

    connect(ui->btnTradeServerAdd, &QPushButton::clicked, this, &CustomBrokerDialog::addTradeAddressClickedSlot);
    connect(ui->btnTradeServerDelete, &QPushButton::clicked, this, &CustomBrokerDialog::deleteTradeAddressClickedSlot);
    connectFrontSelection();
    connect(ui->okButton, &QPushButton::clicked, this, &CustomBrokerDialog::saveButtonClickedSlot);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CustomBrokerDialog::~CustomBrokerDialog() = default;

// Keeps the connection handle so that addTradeAddressClickedSlot can cut this one link while it
// adds the first front, then calls here to restore it.
void CustomBrokerDialog::connectFrontSelection()
{
    m_frontSelection = connect(ui->cboTradeServer, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                               &CustomBrokerDialog::tradeAddressSelectChangedSlot);
}

bool CustomBrokerDialog::isFrontAddress(const QString &text)
{
    static const QRegExp pattern(QStringLiteral(
        "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\:"
        "([0-9]|[1-9]\\d|[1-9]\\d{2}|[1-9]\\d{3}|[1-5]\\d{4}|6[0-4]\\d{3}|65[0-4]\\d{2}|655[0-2]\\d|6553[0-5])\\b"));
    return pattern.exactMatch(text);
}

void CustomBrokerDialog::loadCustomBroker()
{
    if (editMode != 1)
        return;
    ui->edtBrokerServerName->setText(customBroker.serverName);
    // Only the part after the first comma is shown: a stored "77,9999" appears as 9999.
    // saveButtonClickedSlot puts the prefix back.
    const int comma = customBroker.brokerId.indexOf(QLatin1Char(','));
    ui->edtBrokerID->setText(comma < 0 ? customBroker.brokerId : customBroker.brokerId.mid(comma + 1));
    for (int i = 0; i < ui->cboBrokerType->count(); ++i) {
        // Both sides are compared in upper case. When no type matches, the first one, chosen in
        // the constructor, stays selected.
        if (ui->cboBrokerType->itemData(i).toString().toUpper() == customBroker.serverType.toUpper()) {
            ui->cboBrokerType->setCurrentIndex(i);
            break;
        }
    }
    // Keeping empty parts yields at least one element even for an empty address, so fronts.first()
    // below always has something to return.
    const QStringList fronts = customBroker.tradeAddress.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &front : fronts)
        ui->cboTradeServer->addItem(front, front);
    ui->cboTradeServer->setCurrentIndex(0);
    ui->edtTradeServer->setText(fronts.first());
}

void CustomBrokerDialog::addTradeAddressClickedSlot(bool)
{
    const QString text = ui->edtTradeServer->text().trimmed();
    if (text.isEmpty()) {
        MRVMessageBox::critical(tr("交易前置输入错误"), tr("交易前置输入为空"));
        return;
    }
    if (!isFrontAddress(text)) {
        MRVMessageBox::critical(tr("交易前置输入错误"), tr("交易前置输入格式必须为 IP:端口号 形式"));
        return;
    }
    if (ui->cboTradeServer->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        MRVMessageBox::critical(tr("交易前置输入错误"), tr("交易前置输入重复"));
        return;
    }
    const int count = ui->cboTradeServer->count();
    if (count == 0) {
        // The first front becomes current without being copied back into the edit.
        disconnect(m_frontSelection);
        ui->cboTradeServer->addItem(text, text);
        connectFrontSelection();
    } else if (count < maxFronts) {
        // The combo box already has a current item, so adding another does not move the selection
        // and the signal can stay connected.
        ui->cboTradeServer->addItem(text, text);
    } else {
        MRVMessageBox::critical(tr("交易前置数量过多"), tr("交易前置数量最大为10，无法添加"));
    }
    // Reached also when the list is full, whereas the refusals above return early and leave the
    // typed text to be corrected.
    ui->edtTradeServer->clear();
}

void CustomBrokerDialog::deleteTradeAddressClickedSlot(bool)
{
    const int index = ui->cboTradeServer->currentIndex();
    if (index < 0)
        return;
    // Read before the removal, because the index then belongs to another front or to none.
    const QString front = ui->cboTradeServer->itemData(index).toString();
    if (!MRVMessageBox::confirmOkCancel(MRVMessageBox::NoIcon, QString(), tr("删除确认"),
                                        tr("确认删除以下地址?\n%1").arg(front)))
        return;
    ui->cboTradeServer->removeItem(index);
    // Removing the current front selects a neighbour, which the selection slot copies into the
    // edit. After the last front is removed there is none to copy, so the deleted address would
    // remain in the edit without this.
    if (ui->edtTradeServer->text().trimmed() == front)
        ui->edtTradeServer->clear();
}

void CustomBrokerDialog::tradeAddressSelectChangedSlot(int index)
{
    // A combo box without a current item reports -1; the edit then keeps its text.
    if (index < 0)
        return;
    ui->edtTradeServer->setText(ui->cboTradeServer->itemData(index).toString());
}

void CustomBrokerDialog::saveButtonClickedSlot(bool)
{
    const QString name = ui->edtBrokerServerName->text().trimmed();
    if (name.isEmpty()) {
        MRVMessageBox::critical(tr("服务器名称输入错误"), tr("服务器名称输入为空"));
        return;
    }
    const QString id = ui->edtBrokerID->text().trimmed();
    if (id.isEmpty()) {
        MRVMessageBox::critical(tr("经纪商号输入错误"), tr("经纪商号输入为空"));
        return;
    }
    // Only fronts already added to the combo box count; an address merely typed into the edit is
    // not saved.
    if (ui->cboTradeServer->count() == 0) {
        MRVMessageBox::critical(tr("交易前置输入错误"), tr("交易前置尚未添加"));
        return;
    }
    QStringList fronts;
    for (int i = 0; i < ui->cboTradeServer->count(); ++i)
        fronts << ui->cboTradeServer->itemData(i).toString();

    MRVUserManager *user = MRVUserManager::instance();
    MRVHttpCustomBroker record;
    record.serverName = name;
    record.serverType = ui->cboBrokerType->currentData().toString();
    record.tradeAddress = fronts.join(QLatin1Char(','));
    record.valid = 1;

    // Every path through this block returns, so the code after it runs only for an edit.
    if (editMode == 0) {
        record.id = 0;
        record.userId = user->getUserId();
        record.brokerId = id;
        const auto asked = MRVLedgerAdd::add(
            this, MRVUserManager::customBrokerAddPath(), record, tr("添加自定义服务器"),
            tr("上次添加的服务器“%1”没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
               "再次添加，它可能保存两次。仍要再次添加吗？")
                .arg(name));
        // An empty result ends the save without a further box, and the form stays open.
        if (!asked)
            return;
        const MRVWriteLedger::Added<MRVHttpCustomBroker> &added = *asked;
        if (added.outcome == MRVWriteLedger::Unreadable) {
            MRVMessageBox::critical(tr("添加错误"), tr("无法确认上次添加的服务器是否已经保存，请稍后再试"));
            return;
        }
        // Unsure: the next add of the server, from any dialog, reads the stored ones first.
        if (!added.isStored()) {
            MRVMessageBox::critical(tr("添加错误"), MRVLedgerAdd::notStoredText(added, tr("服务器“%1”").arg(name)));
            return;
        }
        MRVHttpCustomBrokerResult result;
        static_cast<MRVHttpResult &>(result) = added.head;
        // From here on the stored record counts, not the one sent: the sent id was 0, and the
        // stored brokerId can carry a prefix.
        result.data = added.stored;
        if (added.late && (added.stored.serverType != record.serverType || added.stored.tradeAddress != record.tradeAddress)) {
            // Stored late as first sent: changed to what the form now says, the user centre's prefix kept.
            MRVHttpCustomBroker wanted = record;
            // The update has to name the stored record, as record.id is still 0.
            wanted.id = added.stored.id;
            wanted.brokerId = added.stored.brokerId;
            const MRVHttpResult updated = MRVHttpUserCenter::updateCustomBroker(wanted, user->getToken());
            if (updated.isSuccess()) {
                result.data = wanted;
            } else {
                // The add itself went through, so the list takes the record as it is stored. The
                // dialog is accepted despite the error box, which makes the opener rebuild its
                // table with the new broker.
                user->addCustomBroker(added.stored);
                MRVMessageBox::critical(tr("修改错误"), MRVHttpResultText::failureText(updated));
                accept();
                return;
            }
        }
        user->addCustomBroker(result.data);
        MRVMessageBox::information(tr("添加成功"), tr("自定义服务器添加成功"));
        accept();
        return;
    }

    record.id = customBroker.id;
    record.userId = customBroker.userId;
    // With "77,9999" stored and 8888 typed, left(comma + 1) gives "77," and the result is
    // "77,8888". Without a comma the typed number stands alone.
    const int comma = customBroker.brokerId.indexOf(QLatin1Char(','));
    // The stored prefix before the first comma is the user centre's; an edit keeps it.
    record.brokerId = comma < 0 ? id : customBroker.brokerId.left(comma + 1) + id;
    MRVHttpResult result;
    {
        LoadingGuard loading(this);
        result = MRVHttpUserCenter::updateCustomBroker(record, user->getToken());
    }
    if (!result.isSuccess()) {
        MRVMessageBox::critical(tr("修改错误"), MRVHttpResultText::failureText(result));
        return;
    }
    // Done only after the user centre accepted the change and before accept(), since the opener
    // rebuilds its table from this list.
    user->updateCustomBroker(record);
    MRVMessageBox::information(tr("修改成功"), tr("自定义服务器修改成功"));
    accept();
}

