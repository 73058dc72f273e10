#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

// Every window of the terminal opens within its screen's available area (the screen less the task
// bar) with its buttons reachable: an event filter on the application fits each top-level window as
// it is shown, so a window added later fits without a line of its own.
// - A window larger than the area is made smaller; a minimum size larger than the area is lowered
//   to it.
// - A window whose laid-out contents need more than the area gets them in a scroll area (a main
//   window its central widget), so what does not fit is scrolled to, not cut off the screen.
// - A window whose frame reaches past the area is moved into it; one never placed is centred in
//   it. A dialog shown for the first time is only sized: Qt centres it over its parent, within the
//   screen.
class MRVScreenFit : public QObject
{
    Q_OBJECT
public:
    // Idempotent; the filter lives as long as the application object.
    static void install();

    // Fits a window to the available area of the screen it is on (its parent's, or the primary).
    static void fit(QWidget *window);
    // Fits a window to a given available area, in the window's logical pixels.
    static void fitInto(QWidget *window, const QRect &available);

    // The frame around a window: a title bar and borders as wide as common desktops draw them, or
    // the window system's own where that is wider.
    static QMargins frameOf(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MRVScreenFit(QObject *parent);
    static void fitInto(QWidget *window, const QRect &available, bool opening);
};
