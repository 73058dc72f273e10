#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

class MRVWorkThread;
class QLabel;
class QTimer;

// The login dialog's advertisement area: downloads the images of the addresses it is given in a
// worker thread, then shows them one at a time stretched over the area, the next every interval,
// with a row of indicators at the lower left; a click on an indicator shows its image.
class MRVAdsWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int interval READ getInterval WRITE setInterval)
    Q_PROPERTY(QSize bannerFixedSize READ getBannerFixedSize WRITE setBannerFixedSize)
    Q_PROPERTY(QString imageNames READ getImageNames WRITE setImageNames)
    Q_PROPERTY(BannerStyle bannerStyle READ getBannerStyle WRITE setBannerStyle)
public:
    enum BannerStyle { BannerStyle_Min = 0, BannerStyle_Num = 1 };
    Q_ENUM(BannerStyle)

    explicit MRVAdsWidget(QWidget *parent = nullptr);
    ~MRVAdsWidget() override;

    int getInterval() const { return interval; }
    QSize getBannerFixedSize() const { return bannerFixedSize; }
    QString getImageNames() const { return imageNames; }
    BannerStyle getBannerStyle() const { return bannerStyle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The indicator row holds this many; a longer list from the server is cut to its head.
    static constexpr int maxImages = 10;
    // Starts the download of these addresses (the first maxImages); the images show when it ends.
    void downloadImages(const QStringList &urls);
    // The addresses last handed over.
    QStringList imageUrls() const { return m_urls; }
    // The time-out of one download (tests shorten it).
    void setDownloadTimeoutMs(int ms) { m_downloadTimeoutMs = ms; }

    int getCurrentIndex() const { return currentIndex; }
    QList<QLabel *> indicators() const { return labels; }
    QWidget *background() const { return widgetBg; }
    QTimer *rotationTimer() const { return timer; }

public slots:
    void initWidget();
    void initForm();
    void downloadImagesFinished(const QStringList &names);
    void setImageNames(const QString &imageNames);
    void changedAds();
    void changedAds(QLabel *lab);
    void setInterval(int interval);
    void setBannerFixedSize(const QSize &bannerFixedSize);
    void setBannerStyle(MRVAdsWidget::BannerStyle bannerStyle);

signals:
    // The image list was rebuilt from a finished download (tests wait on it).
    void imagesShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int interval = 3000;
    QSize bannerFixedSize = QSize(20, 20);
    QString imageNames;
    BannerStyle bannerStyle = BannerStyle_Num;

    int currentIndex = 0;
    QTimer *timer = nullptr;
    QList<QLabel *> labels;
    QStringList names;
    QWidget *widgetBg = nullptr;
    QWidget *widgetBanner = nullptr;

    QStringList m_urls;
    int m_downloadTimeoutMs;
    QPointer<MRVWorkThread> m_thread;
};
