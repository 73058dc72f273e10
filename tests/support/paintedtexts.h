#pragma once

// The texts a widget paints, as the screen would get them: a recording paint engine sees every text
// with the font it is drawn in, where it starts and the clip it is drawn under (the painter clips a
// text wider than its cell to the cell).
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <limits>

struct PaintedText
{
    QString text;
    double width = 0;     // its advance in the font it is drawn in
    double clipWidth = 0; // the clip's width then; infinite without a clip
    double left = 0;      // where it starts across, in the painted widget's pixels
};

class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        const QPaintEngine::DirtyFlags dirty = state.state();
        if (dirty & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
        if (dirty & QPaintEngine::DirtyClipEnabled && !state.isClipEnabled())
            m_clip = unclipped();
        QRectF area;
        if (dirty & QPaintEngine::DirtyClipPath)
            area = state.clipPath().boundingRect();
        else if (dirty & QPaintEngine::DirtyClipRegion)
            area = state.clipRegion().boundingRect();
        else
            return;
        switch (state.clipOperation()) {
        case Qt::NoClip: m_clip = unclipped(); break;
        case Qt::ReplaceClip: m_clip = area.width(); break;
        case Qt::IntersectClip: m_clip = std::min(m_clip, area.width()); break;
        }
    }
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        texts << PaintedText{item.text(), QFontMetricsF(item.font()).horizontalAdvance(item.text()), m_clip,
                             m_transform.map(at).x()};
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}

    QList<PaintedText> texts;

private:
    static double unclipped() { return std::numeric_limits<double>::infinity(); }
    double m_clip = unclipped();
    QTransform m_transform;
};

class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QSize &size)
        : m_size(size)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<PaintedText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX:
        case PdmPhysicalDpiX: return qRound(screen->logicalDotsPerInchX());
        case PdmDpiY:
        case PdmPhysicalDpiY: return qRound(screen->logicalDotsPerInchY());
        case PdmDepth: return 32;
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize m_size;
    mutable RecordingEngine m_engine;
};

// The texts a widget and its children paint.
inline QList<PaintedText> paintedTexts(QWidget *widget)
{
    RecordingDevice device(widget->size());
    QPainter painter(&device);
    widget->render(&painter);
    painter.end();
    return device.texts();
}
