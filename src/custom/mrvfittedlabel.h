#pragma once

#include <QLabel>

// A one-line label of a figure that may be wider than the room a strip has for it: shown whole when
// it fits, else cut at its end with "…" (MRVFittedText), so that a cut number never reads as
// another. Its minimum is a few characters, so that a long figure or name does not widen its
// window; a cut text is said in full, bounded, in its tooltip.
class MRVFittedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit MRVFittedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as the label shows it at its present width.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
