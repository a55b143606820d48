#pragma once

#include <QListView>
#include <QModelIndex>

// A list view that tells which item the mouse is over, so that controls can float over that row.
class HoverListView : public QListView
{
    Q_OBJECT

public:
    explicit HoverListView(QWidget* parent = nullptr);

    // The item under the mouse; invalid when the mouse is outside or over empty space. A plain
    // index: it follows the mouse, not the model.
    QModelIndex hoveredIndex() const { return hovered_; }
    void setHoveredIndex(const QModelIndex& index);

signals:
    void hovered(QModelIndex index);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QModelIndex hovered_;
};
