#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

// A one-line label that runs its text from right to left, like a ticker, when the plain text is
// wider than the label. A text that fits, a rich text and a pixmap show as in a QLabel.
class MRVScrollLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 200;
    static constexpr int defaultStep = 10;

    explicit MRVScrollLabel(QWidget *parent = nullptr);
    ~MRVScrollLabel() override;

    // State for tests.
    bool isRunning() const { return m_timerId != -1; }
    int timerId() const { return m_timerId; }
    int offset() const { return m_offset; }
    int interval() const { return m_interval; }
    int step() const { return m_step; }
    bool isScrolling() const { return m_scrolling; }

public slots:
    void setText(const QString &txt);
    // Stops a running scroll as well: the pixmap stands still.
    void setPixmap(const QPixmap &pix);
    void setspeed(int sp, int st);
    void setspeed(int sp);
    void setspeed();

protected:
    void timerEvent(QTimerEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void restartScroll();
    void stopTimer();

    int m_timerId = -1;
    int m_textWidth = 0;
    int m_interval = defaultIntervalMs;
    int m_step = defaultStep;
    int m_offset = 0;
    QString m_spacer;
    int m_spacerWidth = 0;
    bool m_scrolling = false;
};
