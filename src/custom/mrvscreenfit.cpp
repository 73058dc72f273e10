#include "custom/mrvscreenfit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

MRVScreenFit *&theInstance()
{
    static MRVScreenFit *fit = nullptr;
    return fit;
}

const char *const scrolledProperty = "mrvScreenFitScrolled";

bool isFitted(const QWidget *window)
{
    if (!window || !window->isWindow())
        return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        break;
    }
    return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Qt's own dialogs size and lay themselves out; their contents stay where they put them.
bool laysItselfOut(const QWidget *window)
{
    for (const char *kind : {"QMessageBox", "QFileDialog", "QInputDialog", "QProgressDialog", "QColorDialog",
                             "QFontDialog", "QErrorMessage", "QWizard", "QDockWidget"}) {
        if (window->inherits(kind))
            return true;
    }
    return false;
}

QScrollArea *newScrollArea(QWidget *window, QWidget *contents)
{
    auto *scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("screenFitScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(contents);
    // The window's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    contents->setAutoFillBackground(false);
    return scroll;
}

// Puts what the window lays out into a scroll area; false when that cannot be done.
bool scrollContents(QWidget *window)
{
    if (window->property(scrolledProperty).toBool())
        return true;
    if (laysItselfOut(window))
        return false;
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        if (!main->centralWidget())
            return false;
        QWidget *central = main->takeCentralWidget();
        QScrollArea *scroll = newScrollArea(main, central);
        main->setCentralWidget(scroll);
        // Taken from the window, the central widget was hidden; a child added to a window already
        // shown is not shown with it.
        central->show();
        scroll->show();
    } else {
        QLayout *layout = window->layout();
        if (!layout)
            return false;
        auto *contents = new QWidget;
        contents->setObjectName(QStringLiteral("screenFitContents"));
        // Takes the layout, and the widgets it lays out, from the window.
        contents->setLayout(layout);
        auto *outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        QScrollArea *scroll = newScrollArea(window, contents);
        outer->addWidget(scroll);
        // A child added to a window already shown is not shown with it.
        contents->show();
        scroll->show();
    }
    window->setProperty(scrolledProperty, true);
    return true;
}

QSize laidOutMinimum(QWidget *window)
{
    QLayout *layout = window->layout();
    return layout ? layout->totalMinimumSize() : window->minimumSize();
}

bool exceeds(const QSize &size, const QSize &room)
{
    return size.width() > room.width() || size.height() > room.height();
}

QScreen *screenOf(const QWidget *window)
{
    if (QWindow *handle = window->windowHandle()) {
        if (handle->screen())
            return handle->screen();
    }
    if (QWidget *parent = window->parentWidget()) {
        if (QWindow *handle = parent->window()->windowHandle()) {
            if (handle->screen())
                return handle->screen();
        }
    }
    if (window->testAttribute(Qt::WA_Moved)) {
        if (QScreen *at = QGuiApplication::screenAt(window->geometry().center()))
            return at;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

MRVScreenFit::MRVScreenFit(QObject *parent)
    : QObject(parent)
{
}

void MRVScreenFit::install()
{
    if (theInstance())
        return;
    auto *app = QCoreApplication::instance();
    Q_ASSERT(app);
    theInstance() = new MRVScreenFit(app);
    app->installEventFilter(theInstance());
}

bool MRVScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    // The program's show, before the window reaches the screen; a window system's show (a restore
    // from the task bar) keeps what the trader left.
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (isFitted(window)) {
            if (QScreen *screen = screenOf(window))
                fitInto(window, screen->availableGeometry(), true);
        }
    }
    return QObject::eventFilter(watched, event);
}

void MRVScreenFit::fit(QWidget *window)
{
    if (!isFitted(window))
        return;
    if (QScreen *screen = screenOf(window))
        fitInto(window, screen->availableGeometry(), false);
}

void MRVScreenFit::fitInto(QWidget *window, const QRect &available)
{
    fitInto(window, available, false);
}

QMargins MRVScreenFit::frameOf(const QWidget *window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    // Windows 10 and 11 draw a 31-pixel title bar and 8-pixel borders (in logical pixels at any
    // scale); the window system's own frame counts where it is wider.
    QMargins frame(8, 31, 8, 8);
    if (QWindow *handle = window->windowHandle()) {
        const QMargins known = handle->frameMargins();
        frame = QMargins(qMax(frame.left(), known.left()), qMax(frame.top(), known.top()),
                         qMax(frame.right(), known.right()), qMax(frame.bottom(), known.bottom()));
    }
    return frame;
}

void MRVScreenFit::fitInto(QWidget *window, const QRect &available, bool opening)
{
    if (!isFitted(window) || available.isEmpty())
        return;
    const QMargins frame = frameOf(window);
    const QSize room = available.marginsRemoved(frame).size();
    if (room.isEmpty())
        return;

    if (QLayout *layout = window->layout())
        layout->activate();
    if (exceeds(laidOutMinimum(window), room) && scrollContents(window))
        window->layout()->activate();
    // The area is the most a window can have, whatever minimum it asks for.
    const QSize minimum = window->minimumSize();
    if (exceeds(minimum, room))
        window->setMinimumSize(minimum.boundedTo(room));
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);

    // A dialog's first show centres it over its parent within the screen (Qt's own placing).
    const bool placed = window->testAttribute(Qt::WA_Moved);
    if (opening && !placed && qobject_cast<QDialog *>(window))
        return;
    const QPoint at = window->frameGeometry().topLeft();
    QRect outline(at, window->size().grownBy(frame));
    if (opening && !placed) {
        outline.moveCenter(available.center());
    } else {
        if (outline.right() > available.right())
            outline.moveRight(available.right());
        if (outline.bottom() > available.bottom())
            outline.moveBottom(available.bottom());
    }
    if (outline.left() < available.left())
        outline.moveLeft(available.left());
    if (outline.top() < available.top())
        outline.moveTop(available.top());
    if (outline.topLeft() != at)
        window->move(outline.topLeft());
}
