#pragma once

#include <QStringList>
#include <QWidget>

// The login dialog's advertisement area. This stand-in keeps the image addresses it is handed; the
// rotating banner that downloads and shows them takes its place later with the same interface.
class MRVAdsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MRVAdsWidget(QWidget *parent = nullptr);

    // Starts showing the images at these addresses (the stand-in only keeps them).
    void downloadImages(const QStringList &urls);
    QStringList imageUrls() const { return m_urls; }

private:
    QStringList m_urls;
};
