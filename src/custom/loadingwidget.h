#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

// The animated ring of dots shown while a window blocks on a user-centre call: the largest dot
// moves one place clockwise per tick, followed by dots of falling size.
class LoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingWidget(QWidget *parent = nullptr);

    // Take effect at the next layout (resize).
    void setDotCount(int count);
    void setColor(const QColor &color);
    void setMaxDotDiameter(float diameter);
    void setMinDotDiameter(float diameter);

    void start();

    QColor color() const { return m_color; }
    float ringRadius() const { return m_ringRadius; }
    const QList<float> &radii() const { return m_radii; }
    const QList<QPointF> &centres() const { return m_centres; }
    bool isAnimating() const { return m_timer.isActive(); }
    int interval() const { return m_interval; }

public slots:
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutDots();

    QColor m_color{49, 177, 190};
    int m_dotCount = 20;
    float m_minDotDiameter = 5;
    float m_maxDotDiameter = 30;
    int m_step = 0;
    int m_interval = 50;
    QTimer m_timer;
    float m_side = 0;
    float m_ringRadius = 0;
    QList<float> m_radii;
    QList<QPointF> m_centres;
};

// A new, not yet shown LoadingWidget child of parent: a frameless application-modal dialog of fixed
// size width x height with the given dot diameters, already animating. The caller shows, hides and
// deletes it.
LoadingWidget *showLoading(QWidget *parent, int width, int height, float maxDotDiameter, float minDotDiameter);

// Shows a busy indicator over parent for the life of the guard (or until close()).
class LoadingGuard
{
public:
    explicit LoadingGuard(QWidget *parent, int width = 100, int height = 100, float maxDotDiameter = 8.0f,
                          float minDotDiameter = 2.0f)
        : m_widget(showLoading(parent, width, height, maxDotDiameter, minDotDiameter))
    {
        m_widget->show();
    }
    ~LoadingGuard() { close(); }
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;
    void close()
    {
        if (m_widget) {
            m_widget->close();
            delete m_widget;
            m_widget = nullptr;
        }
    }

private:
    LoadingWidget *m_widget;
};
