// Checks the about box: its build, a new box for every showing, and every way of closing it.
#include "About.h"
#include "Application.h"
#include "ModalProbe.h"
#include "Zelv.h"

#include <QAction>
#include <QFontInfo>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>

using BoxAction = std::function<void(QDialog*)>;
Q_DECLARE_METATYPE(BoxAction)

namespace {

QPushButton* okButton(QWidget* box) {
    return box->findChild<QPushButton*>(QStringLiteral("Button1"));
}

// True when the icon is blank: it has images, and none draws a pixel. A window without any
// image would get its owner's icon from a window manager.
bool showsNothing(const QIcon& icon) {
    // An icon with no sizes at all counts as showing something, so a box that leaves its icon
    // unset fails here instead of passing and then taking the owner's icon.
    if (icon.availableSizes().isEmpty())
        return false;
    for (const QSize& size : icon.availableSizes()) {
        // Converting to ARGB32 gives every pixel an alpha channel whatever format the pixmap had;
        // pixels from a format without alpha come out with alpha 255, so any such image fails the
        // check.
        const QImage drawn = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qAlpha(drawn.pixel(x, y)) != 0)
                    return false;
    }
    // Reached only when every image at every available size is fully transparent.
    return true;
}

// Keys go where the user's keys would go: to the widget with the focus.
QWidget* keyTarget(QDialog* box) {
    QWidget* focus = QApplication::focusWidget();
    // If the application's focus is in another window, this falls back to the widget the box
    // itself last focused, so the key still goes to the box and not to the main window.
    return focus && focus->window() == box ? focus : box->focusWidget();
}

} // namespace

// Qt calls init before and cleanup after each test slot, so every test starts from a new, exposed
// main window and no box or state carries over from the one before.
class AboutBoxTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TFormZelv> form;

    // Triggers the main window's action "N3" through visitModal, which hands the modal window that
    // opens to the given action; tests then read the returned visit's appeared, rescued and window
    // fields.
    ModalVisit showAbout(const std::function<void(QWidget*)>& action) {
        return visitModal([&] { form->findChild<QAction*>(QStringLiteral("N3"))->trigger(); },
                          action);
    }

private slots:
    void init() {
        form = std::make_unique<TFormZelv>();
        form->show();
        // Geometry, focus and screen checks below need the main window to be mapped, not merely
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { form.reset(); }

    void builtAsDesigned() {
        // Owned by the main window as when it is shown, whose icon it must not take.
        TAboutBox box(form.get());
        QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(box.size(), QSize(254, 229));
        // Equal minimum and maximum sizes keep the box from being resized.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QVERIFY(!form->windowIcon().isNull());
        QVERIFY2(showsNothing(box.windowIcon()), "the about box shows an icon");
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));

        auto* panel = box.findChild<QFrame*>(QStringLiteral("Panel1"));
        QCOMPARE(panel->geometry(), QRect(4, 4, 245, 193));
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        auto* picture = box.findChild<QLabel*>(QStringLiteral("ProgramIcon"));
        QCOMPARE(picture->parentWidget(), panel);
        QCOMPARE(picture->geometry(), QRect(8, 24, 230, 144));
        // The picture is exactly as large as its label, 230 by 144, so it is shown unscaled.
        QCOMPARE(picture->pixmap().size(), QSize(230, 144));
        QCOMPARE(picture->alignment(), Qt::AlignCenter);

        auto* ok = okButton(&box);
        QCOMPARE(ok->geometry(), QRect(90, 200, 75, 25));
        QCOMPARE(ok->text(), QStringLiteral("&OK"));
        QVERIFY(ok->isDefault());
        QVERIFY(!QFontInfo(ok->font()).bold());
        QCOMPARE(QFontInfo(ok->font()).pixelSize(), 11);
    }

    void labelsAsDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("ProductName") << "ProductName" << QPoint(8, 8) << "^Zelv Chatora$";
        QTest::newRow("Version") << "Version" << QPoint(168, 8) << "^Version 1\\.01$";
        QTest::newRow("Copyright") << "Copyright" << QPoint(8, 172) << "^©\\s*\\d{4}.*\\S";
    }
    void labelsAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QString, pattern);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* label = box.findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->parentWidget()->objectName(), QStringLiteral("Panel1"));
        // The position is relative to Panel1, the label's parent checked just above.
        QCOMPARE(label->pos(), place);
        QVERIFY2(QRegularExpression(pattern).match(label->text()).hasMatch(),
                 qPrintable(label->text()));
        const QFontInfo font(label->font());
        QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(font.pixelSize(), 11);
        QVERIFY(font.bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        // The whole text fits inside the panel.
        const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
        QVERIFY2(label->x() + textWidth <= label->parentWidget()->width() - 2,
                 qPrintable(label->text()));
        // The label must also be at least as wide as its text, or the label itself would clip the
        // text even though the panel has room.
        QVERIFY(label->width() >= textWidth);
    }

    void opensCentredWithFocusOnOk() {
        QString focus;
        QRect place;
        QWidget* owner = nullptr;
        // Moved away, so that centred on the screen and centred on the main window differ.
        form->move(form->x() - 100, form->y() - 50);
        const ModalVisit visit = showAbout([&](QWidget* box) {
            focus = box->focusWidget() ? box->focusWidget()->objectName() : QString();
            place = box->geometry();
            owner = box->parentWidget();
            qobject_cast<QDialog*>(box)->accept();
        });
        QVERIFY(visit.appeared);
        QCOMPARE(focus, QStringLiteral("Button1"));
        // The main window owns it, so that a window manager keeps the two together.
        QCOMPARE(owner, form.get());
        const QRect screen = form->screen()->availableGeometry();
        // Allowing one pixel covers the rounding when the box and the available screen area halve
        // to different integer centres.
        QVERIFY(qAbs(place.center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(place.center().y() - screen.center().y()) <= 1);
    }

    void eachShowingBuildsANewBox() {
        // A QPointer becomes null once its widget is destroyed; this is how the second showing
        // learns whether the first box still exists.
        QPointer<QWidget> first;
        bool firstGoneBeforeSecond = false;
        bool secondIsFresh = false;
        const ModalVisit one = showAbout([&](QWidget* box) {
            first = box;
            box->setProperty("seen", true);
            // The marker property and the altered text let the second showing tell whether it got
            // the same object back or one built afresh.
            box->findChild<QLabel*>(QStringLiteral("Version"))->setText(QStringLiteral("changed"));
            qobject_cast<QDialog*>(box)->accept();
        });
        const ModalVisit two = showAbout([&](QWidget* box) {
            firstGoneBeforeSecond = first.isNull();
            secondIsFresh = !box->property("seen").isValid() &&
                            box->findChild<QLabel*>(QStringLiteral("Version"))->text() ==
                                QStringLiteral("Version " ZELV_VERSION);
            qobject_cast<QDialog*>(box)->accept();
        });
        QVERIFY(one.appeared);
        QVERIFY(two.appeared);
        QVERIFY(firstGoneBeforeSecond);
        QVERIFY(secondIsFresh);
        // After accept the window pointer is null, so the accepted box was destroyed, not just
        // hidden.
        QVERIFY(two.window.isNull());
    }

    void closesEveryWay_data() {
        QTest::addColumn<BoxAction>("action");
        QTest::newRow("OK clicked")
            << BoxAction([](QDialog* box) { QTest::mouseClick(okButton(box), Qt::LeftButton); });
        QTest::newRow("Enter") << BoxAction(
            [](QDialog* box) { QTest::keyClick(keyTarget(box), Qt::Key_Return); });
        QTest::newRow("keypad Enter")
            << BoxAction([](QDialog* box) { QTest::keyClick(keyTarget(box), Qt::Key_Enter); });
        QTest::newRow("Esc") << BoxAction(
            [](QDialog* box) { QTest::keyClick(keyTarget(box), Qt::Key_Escape); });
        QTest::newRow("Space on OK")
            << BoxAction([](QDialog* box) { QTest::keyClick(keyTarget(box), Qt::Key_Space); });
        QTest::newRow("Alt+O") << BoxAction(
            [](QDialog* box) { QTest::keyClick(keyTarget(box), Qt::Key_O, Qt::AltModifier); });
        // The close box and Alt+F4 both reach the window as a close request from the window
        // manager, which is the path QWindow::close takes too.
        QTest::newRow("close request")
            << BoxAction([](QDialog* box) { box->windowHandle()->close(); });
    }
    void closesEveryWay() {
        QFETCH(BoxAction, action);
        const ModalVisit visit =
            showAbout([&](QWidget* box) { action(qobject_cast<QDialog*>(box)); });
        QVERIFY(visit.appeared);
        QVERIFY2(!visit.rescued, "the box stayed open");
        QVERIFY2(visit.window.isNull(), "the box was not destroyed after closing");
        // The main window stays visible and no modal widget is left, so closing the box neither
        // closed its owner nor left modality behind.
        QVERIFY(form->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }
};

int main(int argc, char* argv[]) {
    // The program's own application object is built here before qExec, so the box is tested under
    // it; qExec then runs each private slot, wrapped in init and cleanup.
    ZelvApplication application(argc, argv);
    AboutBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AboutBoxTest.moc"
