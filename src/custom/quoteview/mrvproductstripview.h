#pragma once

#include "custom/quoteview/mrvquoteviewbase.h"
#include "model/mrvproductmodel.h"

#include <QColor>
#include <QFont>
#include <QList>

// The one-row strip of product tabs above a quote table, shared by the futures and the option
// quote lists. Tabs that do not fit are reached through "<<<" and ">>>" at the two ends; choosing a
// tab is reported to the host through announce().
class MRVProductStripView : public MRVQuoteViewBase
{
public:
    struct Tab
    {
        int productIndex = -1; // -1: the main-contract tab
        QRect rect;            // laid out from the strip's left end
        QString text;
        QString code;
        int main = 0;
    };
    struct VisibleTab
    {
        int position = 0;
        QRect rect; // shifted into view
    };

    explicit MRVProductStripView(QWidget *parent);

    void setProductList(const QList<MRVProductModel> &products, bool showMainTab);

    void calculateLayout() override;
    void draw(QPainter *painter) override;
    bool mousePress(int x, int y) override;
    bool mouseDoubleClick(int x, int y) override;
    void mouseWheel(int) override {}
    void keyPress(QKeyEvent *) override {}

    // Style, set by the host: the arrow width is also the strip's height.
    int m_arrowWidth = 28;
    QColor m_backgroundColor;
    QColor m_textColor;
    QColor m_selectedColor;
    QColor m_selectedTextColor;
    QFont m_font;

    int selectedTab() const { return m_selectedTab; }
    int firstVisibleTab() const { return m_firstVisibleTab; }
    const QList<Tab> &tabs() const { return m_tabs; }
    const QList<VisibleTab> &visibleTabs() const { return m_visibleTabs; }
    bool canScrollLeft() const { return m_canScrollLeft; }
    bool canScrollRight() const { return m_canScrollRight; }
    QRect leftArrowRect() const { return m_leftArrowRect; }
    QRect rightArrowRect() const { return m_rightArrowRect; }

protected:
    // Tells the host's listener about a chosen tab; nothing while no listener is set.
    virtual void announce(const QString &code, const QString &text) = 0;
    // Whether a new product list reports its selected tab at once.
    virtual bool announcesNewList() const = 0;

private:
    void layoutTabs();
    void layoutVisibleTabs();
    QRect stripRect() const { return viewRect(); }

    QList<MRVProductModel> m_products;
    QList<Tab> m_tabs;
    QList<VisibleTab> m_visibleTabs;
    int m_selectedTab = -1;
    int m_firstVisibleTab = 0;
    bool m_showMainTab = false;
    bool m_canScrollLeft = false;
    bool m_canScrollRight = false;
    QRect m_leftArrowRect;
    QRect m_rightArrowRect;
};

// A strip that reports to one kind of listener; AnnounceNewList: whether a new product list
// reports its selected tab at once.
template<typename Listener, bool AnnounceNewList>
class MRVProductStripOf : public MRVProductStripView
{
public:
    explicit MRVProductStripOf(QWidget *parent)
        : MRVProductStripView(parent)
    {
    }
    void setProductViewListener(Listener *listener) { m_listener = listener; }

protected:
    void announce(const QString &code, const QString &text) override
    {
        if (m_listener)
            m_listener->productSelected(code, text);
    }
    bool announcesNewList() const override { return AnnounceNewList; }

private:
    Listener *m_listener = nullptr;
};
