#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace testsupport {

// Takes over the desktop's handling of the given schemes for its lifetime: every address the
// code under test would open (a browser page, a mail, a file or folder) is kept here instead,
// so no test starts a program.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    explicit OpenedUrls(const QStringList& schemes = {
                            QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https"),
                            QStringLiteral("mailto")});
    ~OpenedUrls() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);

private:
    QStringList schemes_;
};

} // namespace testsupport
