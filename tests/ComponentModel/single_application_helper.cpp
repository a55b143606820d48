// A stand-in for the program's start: single_application_helper KEY MESSAGE
//
// Prints "first unsent" (a first instance cannot send) and then "message TEXT" for the first
// message it hears, exiting 0; or, when another instance runs, leaves MESSAGE for it, prints
// "second sent" and exits 0 ("second unsent" and 3 when it could not). Gives up after 30 s
// so that a failed test leaves nothing running.

#include "ComponentModel/SingleApplication.h"

#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const QString key = QString::fromLocal8Bit(argv[1]);
    const QString message = QString::fromLocal8Bit(argv[2]);

    ComponentModel::SingleApplication app(argc, argv, key);
    if (app.isRunning()) {
        const bool sent = app.sendMessage(message);
        say(sent ? QStringLiteral("second sent") : QStringLiteral("second unsent"));
        return sent ? 0 : 3;
    }

    say(app.sendMessage(message) ? QStringLiteral("first sent") : QStringLiteral("first unsent"));
    QObject::connect(&app, &ComponentModel::SingleApplication::messageAvailable, &app,
                     [&app](const QString& text) {
                         say(QStringLiteral("message ") + text);
                         app.exit(0);
                     });
    QTimer::singleShot(30000, &app, [&app] { app.exit(2); });
    return app.exec();
}
