// Start-up and teardown of the program: one instance per user, its identity and settings, the
// services, the main window, the event loop, and the teardown in a fixed order.

#include "Config.h"
#include "Startup.h"
#include "TerminationSignals.h"

#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/SingleApplication.h"
#include "ComponentModel/Utility.h"
#include "Feedback/Advertisement.h"
#include "Feedback/Notification.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "View/MainView.h"
#include "ViewModel/MainViewModel.h"
#include "analytics/AnalyticsTracker.h"

#include "downloader/script_service.hpp"

#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    ComponentModel::registerMetaTypes();
    Startup::raiseOpenFileLimit();

    // The instance lock lives in the user's runtime folder, so it is taken inside the single
    // application object: whoever holds it is the first instance.
    ComponentModel::SingleApplication app(argc, argv, Config::applicationName);
    if (app.isRunning()) {
        if (app.sendMessage(QStringLiteral("show")))
            return 0;
        // The running instance has no mailbox: without a word the user would be left with no
        // window and no reason.
        std::fprintf(stderr, "%s is already running but did not answer\n",
                     Config::applicationName.toUtf8().constData());
        return 1;
    }

    // Qt finds its plugins itself; a program folder that the user can write to must not add any.
    QCoreApplication::setApplicationVersion(Config::applicationVersion);
    QCoreApplication::setOrganizationName(Config::organisationName);
    QCoreApplication::setApplicationName(Config::applicationName);
    QIcon applicationIcon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        applicationIcon.addFile(QStringLiteral(":/image/application-%1").arg(size));
    QApplication::setWindowIcon(applicationIcon);

    const QDir programFolder(QCoreApplication::applicationDirPath());
    QSettings settings;
    Startup::writeConfigurationSettings(settings);
    settings.sync();

    larkspire::downloader::set_script_services(
        {{7, 1, Config::megavideoScriptUrl().toStdString()}});

    AnalyticsTracker::init(Config::analyticsAccount, Config::analyticsHostName,
                           Config::analyticsDomainHash);
    Feedback::Advertisement::create(Config::editionKey, Config::applicationVersion,
                                    Config::advertisementFeedUrl());

    QTranslator qtTranslator;
    QTranslator appTranslator;
    Startup::loadTranslations(programFolder.filePath(QStringLiteral("translation")),
                              QLocale::system().name(), qtTranslator, appTranslator);
    QCoreApplication::installTranslator(&qtTranslator);
    QCoreApplication::installTranslator(&appTranslator);

    auto* factory = new Mvvm::Factory();
    factory->registerView(ViewModel::MainViewModel::staticMetaObject,
                          View::MainView::staticMetaObject);
    auto* dialog = new Mvvm::Dialog(factory, nullptr);
    auto* viewModel = new ViewModel::MainViewModel(dialog, nullptr);

    QPointer<QWidget> window = qobject_cast<QWidget*>(factory->createView(viewModel));
    if (window) {
        window->show();
        QObject::connect(&app, SIGNAL(messageAvailable(QString)), window, SLOT(notifyUser()));
    }

    // SIGTERM and SIGINT close the window as the end of a session would: without the question
    // about unfinished downloads, but with the window's settings saved. The finished downloads
    // are saved by the teardown below.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &app, [&] {
        if (auto* mainView = qobject_cast<View::MainView*>(window.data())) {
            mainView->saveWindowSettings();
            mainView->hide();
        }
        QCoreApplication::quit();
    });

    const QString feedUrl = settings.value(QStringLiteral("webNotification")).toString();
    std::unique_ptr<Feedback::Notification> notification(new Feedback::Notification(
        dialog, feedUrl, Startup::clientText(), Config::shortProductName, nullptr));

    const int result = app.exec();

    notification.reset();
    delete viewModel;
    delete dialog;
    delete factory;
    // The window is closed by now; it only held a weak reference to its view model.
    delete window.data();

    // Neither service may keep the process waiting on the network.
    Feedback::Advertisement::destroy();
    AnalyticsTracker::shutdown();
    return result;
}
