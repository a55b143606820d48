// Times the start of the program with a long list of finished downloads: the main view model
// reading the finished-downloads file, and the main window built over it and shown, as the
// program does at start; then the exit (the window and the view model go, the file is saved).
//
//   history_bench [--runs N] [--dir DIR] [--here] COUNT...   default counts 0 1000 10000 100000
//
// Every entry names a small file that exists (made once in DIR, default a temporary folder), so
// no entry is dropped. Each count runs in a fresh process of its own (forked before Qt starts),
// offscreen, with its own settings, and is repeated --runs times (default 3); the best run is
// printed (--here: one run of each count in this process, for a profiler that does not
// follow children):
//
//   entries=N load_s=… window_s=… start_s=… exit_s=… rss_kib=…
//
// load_s: the view model's construction (the file read into the list); window_s: the window
// created, bound and shown until it is exposed and painted; start_s: the two together; exit_s:
// the window and the view model destroyed (the file written again); rss_kib: the resident memory
// the start added. After the rows a summary gives, against COUNT 0, the start time each count
// adds, the memory per entry, and the time per entry.

#include "ComponentModel/MetaTypes.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "View/MainView.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/MainViewModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Figures
{
    double load = 0;
    double window = 0;
    double exit = 0;
    long rssKib = 0;
    int rows = 0;
};

long residentKib()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0;
    long resident = 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string fileName(const std::string& folder, int i)
{
    return folder + "/clip " + std::to_string(i) + ".mp4";
}

// Small files for the first `count` entries; those already there are kept.
bool makeFiles(const std::string& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string path = fileName(folder, i);
        if (access(path.c_str(), F_OK) == 0)
            continue;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool ok = write(fd, "video", 5) == 5;
        close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// The file as the program writes it: an "Items" root, one "Item" per download, indented by 4.
bool writeList(const std::string& path, const std::string& folder, int count)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs("<Items>\n", f);
    for (int i = 0; i < count; ++i)
        std::fprintf(f,
                     "    <Item duration=\"%d\" url=\"http://www.youtube.com/watch?v=v%07d\" "
                     "filename=\"%s\"/>\n",
                     60000 + i, i, fileName(folder, i).c_str());
    std::fputs("</Items>\n", f);
    return std::fclose(f) == 0;
}

// One measured start and exit, in this process.
Figures measure(const std::string& home, const std::string& list)
{
    Figures figures;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home + "/data"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(home + "/cache"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home + "/runtime"));
    QDir().mkpath(QString::fromStdString(home + "/runtime"));
    QFile::setPermissions(QString::fromStdString(home + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    int argc = 1;
    char name[] = "history_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("brindleclipper.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Brindle Clipper"));
    ComponentModel::registerMetaTypes();
    QSettings().setValue(QStringLiteral("Download/downloadedItems"), QString::fromStdString(list));
    QSettings().sync();

    auto* factory = new Mvvm::Factory();
    factory->registerView(ViewModel::MainViewModel::staticMetaObject,
                          View::MainView::staticMetaObject);
    auto* dialog = new Mvvm::Dialog(factory, nullptr);
    QCoreApplication::processEvents();

    const long before = residentKib();
    QElapsedTimer clock;
    clock.start();
    auto* viewModel = new ViewModel::MainViewModel(dialog, nullptr);
    figures.load = clock.nsecsElapsed() / 1e9;
    figures.rows = viewModel->downloadList()->count();

    clock.restart();
    auto* window = qobject_cast<QWidget*>(factory->createView(viewModel));
    if (window) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            std::fprintf(stderr, "history_bench: the window was not exposed\n");
        window->repaint();
        QCoreApplication::processEvents();
    }
    figures.window = clock.nsecsElapsed() / 1e9;
    figures.rssKib = residentKib() - before;

    clock.restart();
    delete viewModel;
    delete dialog;
    delete factory;
    delete window;
    figures.exit = clock.nsecsElapsed() / 1e9;
    return figures;
}

// Runs measure() in a child process and reads its figures back through a pipe.
bool measureApart(const std::string& home, const std::string& list, Figures& figures)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(fds[0]);
        const Figures f = measure(home, list);
        const ssize_t written = write(fds[1], &f, sizeof f);
        _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    const ssize_t got = read(fds[0], &figures, sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof figures) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    bool here = false;
    std::string dirOption;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dirOption = argv[++i];
        else if (!std::strcmp(argv[i], "--here"))
            here = true;
        else
            counts.push_back(std::max(0, std::atoi(argv[i])));
    }
    if (counts.empty())
        counts = {0, 1000, 10000, 100000};

    QTemporaryDir temporary;
    const std::string root = dirOption.empty() ? temporary.path().toStdString() : dirOption;
    const std::string files = root + "/files";
    QDir().mkpath(QString::fromStdString(files));
    if (!makeFiles(files, *std::max_element(counts.begin(), counts.end()))) {
        std::fprintf(stderr, "history_bench: cannot make the files in %s\n", files.c_str());
        return 1;
    }

    std::vector<Figures> best;
    for (const int count : counts) {
        const std::string list = root + "/list-" + std::to_string(count) + ".xml";
        Figures chosen;
        bool any = false;
        for (int run = 0; run < runs; ++run) {
            // Every run starts from the same file: the exit of the one before rewrote it.
            const std::string home = root + "/home-" + std::to_string(count);
            QDir(QString::fromStdString(home)).removeRecursively();
            if (!writeList(list, files, count)) {
                std::fprintf(stderr, "history_bench: cannot write %s\n", list.c_str());
                return 1;
            }
            Figures f;
            if (here) {
                f = measure(home, list);
                run = runs;
            } else if (!measureApart(home, list, f)) {
                std::fprintf(stderr, "history_bench: the run with %d entries failed\n", count);
                return 1;
            }
            if (f.rows != count) {
                std::fprintf(stderr, "history_bench: %d entries gave %d rows\n", count, f.rows);
                return 1;
            }
            if (!any || f.load + f.window < chosen.load + chosen.window)
                chosen = f;
            any = true;
        }
        best.push_back(chosen);
        std::printf("entries=%d load_s=%.3f window_s=%.3f start_s=%.3f exit_s=%.3f rss_kib=%ld\n",
                    count, chosen.load, chosen.window, chosen.load + chosen.window, chosen.exit,
                    chosen.rssKib);
        std::fflush(stdout);
    }

    // Against the smallest count (0 when given): what the entries add.
    const auto base = std::min_element(counts.begin(), counts.end()) - counts.begin();
    const Figures& zero = best[static_cast<std::size_t>(base)];
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const int extra = counts[i] - counts[static_cast<std::size_t>(base)];
        if (extra <= 0)
            continue;
        const double added = best[i].load + best[i].window - zero.load - zero.window;
        std::printf("entries=%d added_start_s=%.3f per_entry_us=%.1f per_entry_bytes=%.0f\n",
                    counts[i], added, added / extra * 1e6,
                    double(best[i].rssKib - zero.rssKib) * 1024.0 / extra);
    }
    return 0;
}
