#include "form/timecondorder/timecondordersettingdetaildialog.h"

TimeCondOrderSettingDetailDialog::TimeCondOrderSettingDetailDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("时间条件单规则设定"));
}
