/*
 * Main window for a MainViewModel: a list view over DownloadListModel with a shared
 * SelectionModel, the view model's actions in the toolbar, window and context menu, two row
 * buttons laid over the hovered row, a greetings panel for an empty list and an advertisement
 * strip that slides in under the list. setViewModel drives attachViewModel and detachViewModel,
 * which set up and undo the models, bindings, actions and signal connections as a pair. Hover
 * flows from the list's hovered signal through setHoveredIndex to updateControlArea, which binds
 * the action button to the hovered item's action, and to layoutControlArea, which places both
 * buttons over that row. The strip moves with adSlide, animated by a state machine that
 * adStateChanged feeds. Window geometry and state persist in the application settings.
 */
#include "View/MainView.h"

#include "ui_MainView.h"

#include "Animation/ManualTransition.h"
#include "Animation/ManualTransitionEvent.h"
#include "Bindings/Binding.h"
#include "Bindings/ButtonActionBinding.h"
#include "ComponentModel/ListChangedSignalArgs.h"
#include "ComponentModel/NotifySelection.h"
#include "Mvvm/Factory.h"
#include "View/DownloadItemDelegate.h"
#include "View/DownloadListModel.h"
#include "View/SelectionModel.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/MainViewModel.h"
#include "Widgets/ExtendedButton.h"
#include "Widgets/HoverListView.h"
#include "analytics/AnalyticsTracker.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMouseEvent>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QSettings>
#include <QState>
#include <QStateMachine>
#include <QToolBar>
#include <QUrl>

namespace View {

namespace {

// Settings keys for the window geometry and the toolbar and dock state, read at construction and
// written on an accepted close.
const char* const geometryKey = "geometry";
const char* const stateKey = "state";

// The window-level actions that also work as shortcuts anywhere in the window.
QList<QAction*> windowActions(const ViewModel::MainViewModel* model)
{
    // attachViewModel adds these actions to the window and detachViewModel removes them again.
    return {model->pasteAction(), model->browseAction(), model->informationAction(),
            model->removeAction(), model->clearAction()};
}

} // namespace

// The state machine is created without a parent and deleted in the destructor; its two states
// belong to it.
MainView::MainView(const Mvvm::Factory* factory, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainView), factory_(factory),
      listModel_(new DownloadListModel(this)),
      selectionModel_(new SelectionModel(listModel_, this)), menu_(new QMenu(this)),
      adStateMachine_(new QStateMachine), adShownState_(new QState(adStateMachine_)),
      adHiddenState_(new QState(adStateMachine_))
{
    ui->setupUi(this);

    setWindowTitle(QStringLiteral("Brindle Clipper"));
    setContextMenuPolicy(Qt::NoContextMenu);

    ui->listView->setFrameShape(QFrame::NoFrame);
    ui->listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ui->listView->setItemDelegate(new DownloadItemDelegate(this));
    ui->listView->setModel(listModel_);
    // setSelectionModel does not delete the view's previous selection model, so the one the view
    // made for itself is deleted here once it has been replaced.
    QItemSelectionModel* ownSelectionModel = ui->listView->selectionModel();
    ui->listView->setSelectionModel(selectionModel_);
    if (ownSelectionModel != selectionModel_)
        delete ownSelectionModel;
    connect(ui->listView, &HoverListView::hovered, this, &MainView::itemHovered);
    connect(ui->listView, &QAbstractItemView::doubleClicked, this, &MainView::itemDoubleClicked);
    connect(ui->listView, &QWidget::customContextMenuRequested, this,
            &MainView::contextMenuRequest);

    // The links area is drawn at half opacity; the widget takes ownership of the effect.
    auto* linksOpacity = new QGraphicsOpacityEffect(ui->linksWidget);
    linksOpacity->setOpacity(0.5);
    ui->linksWidget->setGraphicsEffect(linksOpacity);

    QWidget* viewport = ui->listView->viewport();
    ui->btnAction->setVerticalPadding(3);
    ui->btnAction->setHorizontalPadding(6);
    QFont actionFont = ui->btnAction->font();
    actionFont.setWeight(QFont::Bold);
    ui->btnAction->setFont(actionFont);
    // Both row buttons live in the viewport so their geometry uses the same coordinates as
    // visualRect in layoutControlArea; they stay hidden until a row is hovered.
    ui->btnAction->setParent(viewport);
    ui->btnAction->hide();
    // On press, before the click completes, the hovered row becomes the current selection.
    connect(ui->btnAction, &QAbstractButton::pressed, this, &MainView::selectActive);

    ui->btnRemove->setVerticalPadding(2);
    ui->btnRemove->setHorizontalPadding(0);
    ui->btnRemove->setParent(viewport);
    ui->btnRemove->hide();
    connect(ui->btnRemove, &QAbstractButton::pressed, this, &MainView::selectActive);

    // The greetings panel overlays the list's viewport; updateGreetings sizes it and shows it only
    // for an empty list.
    ui->greetingsWidget->setParent(viewport);
    connect(ui->greetingsLabel, &QLabel::linkActivated, this, &MainView::pasteLinkActivated);
    connect(ui->adText, &QLabel::linkActivated, this, &MainView::adLinkActivated);
    connect(menu_, &QMenu::aboutToShow, this, &MainView::fillMenu);

    ui->adButton->setHorizontalPadding(8);
    ui->adButton->setVerticalPadding(4);
    connect(ui->adButton, &QAbstractButton::clicked, this, &MainView::adHideClicked);

    // The strip: hidden at first; a drawn advertisement slides in after two seconds, a closed
    // one slides out at once.
    adHiddenState_->assignProperty(this, "adSlide", 0.0f);
    adShownState_->assignProperty(this, "adSlide", 1.0f);

    // Waits for id 2, which adStateChanged posts for any state but Visible, then moves adSlide to
    // the hidden state's 0 over 150 ms.
    auto* hide = new Animation::ManualTransition(2);
    hide->setTargetState(adHiddenState_);
    auto* hideAnimation = new QPropertyAnimation(this, "adSlide", this);
    hideAnimation->setDuration(150);
    hideAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    hide->addAnimation(hideAnimation);
    adShownState_->addTransition(hide);

    // Waits for id 0, which is posted for Visible: after a 2-second pause adSlide rises to the
    // shown state's 1 over 250 ms.
    auto* show = new Animation::ManualTransition(0);
    show->setTargetState(adShownState_);
    auto* showAnimation = new QSequentialAnimationGroup(this);
    showAnimation->addPause(2000);
    auto* slideIn = new QPropertyAnimation(this, "adSlide", showAnimation);
    slideIn->setDuration(250);
    slideIn->setEasingCurve(QEasingCurve::InOutQuad);
    showAnimation->addAnimation(slideIn);
    show->addAnimation(showAnimation);
    adHiddenState_->addTransition(show);

    // Starting in the hidden state keeps adSlide at 0 until the view model reports a visible
    // advertisement.
    adStateMachine_->setInitialState(adHiddenState_);
    adStateMachine_->start();

    // Restored after setupUi, since the saved state refers to the widgets it creates.
    loadWindowSettings();
}

// The machine and the three bindings have no parent and are deleted here; delete accepts the
// bindings that are still null.
MainView::~MainView()
{
    delete ui;
    ui = nullptr;
    delete adStateMachine_;
    delete actionButtonBinding_;
    delete removeButtonBinding_;
    delete adTextBinding_;
}

QObject* MainView::viewModel() const
{
    return viewModel_.data();
}

ViewModel::MainViewModel* MainView::boundViewModel() const
{
    return viewModel_.data();
}

void MainView::setViewModel(QObject* object)
{
    // Rebinding the same view model does nothing.
    if (object == viewModel_.data())
        return;
    if (viewModel_)
        detachViewModel();
    // Cleared before the type check, so any other object, or a missing factory, leaves the view
    // unbound.
    viewModel_.clear();

    auto* model = qobject_cast<ViewModel::MainViewModel*>(object);
    if (!model || !factory_)
        return;
    viewModel_ = model;
    attachViewModel(model);
}

void MainView::detachViewModel()
{
    ViewModel::MainViewModel* model = viewModel_.data();
    // Null empties the list and selection models before the actions and connections go.
    listModel_->setViewModel(nullptr);
    selectionModel_->setViewModel(nullptr);
    delete adTextBinding_;
    adTextBinding_ = nullptr;

    // The toolbar actions are removed one by one, then clear drops what is left, such as the
    // separator and the spacer widget.
    for (QAction* action : {model->pasteAction(), model->browseAction(), model->informationAction(),
                            model->facebookAction()})
        ui->toolBar->removeAction(action);
    ui->toolBar->clear();
    delete removeButtonBinding_;
    removeButtonBinding_ = nullptr;
    // Removes the window-wide shortcuts added in attachViewModel.
    for (QAction* action : windowActions(model))
        removeAction(action);

    // Only the connections recorded by attachViewModel are cut.
    for (const QMetaObject::Connection& connection : qAsConst(viewModelConnections_))
        disconnect(connection);
    viewModelConnections_.clear();
}

void MainView::attachViewModel(ViewModel::MainViewModel* model)
{
    listModel_->setViewModel(model->downloadList());
    selectionModel_->setViewModel(model->selection());

    // Keeps the advertisement label's text equal to the view model's adText, one way only.
    adTextBinding_ =
        new Bindings::Binding(ui->adText, QStringLiteral("text"), model, QStringLiteral("adText"),
                              Bindings::OneWay, nullptr, nullptr);

    ui->toolBar->addAction(model->pasteAction());
    ui->toolBar->addAction(model->browseAction());
    ui->toolBar->addSeparator();
    ui->toolBar->addAction(model->informationAction());
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui->toolBar->addWidget(spacer);
    ui->toolBar->addAction(model->facebookAction());

    // The remove button keeps its own text, icon and visibility and takes only the rest from the
    // remove action; updateControlArea shows and hides it.
    const int removeFlags = Bindings::ButtonActionBinding::SkipText |
                            Bindings::ButtonActionBinding::SkipIcon |
                            Bindings::ButtonActionBinding::SkipVisible;
    removeButtonBinding_ = new Bindings::ButtonActionBinding(ui->btnRemove, model->removeAction(),
                                                             removeFlags, nullptr);

    // Added to the window itself so their shortcuts work wherever the focus is.
    for (QAction* action : windowActions(model))
        addAction(action);

    // Direct, so the scrolling and the greetings update happen within the same change.
    viewModelConnections_ << connect(model->downloadList(),
                                     &ComponentModel::NotifyList::listChanged, this,
                                     &MainView::listChanged, Qt::DirectConnection);
    // Queued, so selectionChanged runs only once control is back in the event loop, after the list
    // change has been handled.
    viewModelConnections_ << connect(model->selection(),
                                     &ComponentModel::NotifySelection::selectionChanged, this,
                                     &MainView::selectionChanged, Qt::QueuedConnection);
    viewModelConnections_ << connect(model, &ViewModel::MainViewModel::downloadComplited, this,
                                     &MainView::downloadComplited);
    viewModelConnections_ << connect(model, &ViewModel::MainViewModel::adStateChanged, this,
                                     &MainView::adStateChanged);
    // Shows or hides the greetings for the list's current content right away.
    updateGreetings();
}

// Sums each button's width less one, plus 10: buttons 80 and 20 pixels wide give 79 + 19 + 10 =
// 108.
int MainView::controlAreaWidth() const
{
    const QRect action = ui->btnAction->geometry();
    const QRect remove = ui->btnRemove->geometry();
    return (action.right() - action.left()) + (remove.right() - remove.left()) + 10;
}

int MainView::controlAreaIndex() const
{
    // The row of a hovered index that still has a model, else -1; the delegate reads this value
    // through its parent to leave that row's right end free.
    if (hoveredIndex_.isValid() && hoveredIndex_.row() >= 0 && hoveredIndex_.column() >= 0 &&
        hoveredIndex_.model())
        return hoveredIndex_.row();
    return -1;
}

void MainView::setAdSlide(float value)
{
    // An unchanged value skips the relayout.
    if (value == adSlide_)
        return;
    adSlide_ = value;
    layoutContainers();
}

void MainView::loadWindowSettings()
{
    QSettings settings;
    const QByteArray geometry = settings.value(QLatin1String(geometryKey)).toByteArray();
    // An empty value, as on the first run, keeps the default geometry.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray state = settings.value(QLatin1String(stateKey)).toByteArray();
    // Version 0, matching saveWindowSettings.
    if (!state.isEmpty())
        restoreState(state, 0);
}

void MainView::saveWindowSettings()
{
    QSettings settings;
    settings.setValue(QLatin1String(geometryKey), saveGeometry());
    settings.setValue(QLatin1String(stateKey), saveState(0));
}

ViewModel::DownloadItemViewModel* MainView::hoveredItem() const
{
    ViewModel::MainViewModel* model = boundViewModel();
    if (!model || !hoveredIndex_.isValid())
        return nullptr;
    const int row = hoveredIndex_.row();
    ViewModel::DownloadListViewModel* list = model->downloadList();
    // The index may be older than the list; a row outside it counts as no hovered item.
    if (row < 0 || row >= list->count())
        return nullptr;
    return qobject_cast<ViewModel::DownloadItemViewModel*>(list->at(row).data());
}

void MainView::setHoveredIndex(const QModelIndex& index)
{
    // Only a real change goes on: the old and new rows are both repainted so the delegate redraws
    // its hover layout for each.
    if (hoveredIndex_ == index)
        return;
    const QModelIndex old = hoveredIndex_;
    hoveredIndex_ = index;
    if (old.isValid())
        ui->listView->update(old);
    if (index.isValid())
        ui->listView->update(index);
    updateControlArea();
}

void MainView::notifyUser()
{
    // A minimised window would stay minimised on X11 when only raised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainView::layoutControlArea()
{
    if (!hoveredIndex_.isValid())
        return;

    // The action button's text takes the bright colour only while the list has focus and its first
    // selected row is the hovered one.
    const bool highlighted = ui->listView->hasFocus() && selectionModel_->hasSelection() &&
                             !selectionModel_->selectedRows().isEmpty() &&
                             selectionModel_->selectedRows().first().row() == hoveredIndex_.row();
    QPalette palette = ui->btnAction->palette();
    palette.setColor(QPalette::ButtonText, highlighted
                                               ? this->palette().color(QPalette::BrightText)
                                               : this->palette().color(QPalette::ButtonText));
    ui->btnAction->setPalette(palette);

    const QRect row = ui->listView->visualRect(hoveredIndex_);
    const QSize removeSize = ui->btnRemove->sizeHint();
    // The remove button sits 3 pixels inside the row's right edge, centred vertically: a row from
    // 40 to 69 and a 16-pixel button give y = (40 + 69 - 16) / 2 = 46.
    ui->btnRemove->setGeometry(row.right() - 3 - removeSize.width(),
                               (row.top() + row.bottom() - removeSize.height()) / 2,
                               removeSize.width(), removeSize.height());
    const QSize actionSize = ui->btnAction->sizeHint();
    // The action button sits flush left of the remove button, centred the same way: a 20-pixel
    // button in that row gives y = 40 + (69 + 1 - 20 - 40) / 2 = 45.
    ui->btnAction->setGeometry(ui->btnRemove->x() - actionSize.width(),
                               row.top() + (row.bottom() + 1 - actionSize.height() - row.top()) / 2,
                               actionSize.width(), actionSize.height());
}

void MainView::updateControlArea()
{
    ViewModel::DownloadItemViewModel* item = hoveredItem();
    QAction* action = item ? item->basicAction() : nullptr;
    // No item or no action: both buttons go, and the binding and action connection are dropped so
    // a later item starts fresh.
    if (!item || !action) {
        ui->btnAction->hide();
        ui->btnRemove->hide();
        delete actionButtonBinding_;
        actionButtonBinding_ = nullptr;
        if (boundAction_)
            disconnect(boundAction_, nullptr, this, nullptr);
        boundAction_.clear();
        return;
    }

    // The binding is rebuilt on each hover so the button follows the current item's action; the
    // button keeps its own icon.
    delete actionButtonBinding_;
    actionButtonBinding_ = new Bindings::ButtonActionBinding(
        ui->btnAction, action, Bindings::ButtonActionBinding::SkipIcon, nullptr);
    // One connection to the hovered item's action, however often the mouse comes back to it.
    if (boundAction_ != action) {
        if (boundAction_)
            disconnect(boundAction_, nullptr, this, nullptr);
        boundAction_ = action;
        // A change of the action, such as new text, can change the button's size, so both buttons
        // are placed again.
        connect(action, &QAction::changed, this, &MainView::layoutControlArea);
    }
    layoutControlArea();
    // The binding shows the action button only while the action is visible: a waiting or
    // failed row offers no action.
    ui->btnRemove->show();
}

void MainView::updateGreetings()
{
    ViewModel::MainViewModel* model = boundViewModel();
    if (!model)
        return;
    // The greetings show only while the list is empty and cover the top 95% of the list: a
    // 400-pixel list gives a 380-pixel panel.
    ui->greetingsWidget->setVisible(model->downloadList()->isEmpty());
    ui->greetingsWidget->setGeometry(0, 0, ui->listView->width(),
                                     static_cast<int>(0.95 * ui->listView->height()));
}

void MainView::layoutContainers()
{
    const int width = ui->centralWidget->width();
    const int height = ui->centralWidget->height();
    // heightForWidth is negative for widgets without height-for-width; the size hint then gives
    // the height.
    int adHeight = ui->adWidget->heightForWidth(width);
    if (adHeight < 0)
        adHeight = ui->adWidget->sizeHint().height();
    // The list gives up adSlide times the strip's height: height 500, strip 60 and adSlide 0.5
    // give a 470-pixel list, with the strip starting at 469 so the two overlap by one pixel.
    const int listHeight = static_cast<int>(height - adHeight * adSlide_);
    ui->listView->setGeometry(0, 0, width, listHeight);
    ui->adWidget->setGeometry(0, listHeight - 1, width, adHeight);
    update();
}

void MainView::fillMenu()
{
    // Rebuilt before each showing, so the menu reflects the current row and action states.
    menu_->clear();
    ViewModel::MainViewModel* model = boundViewModel();
    if (!model)
        return;

    const QModelIndex current = selectionModel_->currentIndex();
    ViewModel::DownloadListViewModel* list = model->downloadList();
    // A current row outside the list adds no item actions; the list-wide actions follow in every
    // case.
    if (current.isValid() && current.row() < list->count()) {
        if (auto* item =
                qobject_cast<ViewModel::DownloadItemViewModel*>(list->at(current.row()).data())) {
            // The basic and folder actions appear only when enabled, while the url, facebook and
            // twitter actions always do.
            if (item->basicAction()->isEnabled())
                menu_->addAction(item->basicAction());
            if (item->folderAction()->isEnabled())
                menu_->addAction(item->folderAction());
            menu_->addAction(item->urlAction());
            menu_->addSeparator();
            menu_->addAction(item->facebookAction());
            menu_->addAction(item->twitterAction());
            menu_->addSeparator();
        }
    }
    menu_->addAction(model->pauseAllAction());
    menu_->addAction(model->resumeAllAction());
    menu_->addSeparator();
    menu_->addAction(model->pasteAction());
    menu_->addAction(model->removeAction());
    menu_->addAction(model->clearAction());
}

void MainView::itemHovered(QModelIndex index)
{
    setHoveredIndex(index);
}

void MainView::itemDoubleClicked(QModelIndex index)
{
    ViewModel::MainViewModel* model = boundViewModel();
    if (!model || !index.isValid())
        return;
    ViewModel::DownloadListViewModel* list = model->downloadList();
    if (index.row() < 0 || index.row() >= list->count())
        return;
    // Double-click plays the item; a row whose item is of another class does nothing.
    if (auto* item = qobject_cast<ViewModel::DownloadItemViewModel*>(list->at(index.row()).data()))
        item->play();
}

void MainView::selectActive()
{
    // Makes the hovered row the only selected, current row.
    if (hoveredIndex_.isValid())
        selectionModel_->setCurrentIndex(hoveredIndex_, QItemSelectionModel::ClearAndSelect);
}

void MainView::listChanged(ComponentModel::ListChangedSignalArgs args)
{
    // Every list change rechecks the greetings; an insertion also brings the list back to its top.
    if (args.action() == ComponentModel::ListChangedAction::Inserted)
        ui->listView->scrollToTop();
    updateGreetings();
}

void MainView::selectionChanged(ComponentModel::SelectionChangedSignalArgs)
{
    // The rows were reset under a still mouse: recompute the hover from where the cursor is.
    // After a reset the list would take the row now under the mouse for the one it announced
    // before (same row number) and stay silent, leaving no buttons over that row.
    if (!hoveredIndex_.isValid())
        ui->listView->setHoveredIndex(QModelIndex());
    QWidget* viewport = ui->listView->viewport();
    const QPoint global = QCursor::pos();
    QMouseEvent move(QEvent::MouseMove, viewport->mapFromGlobal(global), global, Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent synchronously, so the list has re-evaluated the hover before the buttons are updated
    // below.
    QCoreApplication::sendEvent(viewport, &move);
    updateControlArea();
}

void MainView::downloadComplited(ComponentModel::SignalArgs)
{
    // A timeout of 0 keeps the alert until the window is activated.
    QApplication::alert(this, 0);
}

void MainView::pasteLinkActivated(QString)
{
    ViewModel::MainViewModel* model = boundViewModel();
    if (!model)
        return;
    QAction* paste = model->pasteAction();
    // The greetings link triggers the paste action only while that action is enabled.
    if (paste && paste->isEnabled())
        paste->trigger();
}

void MainView::adLinkActivated(QString)
{
    ViewModel::MainViewModel* model = boundViewModel();
    if (!model)
        return;
    // The click is reported with the view model's advertisement id; without a tracker instance
    // nothing is sent.
    if (AnalyticsTracker* tracker = AnalyticsTracker::instance())
        tracker->sendEvent(QStringLiteral("Advertisement"), QStringLiteral("Click"), model->adId(),
                           QString());
}

void MainView::linkActivated(QString url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void MainView::contextMenuRequest(QPoint pos)
{
    // Opens the menu modally at the requested point mapped to the screen; fillMenu runs first
    // through aboutToShow.
    menu_->exec(ui->listView->mapToGlobal(pos));
}

void MainView::adStateChanged(ComponentModel::PropertyChangedSignalArgs)
{
    ViewModel::MainViewModel* model = boundViewModel();
    if (!model)
        return;
    // Visible posts 0, which fires the slide-in transition; any other state posts 2, which fires
    // the slide-out.
    const int id = model->adState() == ViewModel::MainViewModel::Visible ? 0 : 2;
    adStateMachine_->postEvent(new Animation::ManualTransitionEvent(id));
}

void MainView::adHideClicked()
{
    // The button only sets the view model's state to Closed; the strip itself is moved in
    // adStateChanged.
    if (ViewModel::MainViewModel* model = boundViewModel())
        model->setAdState(ViewModel::MainViewModel::Closed);
}

void MainView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The layout needs the real sizes, which exist only once the window is shown.
    layoutContainers();
    updateGreetings();
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutContainers();
    updateGreetings();
    // Row geometry follows the width, so the buttons are placed again while a view model is bound.
    if (boundViewModel())
        layoutControlArea();
}

void MainView::closeEvent(QCloseEvent* event)
{
    ViewModel::MainViewModel* model = boundViewModel();
    // A view model that refuses to close keeps the window open and its settings unsaved.
    if (model && !model->canClose()) {
        event->ignore();
        return;
    }
    // Saved only when the close goes ahead.
    saveWindowSettings();
    QMainWindow::closeEvent(event);
}

} // namespace View
