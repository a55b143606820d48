#pragma once

#include "ComponentModel/ListChangedSignalArgs.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTest>

// Named items make list contents and change arguments easy to compare.
inline QSharedPointer<QObject> namedItem(const QString& name)
{
    QSharedPointer<QObject> item(new QObject);
    item->setObjectName(name);
    return item;
}

inline QStringList itemNames(const ComponentModel::SharedObjectList& items)
{
    QStringList names;
    for (const auto& item : items)
        names << (item ? item->objectName() : QStringLiteral("<null>"));
    return names;
}

// Spins the event loop until pred holds or timeoutMs passed; whether it holds at the end.
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}
