#pragma once

#include "ComponentModel/NotifyObject.h"

#include <QObject>
#include <QString>

// A view model: its properties have no change signals of their own and are announced by name
// through the observable object's generic signal.
class ViewModelStub : public ComponentModel::NotifyObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(int count READ count WRITE setCount)

public:
    QString text() const { return text_; }
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        notifyPropertyChanged(QStringLiteral("text"), text);
    }

    int count() const { return count_; }
    void setCount(int count)
    {
        if (count == count_)
            return;
        count_ = count;
        notifyPropertyChanged(QStringLiteral("count"), count);
    }

private:
    QString text_;
    int count_ = 0;
};

// A widget-like object: its property announces itself through a change signal, and it has a
// property that cannot be written.
class FieldStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString caption READ caption CONSTANT)

public:
    QString text() const { return text_; }
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        emit textChanged(text);
    }

    QString caption() const { return QStringLiteral("fixed"); }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};
