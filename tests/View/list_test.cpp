// The list model and the selection adapter over real download items.

#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/NotifySelection.h"
#include "View/DownloadListModel.h"
#include "View/SelectionModel.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "support/WaitFor.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QDomDocument>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using View::DownloadListModel;
using ViewModel::DownloadItemViewModel;

namespace {

using ItemPtr = QSharedPointer<DownloadItemViewModel>;

class ListAdapters : public ::testing::Test
{
protected:
    // Registers the program's meta types first, because the StateRole value and the Role type are
    // checked by their meta-type ids below.
    void SetUp() override { ComponentModel::registerMetaTypes(); }

    // A finished item restored from a real file of the given name and length.
    ItemPtr finished(const QString& name, int bytes = 10, int duration = 0)
    {
        // The file must exist with real bytes because the item is restored from it. The model
        // titles the item with the file name minus its extension, e.g. clip.mp4 reads as clip.
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'v'));
        file.close();
        QDomDocument document;
        QDomElement element = document.createElement("Item");
        element.setAttribute("filename", path);
        element.setAttribute("url", "http://vimeo.com/1");
        element.setAttribute("duration", duration);
        ItemPtr item(new DownloadItemViewModel(nullptr));
        // An item restored this way is in the Done state with a ProgressRole of -1, as the roles
        // test shows.
        EXPECT_TRUE(item->readXml(document, element));
        return item;
    }

    ItemPtr parsing()
    {
        ItemPtr item(new DownloadItemViewModel(nullptr));
        // A parsing item has no file, and the model titles it Retrieving information...
        item->setState(DownloadItemViewModel::Parse);
        return item;
    }

    // Each test gets its own directory, removed together with the fixture, so files of the same
    // name in different tests never clash.
    QTemporaryDir dir_;
};

// Encodes rows the way a drag does: each row as a qint32 on a QDataStream under the
// application/download-item type. The caller owns the returned data.
QMimeData* rowsData(std::initializer_list<qint32> rows)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (qint32 row : rows)
        stream << row;
    auto* data = new QMimeData;
    data->setData("application/download-item", bytes);
    return data;
}

// Gives the titles in row order, which is how the tests read the list's order after a move or a
// drop.
QStringList titles(const DownloadListModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(DownloadListModel::TitleRole).toString();
    return result;
}

} // namespace

TEST_F(ListAdapters, RolesGiveTheItemsTextsAndNothingElse)
{
    ViewModel::DownloadListViewModel list;
    list.append(finished("clip.mp4", 2048, 61000));
    list.append(parsing());
    DownloadListModel model;
    model.setViewModel(&list);
    ASSERT_EQ(model.rowCount(), 2);

    const QModelIndex done = model.index(0, 0);
    EXPECT_EQ(done.data(DownloadListModel::TitleRole).toString(), "clip");
    // Duration and size are compared with the item's own properties, which shows the model passes
    // them on rather than formatting them itself.
    EXPECT_EQ(done.data(DownloadListModel::DurationRole).toString(),
              list.at(0)->property("duration").toString());
    EXPECT_EQ(done.data(DownloadListModel::SizeRole).toString(),
              list.at(0)->property("size").toString());
    // A finished item reports a progress of -1 and an empty remaining time.
    EXPECT_EQ(done.data(DownloadListModel::ProgressRole), QVariant(-1));
    EXPECT_EQ(done.data(DownloadListModel::RemainingTimeRole).toString(), "");
    const QVariant state = done.data(DownloadListModel::StateRole);
    // StateRole keeps the enum type in the variant, so a reader can get it back with
    // value<State>() instead of as a plain int.
    EXPECT_EQ(state.userType(), qMetaTypeId<DownloadItemViewModel::State>());
    EXPECT_EQ(state.value<DownloadItemViewModel::State>(), DownloadItemViewModel::Done);
    EXPECT_EQ(model.index(1, 0).data(DownloadListModel::TitleRole).toString(),
              "Retrieving information...");

    // No data outside the rows, the column or the six roles.
    EXPECT_FALSE(
        model.data(model.index(0, 0).sibling(2, 0), DownloadListModel::TitleRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, -1), DownloadListModel::TitleRole).isValid());
    // The display and decoration roles give nothing, because the model answers only its own roles.
    for (int role : {0, int(Qt::DisplayRole), int(Qt::DecorationRole), 32, 39})
        EXPECT_FALSE(done.data(role).isValid()) << role;
    // Role is registered under its qualified name, so a lookup by that string finds the same id as
    // the template.
    EXPECT_EQ(QMetaType::type("View::DownloadListModel::Role"),
              qMetaTypeId<DownloadListModel::Role>());
}

TEST_F(ListAdapters, FlagsAllowDropsOnTheRootOnlyAndNoDrags)
{
    ViewModel::DownloadListViewModel list;
    list.append(finished("a.mp4"));
    DownloadListModel model;
    model.setViewModel(&list);
    // Only the root accepts drops, so a view offers to drop between rows and never onto an item.
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    const Qt::ItemFlags row = model.flags(model.index(0, 0));
    EXPECT_TRUE(row.testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(row.testFlag(Qt::ItemIsEnabled));
    // Rows are not drag-enabled. The drag test calls mimeData directly instead.
    EXPECT_FALSE(row.testFlag(Qt::ItemIsDragEnabled));
    EXPECT_FALSE(row.testFlag(Qt::ItemIsDropEnabled));
    EXPECT_FALSE(row.testFlag(Qt::ItemIsEditable));
    // No row has children, so the model is a flat list.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.supportedDropActions(), Qt::MoveAction);
    EXPECT_EQ(model.mimeTypes(), QStringList{"application/download-item"});
}

TEST_F(ListAdapters, EveryListChangeIsOneResetAndItemsAreFollowedWhileListed)
{
    ViewModel::DownloadListViewModel list;
    DownloadListModel model;
    // The tester checks the model's consistency on every signal and aborts on the first breach. It
    // is attached before setViewModel, so it also sees the first reset.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setViewModel(&list);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    ItemPtr a = finished("a.mp4");
    ItemPtr b = finished("b.mp4");
    ItemPtr c = finished("c.mp4");
    list.insert(0, a);
    // Each insert, move, swap, removal and clear resets the whole model once, instead of emitting
    // row-level signals.
    EXPECT_EQ(resets.count(), 1);
    list.insert(1, b);
    list.insert(2, c);
    EXPECT_EQ(resets.count(), 3);
    list.move(2, 0);
    EXPECT_EQ(resets.count(), 4);
    list.swap(0, 1);
    EXPECT_EQ(resets.count(), 5);
    // Inserting a, b and c gives a b c, move(2, 0) makes c a b, and swap(0, 1) makes a c b.
    EXPECT_EQ(titles(model), (QStringList{"a", "c", "b"}));

    // A changed item repaints its own row only.
    c->setProgress(40);
    // c sits at row 1 after the swap, so its change names row 1 as both corners of the changed
    // range.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);

    // A removed item is no longer followed.
    list.removeAt(1);
    // Removing row 1 drops c, so c's later progress produces no dataChanged.
    EXPECT_EQ(resets.count(), 6);
    c->setProgress(50);
    EXPECT_EQ(changed.count(), 1);

    list.clear();
    EXPECT_EQ(resets.count(), 7);
    // After clear, a is no longer followed either, so its progress change is ignored.
    a->setProgress(5);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ListAdapters, FollowsOneListAtATimeAndNothingElse)
{
    ViewModel::DownloadListViewModel first;
    ItemPtr a = finished("a.mp4");
    first.append(a);
    auto second = std::make_unique<ViewModel::DownloadListViewModel>();
    second->append(finished("b.mp4"));
    second->append(finished("c.mp4"));

    DownloadListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setViewModel(&first);
    EXPECT_EQ(model.viewModel(), &first);
    // Setting the same list again does nothing, so only one reset is counted.
    model.setViewModel(&first);
    EXPECT_EQ(resets.count(), 1);

    // Switching lists resets once. From then on, neither the first list's items nor its own
    // changes reach the model, as the next checks show.
    model.setViewModel(second.get());
    EXPECT_EQ(model.rowCount(), 2);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    a->setProgress(3);
    first.append(finished("d.mp4"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(resets.count(), 2);

    QObject stranger;
    // An object that is not a download list is refused, and the model is left with no list and no
    // rows.
    model.setViewModel(&stranger);
    EXPECT_EQ(model.viewModel(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);

    model.setViewModel(second.get());
    // When the followed list is destroyed, the model drops its pointer, leaving no list and no
    // rows.
    second.reset();
    EXPECT_EQ(model.viewModel(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).data(DownloadListModel::TitleRole).isValid());
}

TEST_F(ListAdapters, DropTable)
{
    struct Case
    {
        const char* name;
        std::initializer_list<qint32> rows;
        Qt::DropAction action;
        int row;
        int parentRow; // -1: the root
        bool withData;
        bool result;
        QStringList after;
    } cases[] = {
        {"row 2 onto row 0's index", {2}, Qt::MoveAction, -1, 0, true, true, {"c", "a", "b"}},
        {"row 0 to row 1", {0}, Qt::MoveAction, 1, -1, true, true, {"b", "a", "c"}},
        {"below the last row", {0}, Qt::MoveAction, -1, -1, true, true, {"a", "b", "c"}},
        {"only the first row counts", {1, 2}, Qt::MoveAction, 0, -1, true, true, {"b", "a", "c"}},
        {"empty stream reads row 0", {}, Qt::MoveAction, 2, -1, true, true, {"b", "c", "a"}},
        {"source outside the list", {7}, Qt::MoveAction, 0, -1, true, true, {"a", "b", "c"}},
        {"negative source", {-1}, Qt::MoveAction, 0, -1, true, true, {"a", "b", "c"}},
        {"ignore", {2}, Qt::IgnoreAction, 0, -1, true, true, {"a", "b", "c"}},
        {"foreign data", {2}, Qt::MoveAction, 0, -1, false, false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModel::DownloadListViewModel list;
        list.append(finished("a.mp4"));
        list.append(finished("b.mp4"));
        list.append(finished("c.mp4"));
        DownloadListModel model;
        model.setViewModel(&list);
        std::unique_ptr<QMimeData> data(rowsData(c.rows));
        if (!c.withData) {
            // Foreign data carries only text and no download-item payload, so dropMimeData must
            // refuse it and return false.
            data.reset(new QMimeData);
            data->setText("2");
        }
        // A drop onto a row's index uses that row as the target when row is -1. For example,
        // source 2 onto row 0's index gives c a b.
        const QModelIndex parent = c.parentRow < 0 ? QModelIndex() : model.index(c.parentRow, 0);
        // Only the first number of the stream is read, and an empty stream reads as 0. A source
        // outside the list, a negative source, a drop with row -1 on the root and IgnoreAction all
        // leave a b c unchanged yet return true. Only the foreign data returns false.
        EXPECT_EQ(model.dropMimeData(data.get(), c.action, c.row, 0, parent), c.result);
        EXPECT_EQ(titles(model), c.after);
    }
}

TEST_F(ListAdapters, DraggedRowsTravelAsAStreamOfRowNumbers)
{
    ViewModel::DownloadListViewModel list;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        list.append(finished(name));
    DownloadListModel model;
    model.setViewModel(&list);
    std::unique_ptr<QMimeData> data(
        model.mimeData({model.index(2, 0), QModelIndex(), model.index(0, 0)}));
    QByteArray bytes = data->data("application/download-item");
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    qint32 first = -1, second = -1;
    stream >> first >> second;
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    // atEnd confirms exactly two numbers were written, with nothing for the invalid index.
    EXPECT_TRUE(stream.atEnd());
    // And a view that enables drops can move with it.
    EXPECT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(titles(model), (QStringList{"c", "a", "b"}));
}

TEST_F(ListAdapters, SelectionFollowsTheViewModelWithoutEcho)
{
    ViewModel::DownloadListViewModel list;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        list.append(finished(name));
    ComponentModel::NotifySelection selection(&list);
    DownloadListModel model;
    model.setViewModel(&list);
    View::SelectionModel qtSelection(&model);
    qtSelection.setViewModel(&selection);
    EXPECT_EQ(qtSelection.viewModel(), &selection);

    QSignalSpy fromViewModel(&selection, &ComponentModel::NotifySelection::selectionChanged);
    QSignalSpy seenByView(&qtSelection, &QItemSelectionModel::currentChanged);
    selection.setCurrentIndex(1);
    // The hop is queued: nothing shows before the event loop runs.
    EXPECT_FALSE(qtSelection.currentIndex().isValid());
    // The current row is read again until it reaches 1, which lets the queued update through.
    ASSERT_TRUE(testsupport::waitForEq([&] { return qtSelection.currentIndex().row(); }, 1));
    EXPECT_TRUE(qtSelection.isRowSelected(1, QModelIndex()));
    // The view heard of it; the view model did not hear it back.
    EXPECT_GE(seenByView.count(), 1);
    // The wait gives any echo time to arrive, so a feedback loop between the two sides would push
    // the count above 1.
    QTest::qWait(20);
    EXPECT_EQ(fromViewModel.count(), 1);

    // A cleared view-model selection leaves the Qt selection as it is.
    selection.setCurrentIndex(-1);
    QTest::qWait(20);
    EXPECT_TRUE(qtSelection.isRowSelected(1, QModelIndex()));
}

TEST_F(ListAdapters, SelectionReachesTheViewModelFromTheView)
{
    ViewModel::DownloadListViewModel list;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        list.append(finished(name));
    ComponentModel::NotifySelection selection(&list);
    DownloadListModel model;
    model.setViewModel(&list);
    View::SelectionModel qtSelection(&model);
    qtSelection.setViewModel(&selection);

    // A selection made on the Qt side reaches the view model at once, without running the event
    // loop.
    qtSelection.select(model.index(2, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selection.currentIndex(), 2);
    qtSelection.clearSelection();
    // Clearing on the Qt side sets the view model to -1, whereas the other direction leaves the Qt
    // selection alone on -1.
    EXPECT_EQ(selection.currentIndex(), -1);

    // After a list change the model resets, and the view model's row comes back selected.
    list.insert(0, finished("d.mp4"));
    // The index was -1 just before, so the list change itself set it to 0.
    EXPECT_EQ(selection.currentIndex(), 0);
    // The Qt side catches up only after the reset and the event loop, hence the wait.
    EXPECT_TRUE(testsupport::waitFor([&] { return qtSelection.isRowSelected(0, QModelIndex()); }))
        << "the row is not selected";
}

TEST_F(ListAdapters, SettingTheSelectionShowsItsIndexAndAStrangerFollowsNothing)
{
    ViewModel::DownloadListViewModel list;
    for (const char* name : {"a.mp4", "b.mp4"})
        list.append(finished(name));
    ComponentModel::NotifySelection selection(&list);
    // The index is set before the adapter exists, so setViewModel must show it at once, without
    // events.
    selection.setCurrentIndex(1);
    DownloadListModel model;
    model.setViewModel(&list);
    View::SelectionModel qtSelection(&model);
    qtSelection.setViewModel(&selection);
    EXPECT_TRUE(qtSelection.isRowSelected(1, QModelIndex()));

    QObject stranger;
    // An object that is not a selection is refused, and the adapter stops following the previous
    // one.
    qtSelection.setViewModel(&stranger);
    EXPECT_EQ(qtSelection.viewModel(), nullptr);
    selection.setCurrentIndex(0);
    // The wait lets any queued update arrive, and row 1 stays selected, so the old view model no
    // longer moves the Qt selection.
    QTest::qWait(20);
    EXPECT_TRUE(qtSelection.isRowSelected(1, QModelIndex()));
    qtSelection.select(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selection.currentIndex(), 0);
}
