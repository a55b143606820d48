/*
 * Keeps one process-wide advertisement feed and answers lookups from it. The constructor reads the
 * system locale and the platform id, then starts the download with a functor that holds the
 * receiver guard. The outcome returns as an AdvertisementEvent posted through that guard, and
 * event() keeps the provider only from a loaded outcome. find() queries that provider. Before it
 * arrives, or for a key it does not know, find() gives an info with found false.
 */
#include "Feedback/Advertisement.h"

#include "ComponentModel/Utility.h"
#include "Feedback/AdvertisementEvent.h"
#include "Feedback/AdvertisementFunctor.h"

#include <QLocale>

#include <memory>

namespace Feedback {

namespace {

std::unique_ptr<Advertisement>& theInstance()
{
    // A function-local static is made on the first call and deleted at process exit, which is how
    // an instance never destroyed still gets deleted.
    static std::unique_ptr<Advertisement> instance;
    return instance;
}

} // namespace

Advertisement::Advertisement(const QString& edition, const QString& version, const QString& url,
                             QObject* parent)
    : QObject(parent), guard_(ComponentModel::makeReceiverGuard(this))
{
    QString language;
    QString country;
    splitLocaleName(QLocale::system().name(), language, country);
    const QString platform = ::platformId();
    // An outcome reported right here (a bad address, no thread) is posted like any other and
    // handled once the event loop runs.
    larkspire::advertisement::start_provider_download(
        url.toLatin1().toStdString(), edition.toLatin1().toStdString(),
        platform.toLatin1().toStdString(), version.toLatin1().toStdString(),
        country.toLatin1().toStdString(), language.toLatin1().toStdString(),
        AdvertisementFunctor(guard_));
}

Advertisement::~Advertisement()
{
    // Before anything else: no outcome is posted to a half-destroyed object.
    guard_->clear();
}

void Advertisement::create(const QString& edition, const QString& version, const QString& url)
{
    // The old instance is deleted, and its guard cleared, before the new one starts its download,
    // so two instances never coexist.
    theInstance().reset();
    theInstance().reset(new Advertisement(edition, version, url));
}

Advertisement* Advertisement::instance()
{
    return theInstance().get();
}

void Advertisement::destroy()
{
    theInstance().reset();
}

AdvertisementInfo Advertisement::find(const QString& key)
{
    AdvertisementInfo info;
    if (!provider_)
        return info;
    const larkspire::advertisement::instance_ptr chosen =
        provider_->get_instance(key.toLatin1().toStdString());
    if (!chosen)
        return info;
    info.found = true;
    // The length comes from size(), so the text does not depend on a terminating NUL.
    info.id = QString::fromLatin1(chosen->id().data(), static_cast<int>(chosen->id().size()));
    info.url = QString::fromLatin1(chosen->url().data(), static_cast<int>(chosen->url().size()));
    info.text = QString::fromStdWString(chosen->wtext());
    return info;
}

bool Advertisement::event(QEvent* event)
{
    if (event->type() != AdvertisementEvent::EventType)
        return QObject::event(event);
    const auto* outcome = static_cast<AdvertisementEvent*>(event);
    // Any other state, or a loaded one with a null provider, keeps the previous provider_. The
    // event counts as handled either way.
    if (outcome->state() == larkspire::advertisement::provider::state_loaded && outcome->provider())
        provider_ = outcome->provider();
    return true;
}

void Advertisement::splitLocaleName(const QString& name, QString& language, QString& country)
{
    const int underscore = name.indexOf(QLatin1Char('_'));
    language = underscore < 0 ? name : name.left(underscore);
    // section(…, 1, 1) takes only the field after the first underscore: "en_US" gives "US", and
    // "a_b_c" gives "b".
    country = underscore < 0 ? QString() : name.section(QLatin1Char('_'), 1, 1);
}

} // namespace Feedback
