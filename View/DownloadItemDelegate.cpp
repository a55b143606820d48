/*
 * Draws each download row in fixed zones measured from the row's right edge: the video mark and
 * title on the left, then by state a zone with a mark and progress bar or error text, and a right
 * zone with the remaining time or duration. paint reads every text through the list model's roles
 * and the hovered row through its parent's property, so the parent decides which row leaves room
 * for its buttons. The images are loaded once, at the first paint.
 */
#include "View/DownloadItemDelegate.h"

#include "View/DownloadListModel.h"
#include "ViewModel/DownloadItemViewModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace View {

namespace {

using State = ViewModel::DownloadItemViewModel::State;

// Distances from the row's edges.
constexpr int margin = 6;
constexpr int gap = 3;
// For a row whose right edge R is 599, the state zone starts at 389 and its bar ends at 508, and
// the right zone runs from 509 to 592, so the two zones never overlap.
constexpr int stateAreaFromRight = 210;
constexpr int stateAreaEndFromRight = 91;
constexpr int rightAreaFromRight = 90;
constexpr int rightAreaEndFromRight = 7;

// Any value not of the item's own state type, including the empty variant of a missing item,
// counts as None and so draws no state zone.
State stateOf(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<State>())
        return value.value<State>();
    return ViewModel::DownloadItemViewModel::None;
}

} // namespace

DownloadItemDelegate::DownloadItemDelegate(QObject* parent) : QItemDelegate(parent) {}

void DownloadItemDelegate::loadImages() const
{
    // The flag and pixmaps are mutable because paint is const; the guard keeps the images from
    // being reloaded on every row.
    if (imagesLoaded_)
        return;
    video_ = QPixmap(QStringLiteral(":/image/item-video"));
    download_ = QPixmap(QStringLiteral(":/image/item-download"));
    paused_ = QPixmap(QStringLiteral(":/image/item-paused"));
    error_ = QPixmap(QStringLiteral(":/image/item-error"));
    imagesLoaded_ = true;
}

QSize DownloadItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    // One text line plus the top and bottom margin: a 16-pixel font gives 28-pixel rows, while the
    // width stays the base delegate's.
    size.setHeight(QFontMetrics(option.font).height() + 2 * margin);
    return size;
}

void DownloadItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    loadImages();

    const QString title = index.data(DownloadListModel::TitleRole).toString();
    const QString duration = index.data(DownloadListModel::DurationRole).toString();
    const int progress = index.data(DownloadListModel::ProgressRole).toInt();
    const QString remaining = index.data(DownloadListModel::RemainingTimeRole).toString();
    const State state = stateOf(index.data(DownloadListModel::StateRole));

    QStyleOptionViewItem opt = option;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    opt.textElideMode = Qt::ElideRight;
    opt.fontMetrics = QFontMetrics(opt.font);

    // A parent without a controlAreaIndex value, or one returning -1, hovers no row, since row
    // numbers start at 0.
    int hoveredRow = -1;
    if (parent()) {
        const QVariant value = parent()->property("controlAreaIndex");
        if (value.isValid())
            hoveredRow = value.toInt();
    }
    const bool hovered = hoveredRow == index.row();

    const QRect& r = opt.rect;
    const int L = r.left();
    const int T = r.top();
    const int R = r.right();
    const int B = r.bottom();
    const int lineHeight = opt.fontMetrics.height();

    drawBackground(painter, opt, index);

    painter->drawPixmap(L + margin, T + margin, video_);

    // The title is cut short before the state zone for rows that draw one, before the right zone
    // for finished or hovered rows, and otherwise runs to the row's end.
    int titleRight = R;
    if (state == ViewModel::DownloadItemViewModel::Download ||
        state == ViewModel::DownloadItemViewModel::Pause ||
        state == ViewModel::DownloadItemViewModel::Error)
        titleRight = R - stateAreaFromRight;
    else if (state == ViewModel::DownloadItemViewModel::Done || hovered)
        titleRight = R - rightAreaFromRight;
    const QRect titleRect(QPoint(L + margin + video_.width() + gap, T + margin),
                          QPoint(titleRight, B));
    drawDisplay(painter, opt, titleRect, title);

    // Set after the title is drawn, so only the title keeps the normal text colour; rightOpt below
    // copies this dimmed palette.
    const QColor textColor = opt.palette.color(QPalette::Window).darker(200);
    opt.palette.setColor(QPalette::Text, textColor);

    const QRect rightArea(QPoint(R - rightAreaFromRight, T + margin),
                          QPoint(R - rightAreaEndFromRight, B));
    QStyleOptionViewItem rightOpt = opt;
    rightOpt.displayAlignment = Qt::AlignRight | Qt::AlignTop;

    switch (state) {
    case ViewModel::DownloadItemViewModel::Download:
    case ViewModel::DownloadItemViewModel::Pause: {
        const QPixmap& mark =
            state == ViewModel::DownloadItemViewModel::Download ? download_ : paused_;
        const int x = R - stateAreaFromRight;
        // Centres the mark on the first text line: a 16-pixel line and an 11-pixel mark give an
        // offset of (16 - 1 - 11) / 2 = 2.
        painter->drawPixmap(x, T + margin + (lineHeight - 1 - mark.height()) / 2, mark);

        QStyleOptionProgressBar bar;
        bar.rect = QRect(QPoint(x + mark.width() + gap, T + margin),
                         QPoint(R - stateAreaEndFromRight, T + margin + lineHeight - 1));
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = progress;
        bar.textVisible = false;
        // Drawn through the application style with no widget; the range of 0 to 100 reads progress
        // as a percentage.
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);

        // On the hovered row the right zone holds the row buttons, so the text is left out.
        if (!hovered)
            drawDisplay(painter, rightOpt, rightArea, remaining);
        break;
    }
    case ViewModel::DownloadItemViewModel::Done:
        if (!hovered)
            drawDisplay(painter, rightOpt, rightArea, duration);
        break;
    case ViewModel::DownloadItemViewModel::Error: {
        const int x = R - stateAreaFromRight;
        painter->drawPixmap(x, T + margin + (lineHeight - 1 - error_.height()) / 2, error_);
        const QRect textRect(QPoint(x + error_.width() + gap, T + margin),
                             QPoint(R - stateAreaEndFromRight, B));
        // Drawn with the dimmed palette, unlike the title.
        drawDisplay(painter, opt, textRect, tr("Error"));
        break;
    }
    default:
        break;
    }

    // The focus frame comes last so it lies over everything drawn before it.
    drawFocus(painter, opt, opt.rect);
}

} // namespace View
