#pragma once

#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "rest/mrvhttpresulttext.h"
#include "service/mrvwriteledger.h"

#include <QCoreApplication>

#include <optional>

class QWidget;

// A dialog's add through the session's write ledger: sent under the busy indicator over the dialog;
// where an earlier add of the same record got no answer and is not found stored, the trader is
// asked before it goes out again, as a second one may be stored twice. Empty when the trader says no.
class MRVLedgerAdd
{
public:
    template <typename Record>
    static std::optional<MRVWriteLedger::Added<Record>> add(QWidget *dialog, const MRVWriteLedger::Path<Record> &path,
                                                            const Record &record, const QString &title,
                                                            const QString &askAgain)
    {
        MRVWriteLedger *ledger = MRVWriteLedger::instance();
        MRVWriteLedger::Added<Record> added;
        {
            LoadingGuard loading(dialog);
            added = ledger->add(path, record);
        }
        if (added.outcome != MRVWriteLedger::Pending)
            return added;
        if (!MRVMessageBox::confirmYesNo(title, askAgain))
            return std::nullopt;
        LoadingGuard loading(dialog);
        return ledger->add(path, record, true);
    }

    // The failure of a write that got no answer. Whether it timed out (500) or its connection
    // dropped before any answer (0), the trader reads the same words: the status tells nothing more.
    static QString unansweredText()
    {
        MRVHttpResult unanswered;
        unanswered.statusCode = 500;
        return MRVHttpResultText::failureText(unanswered);
    }

    // What the trader is told of an add that got no answer and is not found stored: the failure,
    // and that the record (what) may yet be stored, which the next add of it checks before it sends.
    static QString unsureText(const MRVHttpResult &head, const QString &what)
    {
        Q_UNUSED(head)
        return QCoreApplication::translate("MRVLedgerAdd", "%1，%2可能已经保存，再次添加时会先核对")
            .arg(unansweredText(), what);
    }

    // What the trader is told of an add not stored: the unsure words where it got no answer, else
    // the failure as the user centre gave it.
    template <typename Record>
    static QString notStoredText(const MRVWriteLedger::Added<Record> &added, const QString &what)
    {
        return added.outcome == MRVWriteLedger::Unsure ? unsureText(added.head, what)
                                                       : MRVHttpResultText::failureText(added.head);
    }
};
