#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Answers the next modal window from the event loop that runs it: once a modal widget is up,
// act on it. Gives up after a few seconds by rejecting whatever is modal, so a test that finds
// no window fails instead of hanging.
inline void answerModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QPointer<QDialog> dialog = qobject_cast<QDialog*>(modal);
            act(modal);
            // Should the action not close the window, a failing test still ends.
            if (dialog) {
                QTimer::singleShot(3000, dialog.data(), [dialog] {
                    if (dialog && dialog->isVisible())
                        dialog->reject();
                });
            }
            return;
        }
        if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    timer->start(10);
}
