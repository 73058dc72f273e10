/*
 * Runs a small slide show fed by a worker thread. downloadImages starts the thread, whose queued
 * result is joined with semicolons and handed to setImageNames, which splits it again and builds
 * one indicator label per name. names and labels therefore share their indexes, and currentIndex
 * points into both. The timer and a click both end in changedAds(QLabel *), which recolours the
 * indicators and sets the background image through a style sheet.
 */
#include "custom/mrvadswidget.h"

#include "custom/mrvworkthread.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

MRVAdsWidget::MRVAdsWidget(QWidget *parent)
    : QWidget(parent)
    , m_downloadTimeoutMs(MRVWorkThread::timeoutMs)
{
    initWidget();
    initForm();
}

MRVAdsWidget::~MRVAdsWidget()
{
    if (timer->isActive())
        timer->stop();
    // A download still running is stopped and waited for: it must not outlive the process's
    // objects it uses.
    if (m_thread) {
        // requestInterruption only sets a flag for the thread to poll, and wait has no time limit,
        // so this blocks until the thread has ended. A deferred delete may have been posted by
        // then; deleting the object here removes that event too.
        m_thread->requestInterruption();
        m_thread->wait();
        delete m_thread.data();
    }
}

QSize MRVAdsWidget::sizeHint() const
{
    return QSize(200, 150);
}

QSize MRVAdsWidget::minimumSizeHint() const
{
    return QSize(20, 15);
}

void MRVAdsWidget::initWidget()
{
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widgetBg = new QWidget(this);
    // The style sheet set in changedAds selects this widget by its object name; under another name
    // no image would show.
    widgetBg->setObjectName(QStringLiteral("widgetBg"));
    verticalLayout->addWidget(widgetBg);

    auto *gridLayout = new QGridLayout(widgetBg);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    widgetBanner = new QWidget(widgetBg);
    widgetBanner->setObjectName(QStringLiteral("widgetBanner"));
    auto *bannerLayout = new QHBoxLayout(widgetBanner);
    bannerLayout->setSpacing(3);
    gridLayout->addWidget(widgetBanner, 1, 0);
    gridLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
}

void MRVAdsWidget::initForm()
{
    interval = 3000;
    bannerFixedSize = QSize(20, 20);
    bannerStyle = BannerStyle_Num;
    imageNames.clear();
    currentIndex = 0;
    timer = new QTimer(this);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, qOverload<>(&MRVAdsWidget::changedAds));
    timer->start();
}

void MRVAdsWidget::downloadImages(const QStringList &urls)
{
    m_urls = urls.mid(0, maxImages);
    auto *thread = new MRVWorkThread(m_urls);
    thread->setTimeoutMs(m_downloadTimeoutMs);
    // Queued, so that the labels are built in this widget's thread whichever thread emits the
    // signal.
    connect(thread, &MRVWorkThread::downloadFinished, this, &MRVAdsWidget::downloadImagesFinished,
            Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater, Qt::DirectConnection);
    // The thread object is deleted after it finishes; the QPointer then turns null and the
    // destructor has nothing to wait for.
    m_thread = thread;
    thread->start(QThread::InheritPriority);
}

void MRVAdsWidget::downloadImagesFinished(const QStringList &names)
{
    setImageNames(names.join(QLatin1Char(';')));
    emit imagesShown();
}

void MRVAdsWidget::setImageNames(const QString &imageNames)
{
    // An empty download result joins to an empty string, which equals the initial imageNames, so
    // no indicator is built for it.
    if (this->imageNames == imageNames)
        return;
    this->imageNames = imageNames;
    // Deleted labels leave the banner layout by themselves, but without clear the list would keep
    // dangling pointers.
    qDeleteAll(labels);
    labels.clear();

    names = imageNames.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (int i = 0; i < names.size(); ++i) {
        auto *label = new QLabel(widgetBanner);
        widgetBanner->layout()->addWidget(label);
        label->setFixedSize(bannerFixedSize);
        label->setAlignment(Qt::AlignCenter);
        label->installEventFilter(this);
        if (bannerStyle == BannerStyle_Num)
            label->setText(QString::number(i + 1));
        labels.append(label);
    }
    changedAds();
}

void MRVAdsWidget::changedAds()
{
    // The timer runs from construction on, so it can fire before there is a list.
    if (names.isEmpty() || labels.isEmpty())
        return;
    // With three names the index goes 0, 1, 2 and back to 0; an index of -1 moves on to 0.
    currentIndex = currentIndex < names.size() - 1 ? currentIndex + 1 : 0;
    changedAds(labels.at(currentIndex));
}

void MRVAdsWidget::changedAds(QLabel *lab)
{
    QString other;
    QString current;
    if (bannerStyle == BannerStyle_Min) {
        other = QStringLiteral("QLabel{background:#4380A8;}");
        current = QStringLiteral("QLabel{background:#084279;}");
    } else if (bannerStyle == BannerStyle_Num) {
        other = QStringLiteral("QLabel{color:#FFFFFF;background:rgba(0,0,0,40);}");
        current = QStringLiteral("QLabel{color:#FFFFFF;background:#0C7FC8;}");
    }
    for (QLabel *label : qAsConst(labels))
        label->setStyleSheet(label == lab ? current : other);
    currentIndex = labels.indexOf(lab);
    // Quoted: a file name cannot end the url() or the rule, whatever the server called it.
    QString file = currentIndex >= 0 && currentIndex < names.size() ? names.at(currentIndex) : QString();
    file.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    widgetBg->setStyleSheet(QStringLiteral("QWidget#widgetBg{border-image:url(\"%1\");}").arg(file));
}

bool MRVAdsWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            // Stopping and starting again gives the clicked image a full interval.
            timer->stop();
            changedAds(label);
            timer->start(interval);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MRVAdsWidget::setInterval(int interval)
{
    if (this->interval == interval)
        return;
    this->interval = interval;
    timer->setInterval(interval);
}

void MRVAdsWidget::setBannerFixedSize(const QSize &bannerFixedSize)
{
    if (this->bannerFixedSize == bannerFixedSize)
        return;
    this->bannerFixedSize = bannerFixedSize;
    for (QLabel *label : qAsConst(labels))
        label->setFixedSize(bannerFixedSize);
}

void MRVAdsWidget::setBannerStyle(MRVAdsWidget::BannerStyle bannerStyle)
{
    if (this->bannerStyle == bannerStyle)
        return;
    // Only the text is touched here; the colours of the new style appear when changedAds next
    // runs.
    this->bannerStyle = bannerStyle;
    if (bannerStyle == BannerStyle_Min) {
        for (QLabel *label : qAsConst(labels))
            label->clear();
    }
}
