#pragma once

// The pieces of start-up that do not need a window, apart from main so that tests can run them.

#include <QString>
#include <QStringList>

class QSettings;
class QTranslator;

namespace Startup {

// Writes the maker's links into the settings, every start, in a fixed order: a value edited by
// hand is put back.
void writeConfigurationSettings(QSettings& settings);

// Raises the soft limit of open files to the hard limit: every queued download holds the
// descriptor of its reserved file, and a playlist queues hundreds. False when it could not.
bool raiseOpenFileLimit();

// The text the program introduces itself with to the maker's servers.
QString clientText();

// Loads Qt's catalogue "qt_<locale>" and the program's "<edition>_<locale>" (falling back to
// "<edition>_") from folder; Qt's own catalogue also comes from Qt's translations folder when the
// program's folder has none. Returns the files that were loaded. A missing file leaves its
// translator empty: the program then runs untranslated.
QStringList loadTranslations(const QString& folder, const QString& localeName, QTranslator& qt,
                             QTranslator& application);

} // namespace Startup
