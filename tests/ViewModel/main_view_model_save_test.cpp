// Saves of the finished-downloads file that fail on the way, for any user: a file-size limit on
// this process makes every write past a few bytes fail (permissions do not bind the superuser,
// this limit does). The former file and the setting that names it must come through unchanged.

#include "ComponentModel/IXmlSerializable.h"
#include "ComponentModel/MetaTypes.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/FinishedDownloadsFile.h"
#include "ViewModel/MainViewModel.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using ViewModel::DownloadItemViewModel;
using ViewModel::FinishedDownloadsFile;
using ViewModel::MainViewModel;

namespace {

// While alive, no file of this process grows past `bytes`; the write that would gets EFBIG
// instead of the signal that would end the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool isSet() const { return set_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool set_ = false;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes beyond this fail; the settings file stays well below it.
constexpr rlim_t limitBytes = 2048;

const QByteArray former = "<Items>\n    <Item filename=\"/keep.mp4\" url=\"u\" duration=\"1\"/>\n"
                          "</Items>\n";

class FailedSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        QSettings().clear();
        ASSERT_TRUE(dir.isValid());
        factory = std::make_unique<Mvvm::Factory>();
        dialog = std::make_unique<Mvvm::Dialog>(factory.get());
    }

    // A finished row as the file restores it.
    QSharedPointer<QObject> finished(const QString& name)
    {
        const QString path = dir.filePath(name);
        writeAll(path, "video");
        QDomDocument document;
        QDomElement element = document.createElement("Item");
        element.setAttribute("filename", path);
        // Long enough to pass the size limit, which the settings file stays under.
        element.setAttribute("url", "http://vimeo.com/" + name + "?" + QString(3000, 'x'));
        element.setAttribute("duration", 1000);
        QSharedPointer<DownloadItemViewModel> item(new DownloadItemViewModel(nullptr));
        EXPECT_TRUE(item->readXml(document, element));
        return item;
    }

    QTemporaryDir dir;
    std::unique_ptr<Mvvm::Factory> factory;
    std::unique_ptr<Mvvm::Dialog> dialog;
};

TEST_F(FailedSave, AWriteThatFailsOnTheWayKeepsTheFormerFileAndLeavesNothingBeside)
{
    // Small files wait in the device's buffer until the end, large ones are written at once.
    for (int size : {5000, 40000}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath("list.xml");
        writeAll(path, former);
        const QByteArray bigger = "<Items>" + QByteArray(size, ' ') + "</Items>\n";
        bool written = true;
        {
            FileSizeLimit limit(limitBytes);
            ASSERT_TRUE(limit.isSet());
            written = FinishedDownloadsFile::write(path, bigger);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(readAll(path), former);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xml"});

        // Without the limit the same write goes through.
        EXPECT_TRUE(FinishedDownloadsFile::write(path, bigger));
        EXPECT_EQ(readAll(path), bigger);
    }
}

TEST_F(FailedSave, AFailedSaveKeepsTheFileAndTheSettingThatNamesIt)
{
    const QString path = dir.filePath("list.xml");
    writeAll(path, former);
    // The former file names a download that is no longer there: the list starts empty.
    QSettings().setValue("Download/downloadedItems", path);
    MainViewModel model(dialog.get());
    ASSERT_EQ(model.downloadList()->count(), 0);
    model.downloadList()->append(finished("new.mp4"));
    {
        FileSizeLimit limit(limitBytes);
        ASSERT_TRUE(limit.isSet());
        model.saveItems();
    }
    EXPECT_EQ(readAll(path), former);
    EXPECT_EQ(QSettings().value("Download/downloadedItems").toString(), path);
    EXPECT_EQ(QDir(dir.path()).entryList({"list.xml*"}, QDir::Files | QDir::Hidden),
              QStringList{"list.xml"});

    model.saveItems();
    EXPECT_TRUE(readAll(path).contains("new.mp4"));
    EXPECT_EQ(QSettings().value("Download/downloadedItems").toString(), path);
}

TEST_F(FailedSave, AFailedFirstSaveNamesNoFile)
{
    MainViewModel model(dialog.get());
    model.downloadList()->append(finished("first.mp4"));
    {
        FileSizeLimit limit(limitBytes);
        ASSERT_TRUE(limit.isSet());
        model.saveItems();
    }
    // No setting may name a file that was never written.
    EXPECT_TRUE(QSettings().value("Download/downloadedItems").toString().isEmpty());

    model.saveItems();
    const QString path = QSettings().value("Download/downloadedItems").toString();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(readAll(path).contains("first.mp4"));
}

} // namespace
