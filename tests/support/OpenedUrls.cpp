#include "OpenedUrls.h"

#include <QDesktopServices>

namespace testsupport {

OpenedUrls::OpenedUrls(const QStringList& schemes) : schemes_(schemes)
{
    for (const QString& scheme : schemes_)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

OpenedUrls::~OpenedUrls()
{
    for (const QString& scheme : schemes_)
        QDesktopServices::unsetUrlHandler(scheme);
}

void OpenedUrls::open(const QUrl& url)
{
    urls.append(url);
}

} // namespace testsupport
