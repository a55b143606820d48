#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include "Feedback/AdvertisementInfo.h"
#include "advertisement/provider.hpp"

#include <QObject>
#include <QString>

namespace Feedback {

// Owns the advertisement feed: the constructor starts its download, the outcome arrives as a
// posted event on the GUI thread, and find() draws from the loaded feed from then on. Every
// failure of the feed shows only as "no advertisement". GUI thread only.
class Advertisement : public QObject
{
    Q_OBJECT

public:
    // Starts the download for this client: the system locale's language and country, the
    // platform id, and the given edition key and version.
    Advertisement(const QString& edition, const QString& version, const QString& url,
                  QObject* parent = nullptr);
    ~Advertisement() override;

    // The process-wide instance: create() replaces (and deletes) any earlier one; destroy()
    // deletes it, so main can do that before the application object goes. What is left at
    // process exit is deleted then.
    static void create(const QString& edition, const QString& version, const QString& url);
    static Advertisement* instance();
    static void destroy();

    // An advertisement of the first slot whose key is key or empty; found is false until the
    // feed has loaded and whenever it has nothing for that key.
    AdvertisementInfo find(const QString& key);

    bool event(QEvent* event) override;

    // "en_US" -> ("en", "US"); a name without "_" gives an empty country.
    static void splitLocaleName(const QString& name, QString& language, QString& country);

private:
    ComponentModel::ReceiverGuardPtr guard_;
    larkspire::advertisement::provider_ptr provider_;
};

} // namespace Feedback
