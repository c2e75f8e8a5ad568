// Checks the main window at start: title, caption, notebook, menu, status bar, layout and looks.
#include "Application.h"
#include "ModalProbe.h"
#include "Zelv.h"

#include <QAction>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {

// Searches every descendant, not only direct children, by object name and type, and returns null
// when nothing of that name has that type.
template <typename T> T* child(QObject* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

// Throws from its event handler the way a failing command handler would.
class FailingReceiver : public QObject {
public:
    explicit FailingReceiver(std::string message) : message(std::move(message)) {}
    // Throws on every event it is sent, whatever the type, so a plain QEvent::User delivered
    // through QCoreApplication::sendEvent raises the error in the middle of event delivery.
    bool event(QEvent*) override { throw std::runtime_error(message); }

private:
    std::string message;
};

} // namespace

// Qt Test runs each private slot as a test function; a slot named X_data supplies the rows for X,
// which then runs once per row.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Owned window, recreated for every test function and every data row, so a resize, a closed
    // window or a changed page in one test cannot carry over into the next.
    std::unique_ptr<TFormZelv> form;

private slots:
    // Qt Test calls init before each function and each of its rows; waiting until the window is
    // exposed makes geometry, visibility and grabbed pixels real before any check reads them.
    void init() {
        form = std::make_unique<TFormZelv>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Destroying the window after each run lets the next init start from the form exactly as
    // built.
    void cleanup() { form.reset(); }

    void startsOnChoicePageWithTitleAndCaption() {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("ZelvChatora"));
        QCOMPARE(form->objectName(), QStringLiteral("FormZelv"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Zelv Chatora"));
        auto* notebook = child<QStackedWidget>(form.get(), "Notebook1");
        QVERIFY(notebook);
        // Exactly two pages, the choice page at index 0 and the data page at index 1, and the
        // window must open on the choice page.
        QCOMPARE(notebook->count(), 2);
        QCOMPARE(notebook->widget(0)->objectName(), QStringLiteral("Choice"));
        QCOMPARE(notebook->widget(1)->objectName(), QStringLiteral("Data"));
        QCOMPARE(notebook->currentIndex(), 0);
        QVERIFY(!form->windowIcon().isNull());
        // Comparing the size of a 32 x 32 pixmap checks that the icon yields a full picture at
        // that size, not just that some icon is set.
        QCOMPARE(form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    }

    // Each row holds an object name, the page it must sit on directly and its geometry in that
    // page's coordinates; the negative top of Image1 is expected.
    void controlsSitWhereBuilt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QRect>("place");
        QTest::newRow("Image11") << "Image11"
                                 << "Choice" << QRect(8, 4, 97, 300);
        QTest::newRow("Image12") << "Image12"
                                 << "Choice" << QRect(108, 4, 100, 300);
        QTest::newRow("Image13") << "Image13"
                                 << "Choice" << QRect(212, 4, 100, 300);
        QTest::newRow("Label1") << "Label1"
                                << "Choice" << QRect(336, 80, 95, 16);
        QTest::newRow("Label2") << "Label2"
                                << "Choice" << QRect(340, 100, 91, 16);
        QTest::newRow("RadioButton1") << "RadioButton1"
                                      << "Choice" << QRect(44, 312, 17, 17);
        QTest::newRow("RadioButton2") << "RadioButton2"
                                      << "Choice" << QRect(148, 312, 17, 17);
        QTest::newRow("RadioButton3") << "RadioButton3"
                                      << "Choice" << QRect(252, 312, 17, 17);
        QTest::newRow("Button1") << "Button1"
                                 << "Choice" << QRect(356, 135, 55, 25);
        QTest::newRow("Image1") << "Image1"
                                << "Data" << QRect(1, -2, 97, 300);
        QTest::newRow("Image2") << "Image2"
                                << "Data" << QRect(16, 4, 100, 300);
        QTest::newRow("Image3") << "Image3"
                                << "Data" << QRect(32, 12, 100, 300);
        QTest::newRow("RichEdit") << "RichEdit"
                                  << "Data" << QRect(100, 2, 349, 301);
        QTest::newRow("EditEnter") << "EditEnter"
                                   << "Data" << QRect(1, 310, 376, 21);
        QTest::newRow("BitBtnEnter") << "BitBtnEnter"
                                     << "Data" << QRect(380, 308, 69, 27);
    }
    // The page check reads the direct parent widget, so a control moved into a container inside
    // the page fails here even if it still looks right.
    void controlsSitWhereBuilt() {
        QFETCH(QString, name);
        QFETCH(QString, page);
        QFETCH(QRect, place);
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(widget->parentWidget()->objectName(), page);
        QCOMPARE(widget->geometry(), place);
    }

    // Only the first radio button starts checked, and Button1 is not marked as the default button.
    void choicePageStartsAsBuilt() {
        QVERIFY(child<QRadioButton>(form.get(), "RadioButton1")->isChecked());
        QVERIFY(!child<QRadioButton>(form.get(), "RadioButton2")->isChecked());
        QVERIFY(!child<QRadioButton>(form.get(), "RadioButton3")->isChecked());
        QCOMPARE(child<QLabel>(form.get(), "Label1")->text(), QStringLiteral("С кем сегодня"));
        QCOMPARE(child<QLabel>(form.get(), "Label2")->text(), QStringLiteral("пообщаемся?"));
        QCOMPARE(child<QPushButton>(form.get(), "Button1")->text(), QStringLiteral("Ok"));
        QVERIFY(!child<QPushButton>(form.get(), "Button1")->isDefault());
        // Portraits and sizes are paired by index: the first of each trio is 97 pixels wide and
        // the others 100, all 300 high, the same as their label geometries, so each picture is
        // exactly its label's size.
        const char* const portraits[] = {"Image11", "Image12", "Image13",
                                         "Image1",  "Image2",  "Image3"};
        const QSize sizes[] = {{97, 300}, {100, 300}, {100, 300},
                               {97, 300}, {100, 300}, {100, 300}};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(child<QLabel>(form.get(), portraits[i])->pixmap().size(), sizes[i]);
        // The data-page portraits start hidden but already carry their tooltip.
        for (const char* hidden : {"Image1", "Image2", "Image3"}) {
            QVERIFY(child<QLabel>(form.get(), hidden)->isHidden());
            QCOMPARE(child<QLabel>(form.get(), hidden)->toolTip(),
                     QStringLiteral("Поговори со мной!"));
        }
    }

    void dataPageControlsAsBuilt() {
        auto* transcript = child<QTextEdit>(form.get(), "RichEdit");
        QVERIFY(transcript->isReadOnly());
        QCOMPARE(transcript->frameShape(), QFrame::NoFrame);
        QCOMPARE(transcript->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The transcript shows dark red text (128, 0, 0) on a background equal to the button face
        // colour.
        QCOMPARE(transcript->palette().color(QPalette::Text), QColor(128, 0, 0));
        QCOMPARE(transcript->palette().color(QPalette::Base),
                 transcript->palette().color(QPalette::Button));
        QCOMPARE(child<QLineEdit>(form.get(), "EditEnter")->toolTip(),
                 QStringLiteral("Введите Вашу фразу"));
        auto* say = child<QPushButton>(form.get(), "BitBtnEnter");
        QCOMPARE(say->text(), QStringLiteral("Сказать"));
        QCOMPARE(say->toolTip(), QStringLiteral("Сказать введенную фразу"));

        // The tick: two different 16 x 16 pictures for enabled and disabled, with the colour of
        // the bottom-left pixel see-through.
        const QImage enabled = say->icon().pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = say->icon().pixmap(16, 16, QIcon::Disabled).toImage();
        QCOMPARE(enabled.size(), QSize(16, 16));
        QCOMPARE(disabled.size(), QSize(16, 16));
        // QImage comparison goes by pixels, so the two states must not render identically.
        QVERIFY(enabled != disabled);
        // Pixel (0, 15) is the bottom-left corner; an alpha of 0 there shows that its colour was
        // made transparent.
        QCOMPARE(qAlpha(enabled.pixel(0, 15)), 0);
        QCOMPARE(qAlpha(disabled.pixel(0, 15)), 0);
        // Counts fully opaque pixels among the 256; more than 8 rules out a tick that is almost
        // entirely transparent.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(enabled.pixel(x, y)) == 255;
        QVERIFY2(opaque > 8, "the enabled tick has hardly any visible pixels");
    }

    void labelsAreNavy_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Label1") << "Label1";
        QTest::newRow("Label2") << "Label2";
    }
    void labelsAreNavy() {
        QFETCH(QString, name);
        auto* label = form->findChild<QLabel*>(name);
        // Navy here is (0, 0, 128).
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        // Tested with &, so any alignment that includes horizontal centring passes.
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        // The mapped face must still fit the built width, or the question loses letters.
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
    }

    // Each row gives the face, pixel size and weight that QFontInfo must report for one widget;
    // every row expects 11 pixels.
    void fontsMapToInstalledFacesWithCyrillic_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::newRow("window") << "FormZelv"
                                << "Liberation Sans" << 11 << false;
        QTest::newRow("Label1") << "Label1"
                                << "DejaVu Sans" << 11 << true;
        QTest::newRow("Label2") << "Label2"
                                << "DejaVu Sans" << 11 << true;
        QTest::newRow("Button1") << "Button1"
                                 << "Liberation Sans" << 11 << false;
        QTest::newRow("RichEdit") << "RichEdit"
                                  << "Liberation Sans" << 11 << true;
        QTest::newRow("EditEnter") << "EditEnter"
                                   << "Liberation Sans" << 11 << true;
        QTest::newRow("BitBtnEnter") << "BitBtnEnter"
                                     << "Liberation Sans" << 11 << false;
        QTest::newRow("StatusBar1") << "StatusBar1"
                                    << "Liberation Sans" << 11 << false;
    }
    void fontsMapToInstalledFacesWithCyrillic() {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        // findChild never returns the object it is called on, so the window's own row is
        // recognised by its object name.
        QWidget* widget = name == form->objectName() ? form.get() : form->findChild<QWidget*>(name);
        QVERIFY(widget);
        // QFontInfo tells which face the system really matched, so a missing font package fails
        // here.
        const QFontInfo actual(widget->font());
        QCOMPARE(actual.family(), family);
        QCOMPARE(actual.pixelSize(), pixels);
        QCOMPARE(actual.bold(), bold);
        const QFontMetrics metrics(widget->font());
        // Every QChar of the phrase, spaces and punctuation included, must have a glyph in the
        // matched face; capital and small Ё, Ж, Щ, Ъ and Я are added to the phrase, and the
        // failure message names the first letter that is missing.
        for (QChar letter :
             QStringLiteral("С кем сегодня пообщаемся? Введите Вашу фразу. Сказать ЁЖЩЪЯ ёжщъя"))
            QVERIFY2(metrics.inFont(letter), qPrintable(QStringLiteral("no glyph for ") + letter));
    }

    void menuIsExactlyAsBuilt() {
        auto* bar = child<QMenuBar>(form.get(), "MainMenu");
        // The bar found by name must be the one the main window actually uses.
        QCOMPARE(form->menuBar(), bar);
        auto* file = child<QMenu>(form.get(), "File1");
        auto* help = child<QMenu>(form.get(), "N2");
        // The bar must carry exactly these two menus in this order; any extra or reordered menu
        // makes the list compare fail.
        QCOMPARE(bar->actions(), (QList<QAction*>{file->menuAction(), help->menuAction()}));
        QCOMPARE(file->title(), QStringLiteral("&Файл"));
        QCOMPARE(help->title(), QStringLiteral("Помощь"));

        const QList<QAction*> fileItems = file->actions();
        // Three entries: Enter, a separator named N1 and Exit1; the ampersand marks the mnemonic
        // letter.
        QCOMPARE(fileItems.size(), 3);
        QCOMPARE(fileItems[0]->objectName(), QStringLiteral("Enter"));
        QCOMPARE(fileItems[0]->text(), QStringLiteral("&Ввод"));
        QCOMPARE(fileItems[1]->objectName(), QStringLiteral("N1"));
        QVERIFY(fileItems[1]->isSeparator());
        QCOMPARE(fileItems[2]->objectName(), QStringLiteral("Exit1"));
        QCOMPARE(fileItems[2]->text(), QStringLiteral("Вы&ход"));

        const QList<QAction*> helpItems = help->actions();
        // The help menu has exactly one entry.
        QCOMPARE(helpItems.size(), 1);
        QCOMPARE(helpItems[0]->objectName(), QStringLiteral("N3"));
        QCOMPARE(helpItems[0]->text(), QStringLiteral("О программе"));
    }

    void enterDoesNothing() {
        const QWidgetList windowsBefore = QApplication::topLevelWidgets();
        // The closing lambda would shut anything modal that showed up, so the test cannot hang on
        // it; the expectation is that nothing appears at all.
        const ModalVisit visit = visitModal([&] { child<QAction>(form.get(), "Enter")->trigger(); },
                                            [](QWidget* modal) { modal->close(); });
        // The 50 ms wait gives a delayed window time to show before the window count and the page
        // are compared.
        QTest::qWait(50);
        QVERIFY(!visit.appeared);
        QVERIFY(form->isVisible());
        QCOMPARE(child<QStackedWidget>(form.get(), "Notebook1")->currentIndex(), 0);
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore.size());
    }

    void exitEndsTheEventLoopAtOnce() {
        // The program's own event loop runs here; Exit must end it without any question.
        bool asked = false;
        // A zero-delay timer fires only once QApplication::exec below is running, so Exit is
        // triggered inside the program's own event loop.
        QTimer::singleShot(0, form.get(), [&] {
            const ModalVisit visit =
                visitModal([&] { child<QAction>(form.get(), "Exit1")->trigger(); },
                           [](QWidget* modal) { modal->close(); });
            asked = visit.appeared;
        });
        // Ends the loop with code 2 after 5000 ms, so a hanging Exit becomes a failed compare
        // against 0 instead of a run that never finishes.
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        stuck.start(5000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY2(!asked, "Exit asked something");
        // After the loop ends, the window must also be hidden.
        QVERIFY(!form->isVisible());
    }

    void aboutOpensModallyAndIsGoneAfterwards() {
        bool mainWindowBlocked = false;
        QString boxName;
        const ModalVisit visit =
            visitModal([&] { child<QAction>(form.get(), "N3")->trigger(); },
                       [&](QWidget* modal) {
                           boxName = modal->objectName();
                           mainWindowBlocked =
                               QApplication::activeModalWidget() == modal && modal->isModal();
                           qobject_cast<QDialog*>(modal)->accept();
                       });
        QVERIFY(visit.appeared);
        QVERIFY(!visit.rescued);
        QCOMPARE(boxName, QStringLiteral("AboutBox"));
        QVERIFY(mainWindowBlocked);
        // The box must be gone once closed, judged by visit.window being null, and not merely
        // hidden.
        QVERIFY2(visit.window.isNull(), "the about box outlived its showing");
        QVERIFY(form->isVisible());
    }

    void statusBarShowsReleaseAndYears() {
        auto* bar = child<QStatusBar>(form.get(), "StatusBar1");
        QCOMPARE(form->statusBar(), bar);
        QVERIFY(bar->isSizeGripEnabled());
        // The bar's height is pinned to TFormZelv::StatusBarHeight.
        QCOMPARE(bar->height(), TFormZelv::StatusBarHeight);
        auto* release = child<QLabel>(bar, "ReleasePanel");
        auto* years = child<QLabel>(bar, "YearsPanel");
        QVERIFY(release && years);
        QCOMPARE(release->width(), 360);
        // ZELV_VERSION is joined to the prefix by literal concatenation, and the length check that
        // follows demands at least one character after the comma and space.
        QVERIFY(release->text().startsWith(QStringLiteral("Release " ZELV_VERSION ", ")));
        QVERIFY2(release->text().size() > int(qstrlen("Release " ZELV_VERSION ", ")),
                 "no credit after the release");
        // The years text must be four digits, a hyphen or en dash with optional spaces around it,
        // and four digits, with nothing else; the failure message shows the actual text.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}\\s*[-–]\\s*\\d{4}$"))
                     .match(years->text())
                     .hasMatch(),
                 qPrintable(years->text()));
        for (QLabel* panel : {release, years}) {
            QCOMPARE(panel->alignment(), Qt::AlignCenter);
            QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        }
    }

    // Runs at the built width and again 200 pixels wider, so the years panel must stretch rather
    // than keep a fixed width.
    void yearsPanelSpansToTheGrip_data() {
        QTest::addColumn<int>("extraWidth");
        QTest::newRow("as built") << 0;
        QTest::newRow("wider") << 200;
    }
    void yearsPanelSpansToTheGrip() {
        QFETCH(int, extraWidth);
        auto* bar = child<QStatusBar>(form.get(), "StatusBar1");
        form->resize(form->width() + extraWidth, form->height());
        // QTRY_COMPARE polls until the layout has caught up with the resize.
        QTRY_COMPARE(bar->width(), form->width());
        auto* release = child<QLabel>(bar, "ReleasePanel");
        auto* years = child<QLabel>(bar, "YearsPanel");
        auto* grip = bar->findChild<QSizeGrip*>();
        QVERIFY(grip && grip->isVisible());
        // mapTo gives each panel's rectangle in bar coordinates even if the labels sit inside
        // containers of the bar.
        const QRect releasePlace(release->mapTo(bar, QPoint()), release->size());
        const QRect yearsPlace(years->mapTo(bar, QPoint()), years->size());
        // Side by side with a small gap, the years panel reaching the grip: as drawn, the first
        // column right of the panel that is not the bar's own face is where the grip's marks
        // begin, a gap as small as the one between the panels away.
        QVERIFY(yearsPlace.left() > releasePlace.right());
        // QRect::right is left + width - 1, so with the release panel ending at 359, a years panel
        // starting at 362 leaves a gap of 3.
        QVERIFY(yearsPlace.left() - releasePlace.right() <= 4);
        // On a high-DPI screen, grab returns device pixels; scaling back to the bar's size lines
        // pixel columns up with widget coordinates.
        const QImage drawn = bar->grab().toImage().scaled(bar->size());
        // The top-right pixel is taken as the bar's plain face colour.
        const QRgb face = drawn.pixel(drawn.width() - 1, 0);
        // Stays -1 when every column right of the panel is plain face, which fails the check after
        // the loop.
        int marks = -1;
        for (int x = yearsPlace.right() + 1; x < drawn.width() && marks < 0; ++x) {
            for (int y = 0; y < drawn.height(); ++y) {
                if (drawn.pixel(x, y) != face) {
                    marks = x;
                    break;
                }
            }
        }
        QVERIFY2(marks > grip->x(), "no marks of the grip drawn right of the years panel");
        // Example: years ending at 430 and marks beginning at 432 give a gap of 1.
        const int gap = marks - yearsPlace.right() - 1;
        QVERIFY2(gap >= 1 && gap <= 3,
                 qPrintable(QStringLiteral("years end at %1, the grip's marks begin at %2")
                                .arg(yearsPlace.right())
                                .arg(marks)));
        // Its text centred on that width.
        const int textWidth = years->fontMetrics().horizontalAdvance(years->text());
        // The panel must be wider than its text, so centring leaves room on both sides.
        QVERIFY(years->width() > textWidth);
        QCOMPARE(years->alignment(), Qt::AlignCenter);
    }

    void windowNarrowerThanTheReleasePanel() {
        auto* bar = child<QStatusBar>(form.get(), "StatusBar1");
        auto* release = child<QLabel>(bar, "ReleasePanel");
        // The minimum size hint must allow 200 pixels; otherwise the resize would be clamped and
        // the width checks below would fail for that reason.
        QVERIFY(form->minimumSizeHint().width() < 200);
        form->resize(200, form->height());
        QTRY_COMPARE(form->width(), 200);
        QTRY_COMPARE(bar->width(), 200);
        // The panel keeps its width and is cut at the right: its left end stays in sight.
        QCOMPARE(release->width(), 360);
        // The visible region's bounding box starts at 0 and ends before 200, which shows the
        // clipping happens on the right.
        const QRect inSight = release->visibleRegion().boundingRect();
        QCOMPARE(inSight.left(), 0);
        QVERIFY2(inSight.right() < 200, qPrintable(QString::number(inSight.right())));
        QVERIFY(!child<QLabel>(bar, "YearsPanel")->isVisible());
        // Wide again, everything is back in place.
        form->resize(TFormZelv::NotebookWidth, form->height());
        QTRY_VERIFY(child<QLabel>(bar, "YearsPanel")->isVisible());
        QCOMPARE(release->visibleRegion().boundingRect().width(), 360);
    }

    // These are the texts of Qt's own standard context menus, so they match only when Qt's Russian
    // translations are in effect for the application.
    void qtTextsAreRussian_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("input box")
            << "EditEnter" << QStringList{"&Отменить действие", "&Повторить действие", "&Вырезать",
                                          "&Копировать",        "В&ставить",           "Удалить",
                                          "Выделить всё"};
        QTest::newRow("transcript") << "RichEdit" << QStringList{"&Копировать", "Выделить всё"};
    }
    void qtTextsAreRussian() {
        QFETCH(QString, control);
        QFETCH(QStringList, items);
        QWidget* widget = form->findChild<QWidget*>(control);
        // createStandardContextMenu hands the new menu to the caller, so unique_ptr deletes it
        // when the function ends.
        std::unique_ptr<QMenu> menu;
        if (auto* input = qobject_cast<QLineEdit*>(widget))
            menu.reset(input->createStandardContextMenu());
        else if (auto* text = qobject_cast<QTextEdit*>(widget))
            menu.reset(text->createStandardContextMenu());
        // Any other widget type leaves the menu null and fails here.
        QVERIFY(menu);
        QStringList shown;
        // Separators are skipped, and section drops the shortcut after the tab, so an item such as
        // "&Копировать\tCtrl+C" is compared as "&Копировать".
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                shown << action->text().section(QLatin1Char('\t'), 0, 0);
        }
        QCOMPARE(shown, items);
    }

    void builtSizeAndResizing() {
        auto* notebook = child<QStackedWidget>(form.get(), "Notebook1");
        auto* bar = child<QStatusBar>(form.get(), "StatusBar1");
        // As built, the notebook is 452 x 340 and spans the whole window width.
        QCOMPARE(notebook->size(), QSize(452, 340));
        QCOMPARE(form->width(), 452);

        auto* portrait = child<QLabel>(form.get(), "Image11");
        auto* ok = child<QPushButton>(form.get(), "Button1");
        const QRect portraitPlace = portrait->geometry();
        const QRect okPlace = ok->geometry();
        // The notebook takes all 150 x 100 extra pixels; the status bar stays at the bottom, full
        // width and at its fixed height, and the controls keep the geometry they had before.
        form->resize(form->width() + 150, form->height() + 100);
        QTRY_COMPARE(notebook->size(), QSize(452 + 150, 340 + 100));
        QCOMPARE(bar->width(), form->width());
        QCOMPARE(bar->geometry().bottom(), form->rect().bottom());
        QCOMPARE(bar->height(), TFormZelv::StatusBarHeight);
        QCOMPARE(portrait->geometry(), portraitPlace);
        QCOMPARE(ok->geometry(), okPlace);
    }

    void centredOnScreen() {
        const QRect screen = form->screen()->availableGeometry();
        // A tolerance of 1 pixel on each axis allows for rounding when the free space is an odd
        // number of pixels.
        QVERIFY(qAbs(form->geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(form->geometry().center().y() - screen.center().y()) <= 1);
    }

    // The rows pin down when errorBoxText adds a full stop: only when the last character sorts
    // after '.', which is 0x2E. '!' is 0x21 and is kept as is, while '?' (0x3F), '2' (0x32) and
    // Cyrillic letters sort after it and gain one. A message ending in '.' gains nothing, and an
    // empty message stays empty.
    void errorBoxTextEndsAsASentence_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bare text gets a full stop") << "File not found"
                                                    << "File not found.";
        QTest::newRow("full stop kept") << "Done."
                                        << "Done.";
        QTest::newRow("exclamation sorts before") << "Stop!"
                                                  << "Stop!";
        QTest::newRow("question sorts after") << "Why?"
                                              << "Why?.";
        QTest::newRow("digit sorts after") << "Error 2"
                                           << "Error 2.";
        QTest::newRow("Cyrillic sorts after") << "Нет файла"
                                              << "Нет файла.";
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }
    void errorBoxTextEndsAsASentence() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
    }

    void handlerErrorShowsErrorBoxAndGoesOn_data() {
        QTest::addColumn<bool>("inForeground");
        QTest::newRow("main window active") << true;
        QTest::newRow("program in the background") << false;
    }
    void handlerErrorShowsErrorBoxAndGoesOn() {
        QFETCH(bool, inForeground);
        // The window must be active first, so that the background row really goes from an active
        // window to none.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        if (!inForeground) {
            // Clearing the active window stands for the program being in the background.
            QApplication::setActiveWindow(nullptr);
            QVERIFY(!QApplication::activeWindow());
        }
        FailingReceiver failing("File not found");
        ErrorBoxSeen seen;
        // Sending the event makes FailingReceiver throw, and the test expects the error box to
        // appear, with its details recorded in seen.
        const ModalVisit visit = visitErrorBox(
            [&] {
                QEvent event(QEvent::User);
                QCoreApplication::sendEvent(&failing, &event);
            },
            seen);
        QVERIFY(visit.appeared);
        QVERIFY(!visit.rescued);
        // The caption is the application name rather than the window title, and the text has the
        // full stop added as errorBoxText does.
        QCOMPARE(seen.caption, QStringLiteral("ZelvChatora"));
        QCOMPARE(seen.text, QStringLiteral("File not found."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The main window owns the box, so that a window manager keeps the two together.
        QCOMPARE(seen.owner.data(), form.get());
        // Room for the caption in a common title bar: bold at 10 points, beside an icon and
        // three buttons of 20 pixels.
        const QFontMetrics titleFont(QFont(QStringLiteral("DejaVu Sans"), 10, QFont::Bold));
        // Example: a caption 100 pixels wide in that font needs a box at least 180 pixels wide.
        const int captionRoom = titleFont.horizontalAdvance(seen.caption) + 4 * 20;
        QVERIFY2(seen.width >= captionRoom,
                 qPrintable(
                     QStringLiteral("%1 pixels wide, %2 needed").arg(seen.width).arg(captionRoom)));
        // The main window is still shown, so the failed handler did not end the program.
        QVERIFY(form->isVisible());
    }
};

int main(int argc, char* argv[]) {
    // The application object is created before the test object, because widgets need one; qExec
    // reads the command line to pick functions and rows.
    ZelvApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
