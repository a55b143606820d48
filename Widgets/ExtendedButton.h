/*
 * Declares a push button whose layout and flat-frame look are exposed through Qt's property
 * system, each setter repainting on change. The orientation picks side-by-side or stacked content,
 * and the paddings replace the style's margins in sizeHint. The three opacities are percentages
 * used only while the button is flat.
 */
#pragma once

#include <QPushButton>

// A push button that can stack its icon above its text, has paddings of its own, and draws a flat
// button's frame faintly at rest and stronger under the mouse or when pressed.
class ExtendedButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(
        Qt::Orientation contentOrientation READ contentOrientation WRITE setContentOrientation)
    Q_PROPERTY(int contentInterval READ contentInterval WRITE setContentInterval)
    Q_PROPERTY(int horizontalPadding READ horizontalPadding WRITE setHorizontalPadding)
    Q_PROPERTY(int verticalPadding READ verticalPadding WRITE setVerticalPadding)
    Q_PROPERTY(int normalOpacity READ normalOpacity WRITE setNormalOpacity)
    Q_PROPERTY(int hoveredOpacity READ hoveredOpacity WRITE setHoveredOpacity)
    Q_PROPERTY(int pressedOpacity READ pressedOpacity WRITE setPressedOpacity)

public:
    explicit ExtendedButton(QWidget* parent = nullptr);

    Qt::Orientation contentOrientation() const { return contentOrientation_; }
    void setContentOrientation(Qt::Orientation orientation);

    int contentInterval() const { return contentInterval_; }
    void setContentInterval(int interval);

    int horizontalPadding() const { return horizontalPadding_; }
    void setHorizontalPadding(int padding);

    int verticalPadding() const { return verticalPadding_; }
    void setVerticalPadding(int padding);

    int normalOpacity() const { return normalOpacity_; }
    void setNormalOpacity(int percent);

    int hoveredOpacity() const { return hoveredOpacity_; }
    void setHoveredOpacity(int percent);

    int pressedOpacity() const { return pressedOpacity_; }
    void setPressedOpacity(int percent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename T> void assign(T& field, T value);

    Qt::Orientation contentOrientation_ = Qt::Horizontal;
    int contentInterval_ = 0;
    // -1 in both paddings leaves the margins to the style; setting either one to 0 or more
    // switches both to the button's own paddings.
    int horizontalPadding_ = -1;
    int verticalPadding_ = -1;
    // Percentages, divided by 100 into painter opacity: normal applies at rest, hovered under the
    // mouse, and pressed when the button is down or checked.
    int normalOpacity_ = 50;
    int hoveredOpacity_ = 100;
    int pressedOpacity_ = 100;
};
