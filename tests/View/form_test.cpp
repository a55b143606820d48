/*
 * Builds the generated main-window form onto a bare QMainWindow and checks what setupUi leaves
 * behind. It covers the object tree with its classes and parents, the box layouts' spacing,
 * margins, items and stretch, and the fixed rects of widgets placed without a layout. It also
 * checks the buttons' opacities, the tool bar, the window's size floor, resource images, texts and
 * their translation, the greeting's rich text, and slots connected by name. The FormTest fixture
 * runs setupUi in SetUp, so each test starts from a freshly built window. Tests that need a
 * differently prepared window build their own form.
 */
#include "ui_MainView.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FormTest : public ::testing::Test
{
protected:
    // form_'s pointers are only filled in by setupUi, so every fixture test relies on this running
    // first.
    void SetUp() override { form_.setupUi(&window_); }

    // findChild searches the whole subtree, not only direct children, so nested widgets and
    // layouts are found too. It returns nullptr when no object of type T has that name.
    template <typename T = QObject> T* child(const char* name) const
    {
        return window_.findChild<T*>(QString::fromLatin1(name));
    }

    // form_ only points into widgets parented under window_, and window_ deletes them when it is
    // destroyed.
    QMainWindow window_;
    Ui::MainView form_;
};

TEST_F(FormTest, WidgetTreeHasItsObjectsUnderTheirParents)
{
    const struct
    {
        const char* name;
        const char* className;
        const char* parent;
    } cases[] = {
        {"centralWidget", "QWidget", "MainView"},
        {"listView", "HoverListView", "centralWidget"},
        {"greetingsWidget", "QWidget", "centralWidget"},
        {"verticalLayout_2", "QVBoxLayout", "greetingsWidget"},
        {"horizontalLayout_2", "QHBoxLayout", "verticalLayout_2"},
        {"greetingsImageLabel", "QLabel", "greetingsWidget"},
        {"greetingsLabel", "QLabel", "greetingsWidget"},
        {"linksWidget", "QWidget", "greetingsWidget"},
        {"verticalLayout_3", "QVBoxLayout", "linksWidget"},
        {"btnRemove", "ExtendedButton", "centralWidget"},
        {"btnAction", "ExtendedButton", "centralWidget"},
        {"adWidget", "QWidget", "centralWidget"},
        {"verticalLayout", "QVBoxLayout", "adWidget"},
        {"line", "QFrame", "adWidget"},
        {"horizontalLayout", "QHBoxLayout", "verticalLayout"},
        {"adImage", "QLabel", "adWidget"},
        {"adText", "QLabel", "adWidget"},
        {"adButton", "ExtendedButton", "adWidget"},
        {"toolBar", "QToolBar", "MainView"},
    };
    // setupUi names a window that has no name of its own MainView, and the parent column of the
    // table relies on that.
    EXPECT_EQ(window_.objectName(), QStringLiteral("MainView"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QObject* object = child(c.name);
        ASSERT_NE(object, nullptr);
        // className gives the most derived class, so promoted widgets report HoverListView or
        // ExtendedButton rather than their base class.
        EXPECT_STREQ(object->metaObject()->className(), c.className);
        ASSERT_NE(object->parent(), nullptr);
        // A widget in a layout names the managed widget as its parent. A sub-layout names the
        // layout it was added to, e.g. horizontalLayout_2 under verticalLayout_2.
        EXPECT_EQ(object->parent()->objectName(), QString::fromLatin1(c.parent));
    }
    EXPECT_EQ(window_.centralWidget(), form_.centralWidget);
    EXPECT_EQ(window_.toolBarArea(form_.toolBar), Qt::TopToolBarArea);
    // The central widget's children are placed by the window, not by a layout.
    EXPECT_EQ(form_.centralWidget->layout(), nullptr);
}

TEST_F(FormTest, KeepsAnObjectNameTheWindowAlreadyHas)
{
    // This test builds its own window because the fixture's window was already named by SetUp.
    QMainWindow named;
    named.setObjectName(QStringLiteral("ownName"));
    Ui::MainView form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("ownName"));
}

TEST_F(FormTest, LayoutsHoldTheirItemsInOrder)
{
    const struct
    {
        const char* name;
        QLayout* layout;
        int spacing;
        QMargins margins;
        QList<QObject*> items; // widgets and sub-layouts; nullptr stands for a spacer
        QList<int> stretch;
    } cases[] = {
        {"verticalLayout_2",
         form_.verticalLayout_2,
         0,
         {0, 0, 0, 0},
         {form_.horizontalLayout_2, form_.linksWidget},
         {1, 0}},
        {"horizontalLayout_2",
         form_.horizontalLayout_2,
         12,
         {-1, 12, -1, -1},
         {nullptr, form_.greetingsImageLabel, form_.greetingsLabel, nullptr},
         {0, 0, 0, 0}},
        {"verticalLayout_3", form_.verticalLayout_3, 0, {0, 0, 0, 0}, {}, {}},
        {"verticalLayout",
         form_.verticalLayout,
         0,
         {0, 0, 0, 0},
         {form_.line, form_.horizontalLayout},
         {0, 0}},
        {"horizontalLayout",
         form_.horizontalLayout,
         8,
         {7, 3, 4, 4},
         {form_.adImage, form_.adText, form_.adButton},
         {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.layout, nullptr);
        EXPECT_EQ(c.layout->spacing(), c.spacing);
        int left = 0, top = 0, right = 0, bottom = 0;
        c.layout->getContentsMargins(&left, &top, &right, &bottom);
        // A negative expected side is left to the style and not checked. Top is set in every row
        // of the table, e.g. only the top margin of 12 is fixed for horizontalLayout_2.
        if (c.margins.left() >= 0) {
            EXPECT_EQ(left, c.margins.left());
        }
        EXPECT_EQ(top, c.margins.top());
        if (c.margins.right() >= 0) {
            EXPECT_EQ(right, c.margins.right());
        }
        if (c.margins.bottom() >= 0) {
            EXPECT_EQ(bottom, c.margins.bottom());
        }
        // The counts must match before itemAt is used, so the index loop stays in range.
        ASSERT_EQ(c.layout->count(), c.items.size());
        // stretch() exists only on QBoxLayout, so every layout in the table has to be one.
        auto* box = qobject_cast<QBoxLayout*>(c.layout);
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < c.items.size(); ++i) {
            SCOPED_TRACE(i);
            QLayoutItem* item = c.layout->itemAt(i);
            // A spacer has neither a widget nor a layout, so held comes out nullptr and matches
            // the table's nullptr.
            QObject* held = item->widget() != nullptr ? static_cast<QObject*>(item->widget())
                                                      : static_cast<QObject*>(item->layout());
            EXPECT_EQ(held, c.items[i]);
            if (c.items[i] == nullptr) {
                ASSERT_NE(item->spacerItem(), nullptr);
                // Both spacers in horizontalLayout_2 are 40 by 20 with Expanding width, so they
                // take up the free width on either side of the image and the greeting.
                EXPECT_EQ(item->spacerItem()->sizeHint(), QSize(40, 20));
                EXPECT_EQ(item->spacerItem()->sizePolicy().horizontalPolicy(),
                          QSizePolicy::Expanding);
                EXPECT_EQ(item->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
            }
            // horizontalLayout gives only adText a stretch of 1, so spare width goes to the text
            // ahead of the image and the button.
            EXPECT_EQ(box->stretch(i), c.stretch[i]);
        }
    }
}

TEST_F(FormTest, ListViewIsSetUpForHoverAndTheWindowsMenu)
{
    HoverListView* list = form_.listView;
    // The central widget has no layout, so these rects are exactly what setupUi wrote.
    EXPECT_EQ(list->geometry(), QRect(0, 0, 525, 100));
    EXPECT_EQ(list->minimumSize(), QSize(0, 100));
    EXPECT_TRUE(list->hasMouseTracking());
    // CustomContextMenu makes the list emit customContextMenuRequested instead of showing a menu
    // of its own.
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(list->dragEnabled());
    EXPECT_TRUE(list->alternatingRowColors());
    EXPECT_EQ(form_.greetingsWidget->geometry(), QRect(0, 100, 389, 122));
    EXPECT_EQ(form_.adWidget->geometry(), QRect(170, 360, 321, 48));
    EXPECT_EQ(form_.line->frameShape(), QFrame::HLine);
    EXPECT_EQ(form_.line->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(form_.adText->hasScaledContents());
    EXPECT_TRUE(form_.adText->wordWrap());
}

TEST_F(FormTest, ButtonsAreFlatFaintAndTakeNoFocus)
{
    const struct
    {
        const char* name;
        ExtendedButton* button;
        QRect geometry; // null where a layout places the button
        bool fixed;
        int hPad;
        int vPad;
        int normal;
        int hovered;
        int pressed;
    } cases[] = {
        {"btnRemove", form_.btnRemove, QRect(0, 541, 28, 24), true, -1, -1, 10, 50, 75},
        {"btnAction", form_.btnAction, QRect(0, 565, 75, 23), true, 0, 0, 10, 50, 75},
        {"adButton", form_.adButton, QRect(), false, 0, 0, 35, 50, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExtendedButton* b = c.button;
        // adButton is placed by horizontalLayout, so only the buttons outside layouts have their
        // rect checked.
        if (!c.geometry.isNull()) {
            EXPECT_EQ(b->geometry(), c.geometry);
        }
        if (c.fixed) {
            EXPECT_EQ(b->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
            EXPECT_EQ(b->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        }
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(b->isFlat());
        EXPECT_EQ(b->contentOrientation(), Qt::Horizontal);
        EXPECT_EQ(b->horizontalPadding(), c.hPad);
        EXPECT_EQ(b->verticalPadding(), c.vPad);
        // adButton alone differs at rest (35 against 10), while all three buttons share 50 when
        // hovered and 75 when pressed.
        EXPECT_EQ(b->normalOpacity(), c.normal);
        EXPECT_EQ(b->hoveredOpacity(), c.hovered);
        EXPECT_EQ(b->pressedOpacity(), c.pressed);
    }
}

TEST_F(FormTest, ToolBarStaysOnTopWithLargeIconsAndTextUnder)
{
    QToolBar* bar = form_.toolBar;
    // Since the bar is neither movable nor floatable, it stays in the top area setupUi chose, even
    // though allowedAreas still lists every area.
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST_F(FormTest, WindowCannotBeMadeSmallerThan525By400)
{
    // 600 is the height setupUi gives the window, and 400 is the smallest height it can be resized
    // to.
    EXPECT_EQ(window_.size(), QSize(525, 600));
    EXPECT_EQ(window_.minimumSize(), QSize(525, 400));
    // The window is shown and exposed first, so each resize goes through a real platform window.
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Each try is below the minimum on at least one side. For example, 525 by 300 keeps its width
    // but must come back at least 400 high.
    const QSize tries[] = {{300, 200}, {525, 300}, {400, 500}, {0, 0}};
    for (const QSize& size : tries) {
        // The widths of the tries all differ, so the width alone tells which try failed.
        SCOPED_TRACE(size.width());
        window_.resize(size);
        EXPECT_GE(window_.width(), 525);
        EXPECT_GE(window_.height(), 400);
    }
    // A size above the minimum is kept as asked, which shows the minimum is a floor and not a
    // fixed size.
    window_.resize(700, 450);
    EXPECT_EQ(window_.size(), QSize(700, 450));
}

TEST_F(FormTest, ImagesComeFromTheCompiledInResources)
{
    // ReturnByValue selects the pixmap overload that returns a QPixmap rather than a pointer.
    EXPECT_FALSE(form_.greetingsImageLabel->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(form_.adImage->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(form_.btnRemove->icon().isNull());
    // No compiled-in image carries the name the form gives the window icon.
    EXPECT_TRUE(window_.windowIcon().availableSizes().isEmpty());
    EXPECT_TRUE(QPixmap(QStringLiteral(":/image/application-icon")).isNull());
}

// Collects eight texts in a fixed order, and the tests index into the list by position: 0 is the
// window title, 2 the greeting's HTML and 7 the tool bar's title.
QStringList texts(const Ui::MainView& form, const QMainWindow& window)
{
    return {window.windowTitle(),   form.greetingsImageLabel->text(), form.greetingsLabel->text(),
            form.btnRemove->text(), form.btnAction->text(),           form.adText->text(),
            form.adButton->text(),  form.toolBar->windowTitle()};
}

TEST_F(FormTest, TextsAreSetAndStayTheSameWhenSetAgain)
{
    const QStringList first = texts(form_, window_);
    EXPECT_EQ(first[0], QStringLiteral("Reelwright Basic"));
    // The image label shows a pixmap and btnRemove shows an icon, so both have empty texts.
    EXPECT_TRUE(first[1].isEmpty());
    EXPECT_TRUE(first[3].isEmpty());
    EXPECT_EQ(first[4], QStringLiteral("action"));
    EXPECT_EQ(first[5], QStringLiteral("TextLabel"));
    EXPECT_EQ(first[6], QStringLiteral("Hide"));
    EXPECT_EQ(first[7], QStringLiteral("toolBar"));
    // retranslateUi sets each text again from the same source strings, so with no translator
    // installed, running it twice must leave the list equal to first.
    form_.retranslateUi(&window_);
    form_.retranslateUi(&window_);
    EXPECT_EQ(texts(form_, window_), first);
}

// Marks every text it is asked for in the form's context, so the test sees what is translated.
class MarkingTranslator : public QTranslator
{
public:
    // Answers only for the MainView context. For any other context it returns an empty string,
    // which QCoreApplication treats as no translation.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "MainView") != 0)
            return QString();
        // For example, the source Hide comes back as [Hide].
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    }
    // installTranslator returns false for a translator that reports itself empty, so the ASSERT
    // below depends on this override.
    bool isEmpty() const override { return false; }
};

TEST_F(FormTest, TextsAreTranslatedInTheFormsContext)
{
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    form_.retranslateUi(&window_);
    const QStringList translated = texts(form_, window_);
    // The translator is removed right after the texts are read, so later tests in the same process
    // see the untranslated texts again.
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(translated[0], QStringLiteral("[Reelwright Basic]"));
    EXPECT_TRUE(translated[1].isEmpty()); // empty texts are not translated
    // The greeting's whole HTML source is the lookup key, so the marker wraps the markup rather
    // than the visible sentence.
    EXPECT_TRUE(translated[2].startsWith(QStringLiteral("[<!DOCTYPE HTML")));
    EXPECT_TRUE(translated[3].isEmpty());
    EXPECT_EQ(translated[4], QStringLiteral("[action]"));
    EXPECT_EQ(translated[5], QStringLiteral("[TextLabel]"));
    EXPECT_EQ(translated[6], QStringLiteral("[Hide]"));
    EXPECT_EQ(translated[7], QStringLiteral("[toolBar]"));
}

TEST_F(FormTest, GreetingReadsInTwoLinesWithAPasteLink)
{
    const QString html = form_.greetingsLabel->text();
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                               "\"http://www.w3.org/TR/REC-html40/strict.dtd\">")));
    // A QLabel in its default AutoText mode decides with mightBeRichText, so this shows the label
    // renders the greeting as markup.
    EXPECT_TRUE(Qt::mightBeRichText(html));

    QTextDocument document;
    document.setHtml(html);
    // toPlainText turns line breaks into newlines, so the single \n shows the sentence is laid out
    // on two lines.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Copy video link from your browser address\n"
                                                     "bar and then click \"Paste URL\" here."));

    // The link: its target, its text and its look.
    int links = 0;
    // Walks every fragment of every block. A fragment is a run with one character format, so the
    // link shows up as the run whose format is an anchor.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            ++links;
            // The target is the bare word paste, not a URL.
            EXPECT_EQ(fragment.charFormat().anchorHref(), QStringLiteral("paste"));
            EXPECT_EQ(fragment.text(), QStringLiteral("Paste URL"));
            EXPECT_TRUE(fragment.charFormat().fontUnderline());
            EXPECT_EQ(fragment.charFormat().foreground().color(), QColor(0, 0, 255));
        }
    }
    // Exactly one anchor run is expected: a second link, or one link split into two differently
    // formatted runs, would raise the count.
    EXPECT_EQ(links, 1);
}

// A window whose slots follow the on_<object>_<signal> naming gets them connected by the form.
class AutoConnectedWindow : public QMainWindow
{
    Q_OBJECT

public:
    int hideClicks = 0;

public slots:
    // setupUi connects slots by name on the window it is given, which ties this slot to adButton's
    // clicked signal through its name alone.
    void on_adButton_clicked() { ++hideClicks; }
};

TEST(FormConnectionTest, SlotsNamedAfterObjectsAreConnected)
{
    // The test uses its own window class because the fixture's plain QMainWindow has no such slot.
    AutoConnectedWindow window;
    Ui::MainView form;
    form.setupUi(&window);
    // click() emits clicked directly on this thread, so the count can be checked without running
    // the event loop.
    form.adButton->click();
    EXPECT_EQ(window.hideClicks, 1);
}

} // namespace

#include "form_test.moc"
