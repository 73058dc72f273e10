#pragma once

#include <QProxyStyle>

// The look of a tab bar standing on the side of a tab widget: every tab 30 x 70 pixels, labels
// painted horizontally, flat, the selected tab white with blue bold text, a hovered tab bold.
class CustomTabStyle : public QProxyStyle
{
public:
    CustomTabStyle();

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};
