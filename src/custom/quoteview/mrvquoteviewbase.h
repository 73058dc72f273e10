#pragma once

#include "custom/mrvpaintedviewbase.h"

class QKeyEvent;
class QPainter;

// Base of the self-painted quote views. A view is neither laid out nor painted by Qt: its container
// gives it an area in the container's coordinates, paints it with the container's painter and hands
// it mouse, wheel and key input as plain calls. After setViewRect the caller runs calculateLayout.
class MRVQuoteViewBase : public MRVPaintedViewBase
{
    Q_OBJECT
public:
    explicit MRVQuoteViewBase(QWidget *parent);

    virtual void calculateLayout() = 0;
    virtual void draw(QPainter *painter) = 0;
    // True when the view took the press (the point lies in its area).
    virtual bool mousePress(int x, int y) = 0;
    virtual bool mouseDoubleClick(int x, int y) = 0;
    // degrees: the Qt wheel delta divided by 8.
    virtual void mouseWheel(int degrees) = 0;
    virtual void keyPress(QKeyEvent *event) = 0;

protected:
    // Paging back by whole items (tabs, columns): walking from item `from` towards item 0 and adding
    // up widths, the first item at which the sum reaches `span`; 0 when it never does.
    template<typename WidthAt>
    static int pageBackStart(int from, int span, WidthAt widthAt)
    {
        int sum = 0;
        for (int i = from; i >= 0; --i) {
            sum += widthAt(i);
            if (sum >= span)
                return i;
        }
        return 0;
    }
};

// Told by a product strip which product the user chose (the code "MAIN" for the main-contract tab).
class IProductViewListener
{
public:
    virtual ~IProductViewListener() = default;
    virtual void productSelected(const QString &productId, const QString &productName) = 0;
};

// The option strip's listener, of the same shape.
class IOptionProductViewListener
{
public:
    virtual ~IOptionProductViewListener() = default;
    virtual void productSelected(const QString &productId, const QString &productName) = 0;
};
