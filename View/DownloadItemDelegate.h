#pragma once

#include <QItemDelegate>
#include <QPixmap>

namespace View {

// Paints one row of the download list from the list model's roles: the video mark, the title, and
// by state a progress bar with the remaining time, the duration, or an error mark. The row under
// the mouse (the owner's "controlAreaIndex") keeps its right end free for the row buttons.
class DownloadItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit DownloadItemDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    void loadImages() const;

    // Made at the first paint, when the application object surely exists, then kept.
    mutable bool imagesLoaded_ = false;
    mutable QPixmap video_;
    mutable QPixmap download_;
    mutable QPixmap paused_;
    mutable QPixmap error_;
};

} // namespace View
