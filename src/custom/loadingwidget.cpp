/*
 * Animates a ring of dots by shifting sizes over fixed positions. A resize computes one centre and
 * one radius per dot; the timer then repaints, and each paint moves the radii one place along the
 * centres. The setters only store values, so count and diameters must be set before the resize
 * event that lays out the dots.
 */
#include "custom/loadingwidget.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

LoadingWidget::LoadingWidget(QWidget *parent)
    : QWidget(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &LoadingWidget::refresh);
}

void LoadingWidget::setDotCount(int count)
{
    m_dotCount = count;
}

void LoadingWidget::setColor(const QColor &color)
{
    m_color = color;
}

void LoadingWidget::setMaxDotDiameter(float diameter)
{
    m_maxDotDiameter = diameter;
}

void LoadingWidget::setMinDotDiameter(float diameter)
{
    m_minDotDiameter = diameter;
}

void LoadingWidget::start()
{
    m_timer.setInterval(m_interval);
    m_timer.start();
}

void LoadingWidget::refresh()
{
    repaint();
}

void LoadingWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutDots();
}

void LoadingWidget::layoutDots()
{
    m_radii.clear();
    m_centres.clear();
    // With fewer than two dots there is no size step; nothing sensible to draw.
    if (m_dotCount < 2)
        return;
    m_side = static_cast<float>(qMin(width(), height()));
    const float half = m_side / 2;
    // Half the largest dot and one more pixel are kept free at the edge: with a side of 100 and a
    // largest diameter of 8 the ring radius is 50 - 4 - 1 = 45.
    m_ringRadius = half - m_maxDotDiameter / 2 - 1;
    const float shrink = (m_maxDotDiameter - m_minDotDiameter) / static_cast<float>(m_dotCount - 1) / 2;
    const float angleStep = 360.0f / static_cast<float>(m_dotCount);
    for (int i = 0; i < m_dotCount; ++i) {
        m_radii.append(m_maxDotDiameter / 2 - static_cast<float>(i) * shrink);
        const double angle = qDegreesToRadians(static_cast<double>(-angleStep * static_cast<float>(i)));
        m_centres.append(QPointF(static_cast<float>(half + m_ringRadius * std::cos(angle)),
                                 static_cast<float>(half - m_ringRadius * std::sin(angle))));
    }
}

void LoadingWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_color);
    painter.setBrush(QBrush(m_color, Qt::SolidPattern));
    const int count = m_centres.size();
    for (int i = 0; i < count; ++i) {
        // At step 1 centre 1 takes radius 0, the largest, and centre 0 takes radius 1. Adding
        // count keeps the index from going negative when i exceeds the step.
        const float radius = m_radii.at((m_step + count - i) % count);
        painter.drawEllipse(m_centres.at(i), radius, radius);
    }
    ++m_step;
    if (count > 0)
        m_step %= count;
}

LoadingWidget *showLoading(QWidget *parent, int width, int height, float maxDotDiameter, float minDotDiameter)
{
    auto *widget = new LoadingWidget(parent);
    widget->setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    widget->setWindowModality(Qt::ApplicationModal);
    // A hidden widget gets its resize event when it is first shown, so the diameters set after the
    // size still reach the layout.
    widget->setFixedSize(width, height);
    widget->setMaxDotDiameter(maxDotDiameter);
    widget->setMinDotDiameter(minDotDiameter);
    widget->start();
    return widget;
}
