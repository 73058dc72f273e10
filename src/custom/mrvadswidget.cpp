#include "custom/mrvadswidget.h"

MRVAdsWidget::MRVAdsWidget(QWidget *parent)
    : QWidget(parent)
{
}

void MRVAdsWidget::downloadImages(const QStringList &urls)
{
    m_urls = urls;
}
