/*
 * Sizes and paints a push button whose icon and text sit side by side or stacked. sizeHint
 * measures the icon and text and combines them by orientation. It then adds the button's own
 * paddings, or, when both paddings are negative, lets the style add its margins. paintEvent draws
 * the bevel, faded by an opacity picked from the button state when the button is flat. It then
 * draws either the style's label or a centred block of icon over text.
 */
#include "Widgets/ExtendedButton.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

ExtendedButton::ExtendedButton(QWidget* parent) : QPushButton(parent)
{
    // The flat frame changes with the mouse; ask for hover repaints whatever the style wants.
    setAttribute(Qt::WA_Hover);
}

// Shared by every setter: an equal value returns at once, while any other value is stored and a
// repaint is scheduled.
template <typename T> void ExtendedButton::assign(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    update();
}

void ExtendedButton::setContentOrientation(Qt::Orientation orientation)
{
    assign(contentOrientation_, orientation);
}

void ExtendedButton::setContentInterval(int interval)
{
    assign(contentInterval_, interval);
}

void ExtendedButton::setHorizontalPadding(int padding)
{
    assign(horizontalPadding_, padding);
}

void ExtendedButton::setVerticalPadding(int padding)
{
    assign(verticalPadding_, padding);
}

void ExtendedButton::setNormalOpacity(int percent)
{
    assign(normalOpacity_, percent);
}

void ExtendedButton::setHoveredOpacity(int percent)
{
    assign(hoveredOpacity_, percent);
}

void ExtendedButton::setPressedOpacity(int percent)
{
    assign(pressedOpacity_, percent);
}

QSize ExtendedButton::sizeHint() const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);

    // Inside a QDialogButtonBox whose style gives buttons icons, room for an icon is kept even
    // when the button has none.
    const bool boxShowsIcons =
        qobject_cast<QDialogButtonBox*>(parentWidget()) != nullptr &&
        style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, this);
    int iw = 0;
    int ih = 0;
    if (!icon().isNull() || boxShowsIcons) {
        // The icon counts 4 pixels wider than it is, so a 16x16 icon takes 20 by 16.
        iw = opt.iconSize.width() + 4;
        ih = std::max(opt.iconSize.height(), 0);
    }

    const QString label = text();
    const bool empty = label.isEmpty();
    const QSize textSize =
        fontMetrics().size(Qt::TextShowMnemonic, empty ? QStringLiteral("XXXX") : label);
    const int tw = textSize.width();
    const int th = textSize.height();

    int w = 0;
    int h = 0;
    if (contentOrientation_ == Qt::Horizontal) {
        if (!empty) {
            // Side by side: an icon of 20x16 and text of 60x14 give 80 by 16.
            w = iw + tw;
            h = std::max(ih, th);
        } else {
            w = iw != 0 ? iw : tw;
            h = ih != 0 ? ih : th;
        }
    } else {
        if (!empty) {
            // Stacked: the same icon and text give max(20, 60) = 60 wide and 14 + 16 = 30 high.
            w = std::max(iw, tw);
            h = ih != 0 ? th + ih : th + contentInterval_;
        } else {
            w = iw != 0 ? iw : std::max(tw, 0);
            h = ih != 0 ? ih : th;
        }
    }
    opt.rect.setSize(QSize(w, h));
    if (menu() != nullptr)
        w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, this);

    // Paddings of its own replace the style's margins; a negative one still counts as it stands.
    if (horizontalPadding_ >= 0 || verticalPadding_ >= 0)
        return QSize(w + 2 * horizontalPadding_, h + 2 * verticalPadding_);

    // globalStrut is deprecated in Qt, so the warning is silenced here; the style's size is then
    // grown to at least the strut.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QSize strut = QApplication::globalStrut();
    QT_WARNING_POP
    return style()
        ->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(w, h), this)
        .expandedTo(strut);
}

void ExtendedButton::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;

    QPainter painter(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);

    // Checked or down beats hovered; with the defaults, a flat button at rest draws its frame at
    // 50 / 100 = 0.5 opacity.
    if (opt.features & QStyleOptionButton::Flat) {
        int percent = normalOpacity_;
        if (isChecked() || isDown())
            percent = pressedOpacity_;
        else if (underMouse())
            percent = hoveredOpacity_;
        painter.setOpacity(percent / 100.0);
        // The style draws a full frame, made faint by the opacity.
        opt.features &= ~QStyleOptionButton::Flat;
    }
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &painter, this);
    if (painter.opacity() != 1.0)
        painter.setOpacity(1.0);

    if (contentOrientation_ == Qt::Horizontal) {
        style()->drawControl(QStyle::CE_PushButtonLabel, &opt, &painter, this);
        return;
    }

    // Icon above one line of text, the block centred in the button.
    const QRect& r = opt.rect;
    const int fh = opt.fontMetrics.height();
    const QSize iconSize = opt.iconSize;
    const int iconX = r.left() + (r.width() - iconSize.width()) / 2;
    // Example: a 40-high button with a 16-pixel icon, an interval of 2 and a font height of 14
    // gives iconY = top + (40 - 16 - 2 - 14) / 2 = top + 4, and the text starts at top + 22.
    const int iconY = r.top() + (r.height() - iconSize.height() - contentInterval_ - fh) / 2;
    const QPixmap pixmap = opt.icon.pixmap(iconSize, QIcon::Normal, QIcon::Off);
    if (!pixmap.isNull())
        painter.drawPixmap(QRect(iconX, iconY, iconSize.width(), iconSize.height()), pixmap);
    const int textY = iconY + iconSize.height() + contentInterval_;
    painter.drawText(QRect(QPoint(r.left(), textY), QPoint(r.right(), textY + fh - 1)),
                     Qt::AlignHCenter | Qt::AlignTop, opt.text);
}
