/*
 * Gives the widget tests a style whose push-button margins, icon size, menu indicator width and
 * dialog-button-icon hint are fixed constants. Every other query goes to a Fusion base style.
 * drawControl appends each push-button bevel and label request to drawn, then draws as usual. Each
 * record holds the painter's opacity, whether the option carried the Flat feature, and the target
 * rect. Tests clear drawn, trigger a paint, then inspect the record directly or through count.
 * fixedTestFont pins the font used by both the widgets and the measurements.
 */
#pragma once

#include <QFont>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVector>

// A style with fixed numbers, so that size hints do not depend on the platform's style, and a
// record of what it was asked to draw.
class RecordingStyle : public QProxyStyle
{
public:
    // What the style adds around push-button contents, and the width of a menu indicator.
    static constexpr int kMarginW = 10;
    static constexpr int kMarginH = 6;
    static constexpr int kMenuIndicator = 12;
    static constexpr int kIconSize = 16;

    struct Drawn
    {
        QStyle::ControlElement element;
        qreal opacity;
        bool flat;
        QRect rect;
    };

    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    bool dialogButtonsHaveIcons = false;
    // Mutable because drawControl is const. It keeps growing until a test clears it.
    mutable QVector<Drawn> drawn;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_PushButton)
            return size + QSize(kMarginW, kMarginH);
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_MenuButtonIndicator)
            return kMenuIndicator;
        if (metric == PM_ButtonIconSize)
            return kIconSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return dialogButtonsHaveIcons ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_PushButtonBevel || element == CE_PushButtonLabel) {
            const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            // Without a button option, flat is recorded as false rather than read through a null
            // pointer.
            drawn.push_back({element, painter->opacity(),
                             button != nullptr && (button->features & QStyleOptionButton::Flat),
                             option->rect});
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    int count(ControlElement element) const
    {
        int n = 0;
        for (const Drawn& d : drawn)
            n += d.element == element ? 1 : 0;
        return n;
    }
};

// One font for every test, whatever the machine's default.
inline QFont fixedTestFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size rather than a point size, so text metrics do not depend on the screen's
    // resolution.
    font.setPixelSize(12);
    return font;
}
