/*
 * Tests ExtendedButton against RecordingStyle, a proxy style with fixed margins, icon size and
 * menu indicator width, so that each expected size hint is an exact sum of font-measured text
 * sizes and those constants. The fixture builds every button through makeButton with that style
 * and a fixed font. textSize measures text with the same font, so both sides of each size
 * comparison use identical metrics. Paint tests clear the style's drawn record, force a paint, and
 * then read which push-button elements the style was asked to draw and at what painter opacity.
 * Tests that show a window wait for it to be exposed before relying on painting.
 */
#include "Widgets/ExtendedButton.h"

#include "widgets_test_style.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QMetaProperty>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Fills a kIconSize square with one colour, so the icon matches the style's PM_ButtonIconSize and
// the vertical-layout test can find it by exact pixel colour.
QIcon solidIcon(const QColor& colour)
{
    QPixmap pixmap(RecordingStyle::kIconSize, RecordingStyle::kIconSize);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class ExtendedButtonTest : public ::testing::Test
{
protected:
    // QWidget::setStyle does not take ownership, so style_ must outlive the button. That holds
    // because buttons are locals of the test body, and the fixture is destroyed after the body
    // ends.
    std::unique_ptr<ExtendedButton> makeButton(QWidget* parent = nullptr)
    {
        auto button = std::make_unique<ExtendedButton>(parent);
        button->setStyle(&style_);
        button->setFont(fixedTestFont());
        return button;
    }

    // Qt::TextShowMnemonic drops an '&' marker from the measurement, so "&Go" and "Go" give the
    // same size, as the mnemonic row of the size hint table expects.
    QSize textSize(const QString& text) const
    {
        return QFontMetrics(fixedTestFont()).size(Qt::TextShowMnemonic, text);
    }

    RecordingStyle style_;
};

TEST_F(ExtendedButtonTest, NewButtonHasTheDocumentedDefaults)
{
    ExtendedButton button;
    EXPECT_EQ(button.contentOrientation(), Qt::Horizontal);
    EXPECT_EQ(button.contentInterval(), 0);
    // A padding of -1 means the style's margins are used instead of the button's own, as the size
    // hint table below shows.
    EXPECT_EQ(button.horizontalPadding(), -1);
    EXPECT_EQ(button.verticalPadding(), -1);
    EXPECT_EQ(button.normalOpacity(), 50);
    EXPECT_EQ(button.hoveredOpacity(), 100);
    EXPECT_EQ(button.pressedOpacity(), 100);
}

// Forms set these by name, so they must be real, stored, designable properties.
TEST_F(ExtendedButtonTest, PropertiesWorkThroughTheMetaObject)
{
    const struct
    {
        const char* name;
        QVariant value;
    } cases[] = {
        {"contentOrientation", QVariant::fromValue(Qt::Vertical)},
        {"contentInterval", 7},
        {"horizontalPadding", 3},
        {"verticalPadding", 0},
        {"normalOpacity", 10},
        {"hoveredOpacity", 50},
        {"pressedOpacity", 75},
    };
    ExtendedButton button;
    const QMetaObject* meta = button.metaObject();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = meta->indexOfProperty(c.name);
        // indexOfProperty returns -1 for an unknown name, and any index below propertyOffset
        // belongs to a base class. This check therefore requires each property to be declared by
        // ExtendedButton itself.
        ASSERT_GE(index, meta->propertyOffset());
        const QMetaProperty property = meta->property(index);
        EXPECT_TRUE(property.isReadable());
        EXPECT_TRUE(property.isWritable());
        EXPECT_TRUE(property.isDesignable());
        EXPECT_TRUE(property.isScriptable());
        EXPECT_TRUE(property.isStored());
        EXPECT_FALSE(property.hasNotifySignal());
        // setProperty returns false for an undeclared or unwritable property. Reading the value
        // back checks that the setter kept it as given.
        EXPECT_TRUE(button.setProperty(c.name, c.value));
        EXPECT_EQ(button.property(c.name), c.value);
    }
}

// Counts paint events while still painting normally, so the repaint test can see whether a setter
// scheduled an update.
class PaintCountingButton : public ExtendedButton
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        ExtendedButton::paintEvent(event);
    }
};

TEST_F(ExtendedButtonTest, SetterRepaintsOnlyWhenTheValueChanges)
{
    using Setter = std::function<void(ExtendedButton&, bool change)>;
    // With change false, each setter writes the default value checked in the defaults test, so it
    // must not repaint. With change true it writes a different value, which must repaint.
    const struct
    {
        const char* name;
        Setter set;
    } cases[] = {
        {"contentOrientation",
         [](ExtendedButton& b, bool c) {
             b.setContentOrientation(c ? Qt::Vertical : Qt::Horizontal);
         }},
        {"contentInterval", [](ExtendedButton& b, bool c) { b.setContentInterval(c ? 4 : 0); }},
        {"horizontalPadding",
         [](ExtendedButton& b, bool c) { b.setHorizontalPadding(c ? 2 : -1); }},
        {"verticalPadding", [](ExtendedButton& b, bool c) { b.setVerticalPadding(c ? 2 : -1); }},
        {"normalOpacity", [](ExtendedButton& b, bool c) { b.setNormalOpacity(c ? 10 : 50); }},
        {"hoveredOpacity", [](ExtendedButton& b, bool c) { b.setHoveredOpacity(c ? 10 : 100); }},
        {"pressedOpacity", [](ExtendedButton& b, bool c) { b.setPressedOpacity(c ? 10 : 100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaintCountingButton button;
        button.setText(QStringLiteral("Go"));
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        // The first paint can arrive after exposure is reported. Waiting for it keeps that paint
        // from being counted against the setter.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button.paints > 0; }));
        QCoreApplication::processEvents(); // whatever the first show still had queued

        button.paints = 0;
        c.set(button, false);
        // Any update the no-op setter had scheduled would be delivered here, so zero paints means
        // none was requested.
        QCoreApplication::processEvents();
        EXPECT_EQ(button.paints, 0);

        c.set(button, true);
        // Updates are delivered asynchronously, hence a wait rather than a direct check.
        EXPECT_TRUE(QTest::qWaitFor([&] { return button.paints > 0; }));
    }
}

// The size hint table: content size from icon and text, then either the button's own paddings or
// the style's margins (here a fixed 10 x 6).
TEST_F(ExtendedButtonTest, SizeHintFollowsOrientationIconTextAndPaddings)
{
    const QSize go = textSize(QStringLiteral("Go"));
    const QSize xxxx = textSize(QStringLiteral("XXXX"));
    const int icon = RecordingStyle::kIconSize;
    const int mw = RecordingStyle::kMarginW;
    const int mh = RecordingStyle::kMarginH;
    // Worked example, "horizontal, style margins": 16 for the icon, 4 beside it and the text
    // width, plus the style's 10. The height is the larger of 16 and the text height, plus 6. In
    // the vertical rows with an icon, the interval of 5 appears nowhere in the expected size.
    const struct
    {
        const char* name;
        Qt::Orientation orientation;
        QString text;
        bool withIcon;
        int hPad;
        int vPad;
        int interval;
        QSize expected;
    } cases[] = {
        {"horizontal, style margins", Qt::Horizontal, "Go", true, -1, -1, 0,
         QSize(icon + 4 + go.width() + mw, qMax(icon, go.height()) + mh)},
        {"horizontal, own paddings", Qt::Horizontal, "Go", true, 6, 3, 0,
         QSize(icon + 4 + go.width() + 12, qMax(icon, go.height()) + 6)},
        {"horizontal, no icon", Qt::Horizontal, "Go", false, 0, 0, 0, go},
        {"mnemonic marker takes no room", Qt::Horizontal, "&Go", false, 0, 0, 0, go},
        {"empty text measures XXXX", Qt::Horizontal, "", false, -1, -1, 0,
         QSize(xxxx.width() + mw, xxxx.height() + mh)},
        {"empty text with icon is the icon", Qt::Horizontal, "", true, 0, 0, 0,
         QSize(icon + 4, icon)},
        {"vertical ignores the interval beside an icon", Qt::Vertical, "Go", true, 0, 0, 5,
         QSize(qMax(icon + 4, go.width()), go.height() + icon)},
        {"vertical without icon counts the interval", Qt::Vertical, "Go", false, 0, 0, 5,
         QSize(go.width(), go.height() + 5)},
        {"vertical, empty text with icon", Qt::Vertical, "", true, 0, 0, 5, QSize(icon + 4, icon)},
        {"vertical, empty text", Qt::Vertical, "", false, 0, 0, 5, xxxx},
        // Only one padding set: the other, at -1, takes two pixels off.
        {"one padding set", Qt::Horizontal, "Go", false, 4, -1, 0,
         QSize(go.width() + 8, go.height() - 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = makeButton();
        button->setContentOrientation(c.orientation);
        button->setText(c.text);
        if (c.withIcon)
            button->setIcon(solidIcon(Qt::red));
        button->setHorizontalPadding(c.hPad);
        button->setVerticalPadding(c.vPad);
        button->setContentInterval(c.interval);
        EXPECT_EQ(button->sizeHint(), c.expected);
    }
}

TEST_F(ExtendedButtonTest, SizeHintAddsTheMenuIndicator)
{
    QMenu menu;
    // Runs once with the style's margins (-1) and once with zero paddings. The menu adds
    // kMenuIndicator (12) to the width in both cases and leaves the height unchanged.
    for (const int pad : {-1, 0}) {
        SCOPED_TRACE(pad);
        auto button = makeButton();
        button->setText(QStringLiteral("Go"));
        button->setHorizontalPadding(pad);
        button->setVerticalPadding(pad);
        const QSize without = button->sizeHint();
        button->setMenu(&menu);
        EXPECT_EQ(button->sizeHint(), without + QSize(RecordingStyle::kMenuIndicator, 0));
    }
}

TEST_F(ExtendedButtonTest, ButtonInAnIconShowingButtonBoxReservesIconRoom)
{
    const QSize go = textSize(QStringLiteral("Go"));
    for (const bool boxShowsIcons : {false, true}) {
        SCOPED_TRACE(boxShowsIcons);
        style_.dialogButtonsHaveIcons = boxShowsIcons;
        QDialogButtonBox box;
        auto button = makeButton(&box);
        button->setText(QStringLiteral("Go"));
        button->setHorizontalPadding(0);
        button->setVerticalPadding(0);
        // When the style reports that dialog buttons have icons, a button inside a
        // QDialogButtonBox reserves 16 + 4 = 20 pixels of width even though it has no icon.
        // Otherwise its width is the text alone.
        const int iconRoom = boxShowsIcons ? RecordingStyle::kIconSize + 4 : 0;
        EXPECT_EQ(button->sizeHint().width(), go.width() + iconRoom);
    }
}

// The frame's opacity as the style sees it, and whether the style was told the button is flat.
TEST_F(ExtendedButtonTest, FlatFrameOpacityFollowsRestHoverAndPress)
{
    // The percent opacities set below (10, 50, 75) are expected as painter opacities 0.10, 0.50
    // and 0.75. A checked flat button takes the pressed value, and a button that is not flat gets
    // 1.0 in every state.
    const struct
    {
        const char* name;
        bool flat;
        bool underMouse;
        bool down;
        bool checked;
        qreal expected;
    } cases[] = {
        {"flat at rest", true, false, false, false, 0.10},
        {"flat under the mouse", true, true, false, false, 0.50},
        {"flat pressed", true, true, true, false, 0.75},
        {"flat checked", true, false, false, true, 0.75},
        {"not flat at rest", false, false, false, false, 1.0},
        {"not flat under the mouse", false, true, false, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = makeButton();
        button->setText(QStringLiteral("Go"));
        button->setFlat(c.flat);
        button->setCheckable(c.checked);
        button->setChecked(c.checked);
        button->setNormalOpacity(10);
        button->setHoveredOpacity(50);
        button->setPressedOpacity(75);
        button->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
        // Hover and press state are set directly on the widget, so no mouse events are needed.
        button->setAttribute(Qt::WA_UnderMouse, c.underMouse);
        button->setDown(c.down);
        style_.drawn.clear();
        // repaint paints synchronously, so drawn is complete when it returns.
        button->repaint();

        ASSERT_EQ(style_.count(QStyle::CE_PushButtonBevel), 1);
        // Relies on the bevel being the first element drawn in the repaint.
        const RecordingStyle::Drawn& bevel = style_.drawn.first();
        EXPECT_EQ(bevel.element, QStyle::CE_PushButtonBevel);
        EXPECT_NEAR(bevel.opacity, c.expected, 1e-6);
        EXPECT_FALSE(bevel.flat); // the full frame is drawn, made faint by the opacity
        for (const RecordingStyle::Drawn& d : style_.drawn) {
            if (d.element == QStyle::CE_PushButtonLabel) {
                EXPECT_EQ(d.opacity, 1.0); // the label is never faint
            }
        }
    }
}

TEST_F(ExtendedButtonTest, DefaultOpacitiesAreHalfAtRestAndFullUnderTheMouse)
{
    // Uses the constructor's defaults, 50 at rest and 100 under the mouse, which should give
    // opacities of 0.5 and 1.0.
    auto button = makeButton();
    button->setFlat(true);
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
    for (const bool under : {false, true}) {
        SCOPED_TRACE(under);
        button->setAttribute(Qt::WA_UnderMouse, under);
        style_.drawn.clear();
        button->repaint();
        ASSERT_EQ(style_.count(QStyle::CE_PushButtonBevel), 1);
        EXPECT_NEAR(style_.drawn.first().opacity, under ? 1.0 : 0.5, 1e-6);
    }
}

TEST_F(ExtendedButtonTest, HiddenButtonPaintsNothing)
{
    QWidget window;
    auto button = makeButton(&window);
    button->setText(QStringLiteral("Go"));
    button->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    style_.drawn.clear();
    // A paint event sent straight to the hidden button reaches its paintEvent. An empty record
    // therefore shows that the button itself skips drawing while hidden.
    QPaintEvent event(button->rect());
    QCoreApplication::sendEvent(button.get(), &event);
    EXPECT_TRUE(style_.drawn.isEmpty());
}

// Vertical: the style draws the frame only; the button puts the icon centred above one text line.
TEST_F(ExtendedButtonTest, VerticalButtonDrawsTheIconCentredAboveTheText)
{
    const int interval = 4;
    auto button = makeButton();
    button->setContentOrientation(Qt::Vertical);
    button->setContentInterval(interval);
    button->setText(QStringLiteral("Go"));
    button->setIcon(solidIcon(QColor(255, 0, 0)));
    // A fixed 60 x 70 size makes the icon position computable: x = (60 - 16) / 2 = 22. y centres
    // the icon, the interval and one font height within the 70 pixels.
    button->setFixedSize(60, 70);
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
    style_.drawn.clear();
    // grab renders the button into a pixmap, running its paint code through the style.
    const QImage image = button->grab().toImage();

    EXPECT_EQ(style_.count(QStyle::CE_PushButtonBevel), 1);
    EXPECT_EQ(style_.count(QStyle::CE_PushButtonLabel), 0);
    const int fh = QFontMetrics(fixedTestFont()).height();
    const int icon = RecordingStyle::kIconSize;
    const int iconX = (60 - icon) / 2;
    const int iconY = (70 - icon - interval - fh) / 2;
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(image.pixel(iconX, iconY), red);
    EXPECT_EQ(image.pixel(iconX + icon - 1, iconY + icon - 1), red);
    // The pixels just left of the icon and just below it must not be red, so the icon is exactly
    // kIconSize and sits where computed.
    EXPECT_NE(image.pixel(iconX - 1, iconY + icon / 2), red);
    EXPECT_NE(image.pixel(iconX + icon / 2, iconY + icon), red);
}

TEST_F(ExtendedButtonTest, HorizontalButtonLeavesTheLabelToTheStyle)
{
    // This is the counterpart of the vertical case: here the style is asked for both the bevel and
    // the label.
    auto button = makeButton();
    button->setText(QStringLiteral("Go"));
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
    style_.drawn.clear();
    button->repaint();
    EXPECT_EQ(style_.count(QStyle::CE_PushButtonBevel), 1);
    EXPECT_EQ(style_.count(QStyle::CE_PushButtonLabel), 1);
}

} // namespace
