#pragma once

#include "ComponentModel/ListChangedSignalArgs.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"
#include "ComponentModel/SelectionChangedSignalArgs.h"
#include "ComponentModel/SignalArgs.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>

class QMenu;
class QState;
class QStateMachine;

namespace Ui {
class MainView;
}

namespace Bindings {
class Binding;
class ButtonActionBinding;
} // namespace Bindings

namespace Mvvm {
class Factory;
}

namespace ViewModel {
class DownloadItemViewModel;
class MainViewModel;
} // namespace ViewModel

namespace View {

class DownloadListModel;
class SelectionModel;

// The program's one window: the tool bar, the list of downloads with the two buttons that float
// over the row under the mouse, the greeting over an empty list, the list's context menu and the
// advertisement strip that slides in under the list.
class MainView : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel)
    Q_PROPERTY(int controlAreaWidth READ controlAreaWidth)
    Q_PROPERTY(int controlAreaIndex READ controlAreaIndex)
    Q_PROPERTY(float adSlide READ adSlide WRITE setAdSlide)

public:
    Q_INVOKABLE MainView(const Mvvm::Factory* factory, QWidget* parent);
    ~MainView() override;

    QObject* viewModel() const;
    void setViewModel(QObject* object);
    int controlAreaWidth() const;
    int controlAreaIndex() const;
    float adSlide() const { return adSlide_; }
    void setAdSlide(float value);

    void loadWindowSettings();
    void saveWindowSettings();
    void setHoveredIndex(const QModelIndex& index);

public slots:
    void notifyUser();
    void layoutControlArea();
    void updateControlArea();
    void updateGreetings();
    void layoutContainers();
    void fillMenu();
    void itemHovered(QModelIndex index);
    void itemDoubleClicked(QModelIndex index);
    void selectActive();
    void listChanged(ComponentModel::ListChangedSignalArgs args);
    void selectionChanged(ComponentModel::SelectionChangedSignalArgs args);
    void downloadComplited(ComponentModel::SignalArgs args);
    void pasteLinkActivated(QString url);
    void adLinkActivated(QString url);
    void linkActivated(QString url);
    void contextMenuRequest(QPoint pos);
    void adStateChanged(ComponentModel::PropertyChangedSignalArgs args);
    void adHideClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ViewModel::MainViewModel* boundViewModel() const;
    ViewModel::DownloadItemViewModel* hoveredItem() const;
    void detachViewModel();
    void attachViewModel(ViewModel::MainViewModel* model);

    Ui::MainView* ui;
    QPointer<const Mvvm::Factory> factory_;
    QPointer<ViewModel::MainViewModel> viewModel_;
    DownloadListModel* listModel_;
    SelectionModel* selectionModel_;
    // Persistent, so that a model reset under a still mouse invalidates it instead of leaving a
    // row number that may no longer exist.
    QPersistentModelIndex hoveredIndex_;
    QMenu* menu_;
    float adSlide_ = 0.0f;
    Bindings::Binding* adTextBinding_ = nullptr;
    Bindings::ButtonActionBinding* removeButtonBinding_ = nullptr;
    Bindings::ButtonActionBinding* actionButtonBinding_ = nullptr;
    QPointer<QObject> boundAction_; // the hovered item's action whose changes move the buttons
    QStateMachine* adStateMachine_;
    QState* adShownState_;
    QState* adHiddenState_;
    QList<QMetaObject::Connection> viewModelConnections_;
};

} // namespace View
