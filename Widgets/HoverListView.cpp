/*
 * Tracks the list item under the mouse: moves map the cursor into viewport coordinates, leaving
 * resets to an invalid index, and hovered is emitted only on a change.
 */
#include "Widgets/HoverListView.h"

#include <QMouseEvent>

HoverListView::HoverListView(QWidget* parent) : QListView(parent) {}

void HoverListView::setHoveredIndex(const QModelIndex& index)
{
    if (index == hovered_)
        return;
    hovered_ = index;
    emit hovered(index);
}

void HoverListView::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredIndex(indexAt(viewport()->mapFromGlobal(event->globalPos())));
    QListView::mouseMoveEvent(event);
}

void HoverListView::leaveEvent(QEvent* event)
{
    setHoveredIndex(QModelIndex());
    QListView::leaveEvent(event);
}
