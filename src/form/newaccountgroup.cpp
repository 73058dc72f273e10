/*
 * Builds the dialog and sets its title, nothing more.
 */
#include "form/newaccountgroup.h"

NewAccountGroup::NewAccountGroup(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("新建账户组"));
}
